#include "app/app.h"

#include "app/aboutbox.h"
#include "app/form_progress.h"
#include "app/language/captions.h"
#include "app/language/form2.h"
#include "app/process_exit.h"
#include "app/service/service_mode.h"
#include "console/formtest.h"
#include "console/test_console.h"
#include "mainwindow/form1.h"
#include "radio/engine.h"
#include "radio/fields.h"
#include "serial/serial_form.h"
#include "terminal/terminal.h"

#include <QCoreApplication>
#include <QPushButton>

namespace rt {

App::App(PortOpener& opener, DialogService& dialogs, ProcessExit& exit, ConsoleSleep consoleSleep)
    : opener_(opener), dialogs_(dialogs), exit_(exit), link_(opener, dialogs, lang_)
{
    form2_ = std::make_unique<TForm2>();
    form1_ = std::make_unique<TForm1>();
    serialForm_ = std::make_unique<TSerial_Form>();
    formProgress_ = std::make_unique<TForm_Progress>();
    aboutBox_ = std::make_unique<TAboutBox>();
    formTest_ = std::make_unique<TFormTest>();

    link_.setView(form1_.get());
    form1_->attach(link_, *serialForm_, *aboutBox_);
    serialForm_->attach(link_, opener_, lang_);
    formProgress_->setAnchor(form2_.get());

    // The test console stands centred over the language window's place.
    QRect frame = formTest_->frameGeometry();
    frame.moveCenter(form2_->frameGeometry().center());
    formTest_->move(frame.topLeft());

    // The modules, each reaching its window through its view; the main window owns every timer.
    TForm1& f1 = *form1_;
    fields_ = std::make_unique<ParamFields>(f1, link_);
    engine_ = std::make_unique<ProgrammingEngine>(link_, *fields_, f1, f1, dialogs_, lang_);
    terminal_ = std::make_unique<Terminal>(link_, dialogs_, lang_, f1);
    terminal_->setView(&f1);
    service_ = std::make_unique<ServiceMode>(f1, f1);
    console_ = std::make_unique<TestConsole>(link_, dialogs_, lang_, *formTest_, std::move(consoleSleep));
    f1.attachModules(*engine_, *terminal_, *service_, *formProgress_, *formTest_);
    formTest_->attach(*console_);

    connect(form2_.get(), &TForm2::okClicked, this, &App::BitBtn1Click);
    connect(form2_.get(), &TForm2::closedByUser, this, &App::Form2Closed);
    connect(form1_.get(), &TForm1::ExitProgramRequested, this, &App::ExitProgram);
}

App::~App()
{
    form1_->detachModules();
    formTest_->detach();
    terminal_->setView(nullptr);
    link_.setView(nullptr);
}

void App::start() { form2_->show(); }

void App::BitBtn1Click()
{
    if (languageChosen_)
        return;
    languageChosen_ = true;
    form2_->hide();
    form1_->show();
    lang_.IsEnglish = form2_->chineseChecked() ? 0 : 1;
    ApplyLanguageCaptions(lang_, {form1_.get(), serialForm_.get(), aboutBox_.get()});
}

void App::Form2Closed()
{
    // exit(), not quit(): quit() first asks every window to close, and Form1's close is ExitProgram.
    if (!languageChosen_)
        QCoreApplication::exit(0);
}

void App::ExitProgram()
{
    link_.ClosePort();
    exit_.exitNow(1);
}

} // namespace rt
