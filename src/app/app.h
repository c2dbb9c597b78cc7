#pragma once
#include "app/language/language.h"
#include "serial/link.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

namespace rt {

class DialogService;
class ParamFields;
class PortOpener;
class ProcessExit;
class ProgrammingEngine;
class ServiceMode;
class Terminal;
class TestConsole;
class TAboutBox;
class TForm1;
class TForm2;
class TFormTest;
class TForm_Progress;
class TSerial_Form;

// The program: the language, the one serial link, the six windows, created in their design order, and
// the modules behind the windows, all living until the process ends. The port backend, the dialogs
// and the process exit come from outside, so the same composition serves the real program, the demo
// and the tests.
class App : public QObject {
    Q_OBJECT
public:
    // How the test console waits for a reply: blocks for the given milliseconds. Empty: a real sleep.
    using ConsoleSleep = std::function<void(std::uint32_t ms)>;

    App(PortOpener& opener, DialogService& dialogs, ProcessExit& exit, ConsoleSleep consoleSleep = {});
    ~App() override;

    // Shows the language window, the first and only visible window at start.
    void start();

    // Closing the language window before this is true ends the event loop (exit status 0).
    bool languageChosen() const { return languageChosen_; }

    Language& language() { return lang_; }
    SerialLink& link() { return link_; }
    DialogService& dialogs() { return dialogs_; }
    PortOpener& opener() { return opener_; }

    TForm2& form2() { return *form2_; }
    TForm1& form1() { return *form1_; }
    TSerial_Form& serialForm() { return *serialForm_; }
    TForm_Progress& formProgress() { return *formProgress_; }
    TAboutBox& aboutBox() { return *aboutBox_; }
    TFormTest& formTest() { return *formTest_; }

    ParamFields& fields() { return *fields_; }
    ProgrammingEngine& engine() { return *engine_; }
    Terminal& terminal() { return *terminal_; }
    ServiceMode& service() { return *service_; }
    TestConsole& console() { return *console_; }

public slots:
    // The language window's OK: hide it for good, show the main window, fix IsEnglish, write captions.
    void BitBtn1Click();
    // Speed_E, FileExit, the close box of Form1: close the port, end the process with status 1.
    void ExitProgram();

private slots:
    void Form2Closed();

private:
    PortOpener& opener_;
    DialogService& dialogs_;
    ProcessExit& exit_;
    Language lang_;
    SerialLink link_;
    bool languageChosen_ = false;

    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TSerial_Form> serialForm_;
    std::unique_ptr<TForm_Progress> formProgress_;
    std::unique_ptr<TAboutBox> aboutBox_;
    std::unique_ptr<TFormTest> formTest_;

    // Built after the windows they drive; destroyed before them.
    std::unique_ptr<ParamFields> fields_;
    std::unique_ptr<ProgrammingEngine> engine_;
    std::unique_ptr<Terminal> terminal_;
    std::unique_ptr<ServiceMode> service_;
    std::unique_ptr<TestConsole> console_;
};

} // namespace rt
