// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "cli/command.h"
#include "cli/target.h"
#include "core/dialogs.h"
#include "core/language.h"
#include "core/timers.h"
#include "radio/engine.h"
#include "radio/fields.h"
#include "radio/held_params.h"
#include "radio/param_file.h"
#include "serial/link.h"
#include "serial/link_view.h"

#include <QString>
#include <QTimer>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>

class QEventLoop;

namespace rt::cli {

// The language of the locale: Chinese where the first of LC_ALL, LC_MESSAGES and LANG that is set
// starts with "zh"; on Windows, when none is set, where the user's display language is Chinese.
Language LocaleLanguage();

// The engine's messages as lines on standard error. A question is answered as a user who wants
// nothing changed would: Retry/Cancel with Cancel, Yes/No with No.
class StderrDialogs : public DialogService {
public:
    explicit StderrDialogs(std::FILE* err) : err_(err) {}
    // Quiet: messages are only kept (many radios at once would interleave them).
    void setQuiet(bool quiet) { quiet_ = quiet; }
    void showMessage(const QString& text, const QString& detail) override;
    MsgAnswer messageBox(const QString& text, const QString& caption, MsgButtons buttons,
                         const QString& detail) override;
    // The text of the last message shown.
    const QString& last() const { return last_; }
    const QString& lastDetail() const { return lastDetail_; }

private:
    void print(const QString& text, const QString& detail, const QString& answer);
    std::FILE* err_;
    bool quiet_ = false;
    QString last_;
    QString lastDetail_;
};

// One radio on one port: the link, the fields and the engine, driven by two 10 ms timers on the
// event loop as the main window drives them, with the window's views held as plain values.
class Session : public EngineView,
                public ProgressView,
                public LinkView,
                public PortDialogView,
                public TimerControl {
public:
    Session(TargetOpener& opener, const Language& lang, std::FILE* err);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    using Done = std::function<void()>;

    // Opens the port at 9600 without parity, where the window's search starts. False: no port, and
    // openProblem() says why.
    bool open();
    OpenProblem openProblem() const { return opener_.lastProblem(); }
    // A whole read: search, four queries. `done` runs on the event loop once the engine has ended
    // (or the session is interrupted); readDone() then says whether the radio's values are held.
    void startRead(Done done);
    bool readDone() const { return readDone_ && !interrupted_; }
    // Sets what `values` names over what was read and writes it, then reads it back unless `verify`
    // is off. After a successful read only. wrote() then says whether it ended well.
    void startWrite(const RadioParameters& values, bool verify, Done done);
    bool wrote() const { return wrote_; }
    // The same, running the event loop until the engine has ended.
    bool read();
    bool write(const RadioParameters& values, bool verify);
    // Stops whatever runs at once (a termination request): the port is closed and its lock released,
    // and the operation's `done` runs.
    void interrupt();
    bool interrupted() const { return interrupted_; }
    // Where an interrupted operation stood ("Write 2/5 at 9600-N"); empty when nothing ran.
    const QString& stoppedAt() const { return stoppedAt_; }
    // How the engine's last operation ended, and its last message.
    const ProgrammingEngine::Outcome& outcome() const { return engine_.outcome(); }
    const QString& lastMessage() const { return dialogs_.last(); }
    const QString& lastDetail() const { return dialogs_.lastDetail(); }
    // Progress as it goes, a line a step: printed on standard error unless a sink takes it; messages
    // are then kept, not printed.
    void setProgressSink(std::function<void(const QString&)> sink);
    // The port as the user knows it.
    QString label() { return opener_.label(); }

    // What the radio holds as far as this run knows: the read's values, or after a write what it
    // sent (read back, unless not verified).
    RadioParameters radio() const;
    SerialChoice foundAt() const { return foundAt_; }
    bool verified() const { return verified_; }

    // EngineView
    bool autoTrttChecked() const override { return false; }
    void enableWriteCommands() override { readDone_ = true; }
    void setStatusPanel0(const QString& text) override { params_.panel0 = text; }
    bool verifyAfterWriteChecked() const override { return verify_; }
    // ProgressView
    void setProgressCaption(const QString& text) override
    {
        // A new phase: said once it is shown.
        caption_ = text;
        shown_ = false;
    }
    void setProgressLabel(const QString&) override {}
    void setProgressMax(int max) override { max_ = max; }
    void setProgressPosition(int position) override;
    void setProgressPort(const QString&) override {}
    void showProgress() override;
    void closeProgress() override { shown_ = false; }
    // LinkView
    void setStatusPanel(int panel, const QString& text) override;
    void setRecDataTimer(bool) override {}
    // PortDialogView: the port named, at the rate and parity the link asks for.
    int portFieldIndex() const override;
    QString portFieldText() const override { return opener_.linkName(); }
    int baudFieldIndex() const override { return baudField_; }
    int parityFieldIndex() const override { return parityField_; }
    void selectPortField(int) override {}
    void selectBaudField(int index) override { baudField_ = index; }
    void selectParityField(int index) override { parityField_ = index; }
    void closePortDialog() override {}
    // TimerControl: Timer_SdCmd and Timer_RecCmd are real; the terminal's timers are only flags.
    void setTimerOn(TimerId id, bool on) override;
    bool timerOn(TimerId id) const override;

private:
    void start(void (ProgrammingEngine::*click)(), Done done);
    void runLoop();
    void afterTick();
    void finish();
    void progressLine();

    TargetOpener& opener_;
    const Language& lang_;
    std::FILE* err_;
    StderrDialogs dialogs_;
    HeldParams params_;
    SerialLink link_;
    ParamFields fields_;
    ProgrammingEngine engine_;
    QTimer send_;
    QTimer poll_;
    std::array<bool, 6> flags_{};
    Done done_;
    std::function<void(const QString&)> sink_;
    QString stoppedAt_;
    int baudField_ = 1;
    int parityField_ = 0;
    bool verify_ = true;
    bool readDone_ = false;
    bool verified_ = false;
    bool wrote_ = false;
    bool interrupted_ = false;
    SerialChoice foundAt_;
    QString caption_;
    QString line_;  // the line settings the port is at, as status panel 2 says
    int max_ = 0;
    int position_ = -1;
    bool shown_ = false;  // between showProgress and closeProgress
};

} // namespace rt::cli
