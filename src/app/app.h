// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "app/aboutbox.h"
#include "app/form_progress.h"
#include "app/language/form2.h"
#include "app/manual/form_manual.h"
#include "app/remembered.h"
#include "app/service/service_mode.h"
#include "app/service/service_view.h"
#include "console/formtest.h"
#include "console/test_console.h"
#include "core/language.h"
#include "mainwindow/form1.h"
#include "radio/engine.h"
#include "radio/fields.h"
#include "radio/param_commands.h"
#include "serial/link.h"
#include "serial/serial_form.h"
#include "terminal/link_monitor.h"
#include "terminal/reconnect.h"
#include "terminal/terminal.h"

#include <QObject>
#include <QTranslator>
#include <cstdint>
#include <functional>
#include <memory>

namespace rt {

class DialogService;
class PortOpener;
class ProcessExit;
class Settings;
class TLinkMonitor;

// The program: the language, the six windows, created in their design order, the one serial link and
// the modules behind the windows, all living until the process ends. The windows come first; the link
// and the modules are then given the windows they show themselves in, once, and every event of a
// window is connected once to the module that handles it. The port backend, the dialogs, the process
// exit and the settings come from outside, so the same composition serves the real program, the demo
// and the tests.
class App : public QObject {
    Q_OBJECT
public:
    // How the test console waits for a reply: blocks for the given milliseconds. Empty: a real sleep.
    using ConsoleSleep = std::function<void(std::uint32_t ms)>;

    App(PortOpener& opener, DialogService& dialogs, ProcessExit& exit, Settings& settings,
        ConsoleSleep consoleSleep = {});
    ~App() override;

    // Shows the language window, the first and only visible window at start.
    void start();

    // Closing the language window before this is true ends the event loop (exit status 0).
    bool languageChosen() const { return languageChosen_; }

    Language& language() { return lang_; }
    SerialLink& link() { return link_; }
    DialogService& dialogs() { return dialogs_; }
    PortOpener& opener() { return opener_; }
    Settings& settings() { return settings_; }

    TForm2& form2() { return form2_; }
    TForm1& form1() { return form1_; }
    TSerial_Form& serialForm() { return serialForm_; }
    TForm_Progress& formProgress() { return formProgress_; }
    TAboutBox& aboutBox() { return aboutBox_; }
    TFormTest& formTest() { return formTest_; }
    TFormManual& formManual() { return formManual_; }
    // The link monitor's window; null where it is not built.
    TLinkMonitor* linkMonitorWindow() const;

    ParamFields& fields() { return fields_; }
    ProgrammingEngine& engine() { return engine_; }
    ParamFileCommands& paramFiles() { return paramFiles_; }
    Terminal& terminal() { return terminal_; }
    PortReconnect& reconnect() { return reconnect_; }
    LinkMonitor& linkMonitor() { return linkMonitor_; }
    ServiceMode& service() { return service_; }
    TestConsole& console() { return console_; }

public slots:
    // The language window's OK: hide it for good, fix IsEnglish, write captions, show the main window
    // (where it was left, when that is on a screen); with Chinese, Qt's own texts (standard buttons,
    // edit menus) are Chinese too.
    void BitBtn1Click();
    // Speed_E, FileExit, the close box of Form1: close the port, end the process with status 1.
    void ExitProgram();

protected:
    // Status panel 1's tooltip is worked out as it is asked for: the devices may have moved since.
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void Form2Closed();
    void Verify_MClick();

private:
    // What the service gesture reveals lies on the main window.
    class ServiceReveal : public ServiceView {
    public:
        explicit ServiceReveal(TForm1& form1) : form1_(form1) {}
        void showTestMenu() override { form1_.showTestMenu(); }
        void showPanel2() override { form1_.showPanel2(); }
        void refitWindow() override { form1_.refitWindow(); }

    private:
        TForm1& form1_;
    };

    // The link opened a port: its adapter is the one the port dialog chooses from now on.
    class OpenedPortKeeper : public OpenedPortListener {
    public:
        explicit OpenedPortKeeper(App& app) : app_(app) {}
        void portOpened(const QString& adapter) override { app_.portOpened(adapter); }

    private:
        App& app_;
    };

    void connectEvents();
    void showLinkMonitor();
    void portOpened(const QString& adapter);
    // Status panel 1's tooltip: empty, or that the open port's number names another adapter now.
    void showPortNote();

    PortOpener& opener_;
    DialogService& dialogs_;
    ProcessExit& exit_;
    Settings& settings_;
    Language lang_;
    QTranslator qtTexts_;
    bool languageChosen_ = false;

    TForm2 form2_;
    TForm1 form1_;
    TSerial_Form serialForm_;
    TForm_Progress formProgress_;
    TAboutBox aboutBox_;
    TFormTest formTest_;
    TFormManual formManual_;  // Help_U_M

    SerialLink link_;
    OpenedPortKeeper openedPorts_{*this};
    ParamFields fields_;
    RememberedFoundAt foundAt_;
    ProgrammingEngine engine_;
    ParamFileCommands paramFiles_;  // File > Save parameters..., Load parameters...
    Terminal terminal_;
    PortReconnect reconnect_;  // the radio menu's "Reconnect"
    ServiceReveal serviceReveal_;
    ServiceMode service_;
    TestConsole console_;
    LinkMonitor linkMonitor_;  // samples only while its window is open
    // The link monitor's window (a TLinkMonitor where it is built), made with the other windows.
    std::unique_ptr<QWidget> linkMonitorWindow_;
    bool linkMonitorPlaced_ = false;
};

} // namespace rt
