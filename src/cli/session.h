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
    void showMessage(const QString& text, const QString& detail) override;
    MsgAnswer messageBox(const QString& text, const QString& caption, MsgButtons buttons,
                         const QString& detail) override;
    // The text of the last message shown.
    const QString& last() const { return last_; }

private:
    void print(const QString& text, const QString& detail, const QString& answer);
    std::FILE* err_;
    QString last_;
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

    // Opens the port at 9600 without parity, where the window's search starts. False: no port.
    bool open();
    // A whole read: search, four queries. True when the radio's values are held.
    bool read();
    // Sets the values `r` names over what was read and writes them, then reads them back unless
    // r.verify is off. Runs after a successful read only.
    bool write(const Request& r);
    // Stops whatever runs at once (a termination request): the port is closed and its lock released.
    void interrupt();
    bool interrupted() const { return interrupted_; }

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
    // Starts an operation and runs the event loop until the engine has ended it.
    void run(void (ProgrammingEngine::*click)());
    void afterTick();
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
    QEventLoop* loop_ = nullptr;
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
