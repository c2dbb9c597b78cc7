// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/dialogs.h"

#include <QString>
#include <deque>
#include <functional>
#include <vector>

namespace rt::test {

// Records every message instead of showing it; answers message boxes from a script (OK by default).
class RecordingDialogs : public DialogService {
public:
    struct Shown {
        bool box;
        QString text;
        QString caption;
        MsgButtons buttons;
        QString detail;
    };
    std::vector<Shown> shown;
    std::deque<MsgAnswer> answers;         // consumed by message boxes with Retry/Cancel or Yes/No
    std::function<void()> whileShown;      // runs while a message is "up" (a modal loop would run timers)

    void showMessage(const QString& text, const QString& detail) override
    {
        shown.push_back({false, text, {}, MsgButtons::Ok, detail});
        if (whileShown)
            whileShown();
    }
    MsgAnswer messageBox(const QString& text, const QString& caption, MsgButtons buttons,
                         const QString& detail) override
    {
        shown.push_back({true, text, caption, buttons, detail});
        if (whileShown)
            whileShown();
        if (buttons == MsgButtons::Ok)
            return MsgAnswer::Ok;
        // Unscripted: the answer that changes nothing.
        if (answers.empty())
            return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Cancel;
        const MsgAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    const Shown& last() const { return shown.back(); }
};

} // namespace rt::test
