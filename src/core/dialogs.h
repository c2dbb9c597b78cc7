// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace rt {

struct Language;

enum class MsgButtons { Ok, RetryCancel, YesNo };
enum class MsgAnswer { Ok, Retry, Cancel, Yes, No };

// Every message of the program goes through this service, so tests can record them instead of blocking.
class DialogService {
public:
    virtual ~DialogService() = default;
    // The plain message: the text, the application title as caption, one OK button. `detail` is an
    // optional secondary text under it (for example the reason of a failure).
    virtual void showMessage(const QString& text, const QString& detail = {}) = 0;
    // The system message box: its own caption, OK, Retry/Cancel or Yes/No, no icon, no owner window.
    // `detail` is an optional secondary text (for example the system's reason for a failure).
    virtual MsgAnswer messageBox(const QString& text, const QString& caption, MsgButtons buttons,
                                 const QString& detail = {}) = 0;
};

// One form of a message pair: shown as a plain message (no caption) or as a message box.
struct MessageForm {
    QString text;
    QString caption;        // empty: plain message
    MsgButtons buttons = MsgButtons::Ok;
    bool box = false;

    static MessageForm plain(const QString& t) { return {t, {}, MsgButtons::Ok, false}; }
    static MessageForm boxed(const QString& t, const QString& c, MsgButtons b = MsgButtons::Ok)
    {
        return {t, c, b, true};
    }
};

// Shows the English or the Chinese form of a pair, by the language in force.
MsgAnswer showPair(DialogService& dialogs, const Language& lang, const MessageForm& english,
                   const MessageForm& chinese, const QString& detail = {});

} // namespace rt
