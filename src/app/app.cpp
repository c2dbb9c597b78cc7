// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/app.h"

#include "app/language/captions.h"
#include "app/placement.h"
#include "app/remembered.h"
#include "core/process_exit.h"
#include "core/settings.h"
#include "serial/port_adapters.h"
#if RT_LINK_MONITOR
#include "monitor/link_monitor_window.h"
#endif

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLibraryInfo>

#include <utility>

namespace rt {

namespace {

// When read, this flag falls back to true; the reconnect flag falls back to false.
const QString kVerifyAfterWriteKey = QStringLiteral("radio/verifyAfterWrite");
const QString kReconnectKey = QStringLiteral("terminal/reconnect");

// Connects a window's event signal to the handler of the module that owns it.
template <class Window, class Module>
void route(QObject* context, Window* window, void (Window::*event)(), Module& module, void (Module::*handler)())
{
    // The module is captured by reference; every module routed here is a member of App. With
    // `this` as context, the connection ends when App is destroyed.
    QObject::connect(window, event, context, [&module, handler] { (module.*handler)(); });
}

// Raising and activating bring forward a window that is already open behind others, not only one
// that is hidden.
void showWindow(QWidget& w)
{
    w.show();
    w.raise();
    w.activateWindow();
}

} // namespace

// Members are built in their declaration order in app.h, not in the order of this list. The
// windows come before link_, so link_ and the modules get windows that already exist.
App::App(PortOpener& opener, DialogService& dialogs, ProcessExit& exit, Settings& settings, ConsoleSleep consoleSleep)
    : opener_(opener),
      dialogs_(dialogs),
      exit_(exit),
      settings_(settings),
      serialForm_(opener, lang_),
      link_(opener, dialogs, lang_, form1_, serialForm_),
      fields_(form1_, link_),
      foundAt_(settings),
      engine_(link_, fields_, form1_, formProgress_, form1_, dialogs, lang_),
      paramFiles_(fields_, engine_, form1_, form1_, dialogs, lang_, settings),
      terminal_(link_, dialogs, lang_, form1_, form1_, settings),
      reconnect_(link_, opener, form1_, lang_),
      serviceReveal_(form1_),
      service_(form1_, serviceReveal_),
      console_(link_, dialogs, lang_, formTest_, std::move(consoleSleep)),
      linkMonitor_(link_, terminal_)
{
#if RT_LINK_MONITOR
    // Without RT_LINK_MONITOR the pointer stays null, and the main window is told not to offer the
    // monitor.
    linkMonitorWindow_ = std::make_unique<TLinkMonitor>(linkMonitor_, lang_, dialogs, settings);
#endif
    form1_.offerLinkMonitor(linkMonitorWindow_ != nullptr);
    // Undone first in the destructor, because linkMonitor_ is declared after terminal_ and is
    // destroyed before it.
    terminal_.setPortFollower(&linkMonitor_);
    formProgress_.setAnchor(&form2_);
    // Owned by the main window, the progress window stays above it while it is shown.
    formProgress_.setParent(&form1_, formProgress_.windowFlags());
    // The test console stands centred over the language window's place.
    QRect frame = formTest_.frameGeometry();
    // Moves the frame so that its centre equals the language window's centre.
    frame.moveCenter(form2_.frameGeometry().center());
    formTest_.move(frame.topLeft());
    form1_.setVerifyAfterWriteChecked(settings_.flag(kVerifyAfterWriteKey, true));
    engine_.setFoundAtMemory(&foundAt_);
    // A programming sequence never reconnects by itself: a loss while it runs ends it.
    link_.setLossHandler([this](const SerialLink::LostPort& lost) {
        if (!engine_.running())
            reconnect_.portLost(lost);
    });
    form1_.setReconnectChecked(settings_.flag(kReconnectKey, false));
    // Read after the checkbox is set from settings, so the module and the menu agree from the
    // start.
    reconnect_.setEnabled(form1_.reconnectChecked());
    link_.setOpenedPortListener(&openedPorts_);
    // Lets eventFilter recompute the tooltip each time it is about to be shown.
    if (QLabel* panel = form1_.statusPanel(1))
        panel->installEventFilter(this);
    // The language window offers the language chosen last.
    form2_.checkLanguage(LastLanguageEnglish(settings_));
    // Runs last, so no window event reaches a module before the setup above is complete.
    connectEvents();
}

App::~App()
{
    terminal_.setPortFollower(nullptr);
    if (QLabel* panel = form1_.statusPanel(1))
        panel->removeEventFilter(this);
    // Nothing a window does while it is taken down reaches a module.
    for (QObject* window : std::initializer_list<QObject*>{&form2_, &form1_, &serialForm_, &formProgress_, &aboutBox_,
                                                            &formTest_, &formManual_})
        window->disconnect(this);
    // Null when the monitor is not built.
    if (linkMonitorWindow_)
        linkMonitorWindow_->disconnect(this);
}

void App::connectEvents()
{
    connect(&form2_, &TForm2::okClicked, this, &App::BitBtn1Click);
    connect(&form2_, &TForm2::closedByUser, this, &App::Form2Closed);

    TForm1* f = &form1_;
    connect(f, &TForm1::ExitProgramRequested, this, &App::ExitProgram);
    connect(f, &TForm1::Speed_OClick, this, [this] { showWindow(serialForm_); });
    connect(f, &TForm1::Help_A_MClick, &aboutBox_, &TAboutBox::showAbout);
    connect(f, &TForm1::Test_MClick, this, [this] { showWindow(formTest_); });
    // Speed_CClick is connected twice; Qt calls slots in connection order, so the terminal handles
    // it before the reconnect wait is forgotten.
    route(this, f, &TForm1::Speed_CClick, terminal_, &Terminal::Speed_CClick);
    connect(f, &TForm1::Verify_MClick, this, &App::Verify_MClick);
    connect(f, &TForm1::Reconnect_MClick, this, [this] {
        // The choice is saved and applied at once, so it takes effect without a restart.
        settings_.setFlag(kReconnectKey, form1_.reconnectChecked());
        reconnect_.setEnabled(form1_.reconnectChecked());
    });
    // Closing the port by hand ends any wait for a lost one to come back.
    connect(f, &TForm1::Speed_CClick, this, [this] { reconnect_.forget(); });
    connect(f, &TForm1::Help_U_MClick, this, [this] { formManual_.showManual(lang_.IsEnglish == 1); });
    connect(f, &TForm1::LinkMonitor_MClick, this, &App::showLinkMonitor);

    // The engine's frames never go out among terminal data: what waits is dropped first, and said once
    // the engine has stopped the terminal's timers (nothing new is queued while the message is up).
    for (auto [event, handler] : {std::pair{&TForm1::Speed_RClick, &ProgrammingEngine::Speed_RClick},
                                  std::pair{&TForm1::Speed_WClick, &ProgrammingEngine::Speed_WClick}}) {
        // DropOutput returns how much was waiting. That count is reported only after the engine
        // handler has run.
        connect(f, event, this, [this, handler] {
            const std::int64_t unsent = terminal_.DropOutput();
            (engine_.*handler)();
            terminal_.TellNotSent(unsent);
        });
    }
    route(this, f, &TForm1::SaveParams_MClick, paramFiles_, &ParamFileCommands::SaveParams_MClick);
    route(this, f, &TForm1::LoadParams_MClick, paramFiles_, &ParamFileCommands::LoadParams_MClick);
    route(this, f, &TForm1::Timer_SdCmdTimer, engine_, &ProgrammingEngine::Timer_SdCmdTimer);
    route(this, f, &TForm1::Timer_RecCmdTimer, engine_, &ProgrammingEngine::Timer_RecCmdTimer);

    route(this, f, &TForm1::Button_ManulTrttClick, terminal_, &Terminal::Button_ManulTrttClick);
    route(this, f, &TForm1::Button_ClrRecMemoClick, terminal_, &Terminal::Button_ClrRecMemoClick);
    route(this, f, &TForm1::Button_ClrTrttMemoClick, terminal_, &Terminal::Button_ClrTrttMemoClick);
    route(this, f, &TForm1::Button1Click, terminal_, &Terminal::Button1Click);
    route(this, f, &TForm1::Button3Click, terminal_, &Terminal::Button3Click);
    route(this, f, &TForm1::Check_AutoTrttClick, terminal_, &Terminal::Check_AutoTrttClick);
    route(this, f, &TForm1::Check_RecTimeClick, terminal_, &Terminal::Check_RecTimeClick);
    route(this, f, &TForm1::Edit_TrttPerioChange, terminal_, &Terminal::Edit_TrttPerioChange);
    route(this, f, &TForm1::Combo_EncodingChange, terminal_, &Terminal::Combo_EncodingChange);
    route(this, f, &TForm1::LineEnd_MClick, terminal_, &Terminal::LineEnd_MClick);
    route(this, f, &TForm1::LogStart_MClick, terminal_, &Terminal::LogStart_MClick);
    route(this, f, &TForm1::LogStop_MClick, terminal_, &Terminal::LogStop_MClick);
    route(this, f, &TForm1::SaveRec_MClick, terminal_, &Terminal::SaveRec_MClick);
    route(this, f, &TForm1::SendFile_MClick, terminal_, &Terminal::SendFile_MClick);
    route(this, f, &TForm1::PanelTrttTestClick, terminal_, &Terminal::PanelTrttTestClick);
    route(this, f, &TForm1::Timer_TrttDataTimer, terminal_, &Terminal::Timer_TrttDataTimer);
    route(this, f, &TForm1::Timer_RecDataTimer, terminal_, &Terminal::Timer_RecDataTimer);
    route(this, f, &TForm1::Timer_TrttQueueTimer, terminal_, &Terminal::Timer_TrttQueueTimer);

    route(this, f, &TForm1::Timer1Timer, service_, &ServiceMode::Timer1Timer);
    route(this, f, &TForm1::Panel10Click, service_, &ServiceMode::Panel10Click);
    route(this, f, &TForm1::Panel11Click, service_, &ServiceMode::Panel11Click);
    route(this, f, &TForm1::SpeedButton1Click, service_, &ServiceMode::SpeedButton1Click);
    route(this, f, &TForm1::SpeedButton2Click, service_, &ServiceMode::SpeedButton2Click);

    connect(&serialForm_, &TSerial_Form::portsRefreshed, this, &App::showPortNote);
    // The choice is remembered before the open is tried, so it is kept even if opening fails.
    connect(&serialForm_, &TSerial_Form::Button1Click, this, [this] {
        RememberPortChoice(settings_, serialForm_);
        link_.OpenChosenPort();
    });
    route(this, &formProgress_, &TForm_Progress::Button_CancelClick, engine_, &ProgrammingEngine::CancelSequence);

    TFormTest* t = &formTest_;
    route(this, t, &TFormTest::Button1Click, console_, &TestConsole::Button1Click);
    route(this, t, &TFormTest::Button2Click, console_, &TestConsole::Button2Click);
    route(this, t, &TFormTest::Button3Click, console_, &TestConsole::Button3Click);
    route(this, t, &TFormTest::Button4Click, console_, &TestConsole::Button4Click);
    route(this, t, &TFormTest::Button5Click, console_, &TestConsole::Button5Click);
    route(this, t, &TFormTest::Button6Click, console_, &TestConsole::Button6Click);
}

void App::start() { form2_.show(); }

TLinkMonitor* App::linkMonitorWindow() const
{
#if RT_LINK_MONITOR
    // Under RT_LINK_MONITOR only a TLinkMonitor is ever stored, so the downcast matches the
    // constructor.
    return static_cast<TLinkMonitor*>(linkMonitorWindow_.get());
#else
    return nullptr;
#endif
}

void App::showLinkMonitor()
{
#if RT_LINK_MONITOR
    TLinkMonitor* monitor = linkMonitorWindow();
    monitor->setFileDialogs(&form1_.fileDialogs());  // the main window's: tests answer them there
    // linkMonitorPlaced_ is App's own flag, so the same flag is passed on every later show.
    CentreOnScreenOnce(*monitor, linkMonitorPlaced_);
    showWindow(*monitor);
#endif
}

void App::BitBtn1Click()
{
    // The OK button acts only once; the language window stays hidden after it.
    if (languageChosen_)
        return;
    languageChosen_ = true;
    form2_.hide();
    lang_.IsEnglish = form2_.chineseChecked() ? 0 : 1;
    RememberLanguage(settings_, lang_.IsEnglish == 1);
    // If the Qt translation file is not found, Qt's standard texts stay untranslated while the
    // program's captions are still Chinese.
    if (lang_.IsEnglish == 0
        && qtTexts_.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts_);
    // The link monitor window may be null here when it is not built.
    const CaptionTargets targets{&form1_, &serialForm_, &aboutBox_, &formManual_, &formProgress_,
                                 linkMonitorWindow_.get()};
    ApplyLanguageCaptions(lang_, targets);
#if RT_LINK_MONITOR
    linkMonitorWindow()->useLanguage();
#endif
    // Simulated-radio captions are applied after the language captions, so they overwrite the
    // matching ones.
    if (opener_.simulated())
        ApplyCaptions(SimulatedRadioCaptions(lang_), targets);
    // After the captions: in English they put a new parity list in the port dialog.
    SelectLastPortChoice(settings_, serialForm_);
    serialForm_.keepAdapter(LastOpenedAdapter(settings_));
    // Before it is shown (so that it does not jump): the main window takes the height its menu needs in
    // the language chosen, then the place and size it was left at.
    form1_.refitWindow();
    RestoreMainWindowPlace(settings_, form1_);
    form1_.show();
}

void App::portOpened(const QString& adapter)
{
    // Saving the adapter lets LastOpenedAdapter give it back at the next start.
    RememberOpenedAdapter(settings_, adapter);
    serialForm_.keepAdapter(adapter);
    showPortNote();
}

void App::showPortNote()
{
    QLabel* panel = form1_.statusPanel(1);
    if (!panel)
        return;
    // With the port closed the tooltip is emptied, so no stale note remains.
    panel->setToolTip(link_.isOpen() ? AdapterMovedNote(opener_, lang_, link_.ComNo, link_.AdapterKey(),
                                                         PresentAdapters(opener_))
                                     : QString());
}

bool App::eventFilter(QObject* watched, QEvent* event)
{
    // Returns the base result, so the tooltip event goes on and shows the text just set.
    if (event->type() == QEvent::ToolTip && watched == form1_.statusPanel(1))
        showPortNote();
    return QObject::eventFilter(watched, event);
}

void App::Verify_MClick() { settings_.setFlag(kVerifyAfterWriteKey, form1_.verifyAfterWriteChecked()); }

void App::Form2Closed()
{
    // exit(), not quit(): quit() first asks every window to close, and Form1's close is ExitProgram.
    if (!languageChosen_)
        QCoreApplication::exit(0);
}

void App::ExitProgram()
{
    // The main window's place is saved only if the language was chosen, which is when the main
    // window was shown.
    if (languageChosen_)
        RememberMainWindowPlace(settings_, form1_);
    terminal_.DropOutput();  // silently: the program ends
    // Output is dropped before the port is closed. The process then ends with status 1, not the 0
    // used when the language window is closed.
    link_.ClosePort();
    exit_.exitNow(1);
}

} // namespace rt
