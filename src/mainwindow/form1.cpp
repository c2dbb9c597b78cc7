#include "mainwindow/form1.h"

#include "app/aboutbox.h"
#include "serial/link.h"
#include "serial/serial_form.h"
#include "ui_form1.h"

#include <QCloseEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>

namespace rt {

namespace {

struct TimerDesign {
    TimerId id;
    const char* name;
    int interval;
    void (TForm1::*handler)();
};

constexpr TimerDesign TimerDesigns[] = {
    {TimerId::SdCmd, "Timer_SdCmd", 10, &TForm1::Timer_SdCmdTimer},
    {TimerId::RecCmd, "Timer_RecCmd", 10, &TForm1::Timer_RecCmdTimer},
    {TimerId::TrttData, "Timer_TrttData", 10, &TForm1::Timer_TrttDataTimer},
    {TimerId::RecData, "Timer_RecData", 50, &TForm1::Timer_RecDataTimer},
    {TimerId::Timer1, "Timer1", 100, &TForm1::Timer1Timer},
};

std::size_t slot(TimerId id) { return static_cast<std::size_t>(id); }

bool isKeyInput(QEvent::Type t)
{
    return t == QEvent::KeyPress || t == QEvent::KeyRelease || t == QEvent::ShortcutOverride
        || t == QEvent::InputMethod;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), ui_(std::make_unique<Ui::TForm1>())
{
    ui_->setupUi(this);
    move(270, 124);

    // The separator of the File menu carries its design name.
    for (QAction* a : ui_->FIle_M->actions())
        if (a->isSeparator())
            a->setObjectName(QStringLiteral("N2"));

    QStyle* st = style();
    ui_->Speed_R->setIcon(st->standardIcon(QStyle::SP_ArrowDown));
    ui_->Speed_W->setIcon(st->standardIcon(QStyle::SP_ArrowUp));
    ui_->Speed_O->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
    ui_->Speed_C->setIcon(st->standardIcon(QStyle::SP_DialogCloseButton));
    ui_->BitBtn1->setIcon(st->standardIcon(QStyle::SP_MessageBoxInformation));
    ui_->Speed_E->setIcon(st->standardIcon(QStyle::SP_BrowserStop));

    for (int i = 0; i < 6; ++i)
        panels_[i] = findChild<QLabel*>(QStringLiteral("StatusBar1_Panel%1").arg(i));

    for (const TimerDesign& d : TimerDesigns) {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(d.name));
        t->setInterval(d.interval);
        connect(t, &QTimer::timeout, this, d.handler);
        timers_[slot(d.id)] = t;
    }

    connect(ui_->Speed_R, &QToolButton::clicked, this, &TForm1::Speed_RClick);
    connect(ui_->FileRead, &QAction::triggered, this, &TForm1::Speed_RClick);
    connect(ui_->Speed_W, &QToolButton::clicked, this, &TForm1::Speed_WClick);
    connect(ui_->FileWrite, &QAction::triggered, this, &TForm1::Speed_WClick);
    connect(ui_->Speed_O, &QToolButton::clicked, this, &TForm1::Speed_OClick);
    connect(ui_->Seri_O_M, &QAction::triggered, this, &TForm1::Speed_OClick);
    connect(ui_->Speed_C, &QToolButton::clicked, this, &TForm1::Speed_CClick);
    connect(ui_->Seri_C_M, &QAction::triggered, this, &TForm1::Speed_CClick);
    connect(ui_->Speed_E, &QToolButton::clicked, this, &TForm1::Speed_EClick);
    connect(ui_->FileExit, &QAction::triggered, this, &TForm1::Speed_EClick);
    connect(ui_->BitBtn1, &QToolButton::clicked, this, &TForm1::Help_A_MClick);
    connect(ui_->Help_A_M, &QAction::triggered, this, &TForm1::Help_A_MClick);
    connect(ui_->Help_U_M, &QAction::triggered, this, &TForm1::Help_U_MClick);
    connect(ui_->Test_M, &QAction::triggered, this, &TForm1::Test_MClick);
    connect(ui_->SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(ui_->SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);

    connect(ui_->Button_ManulTrtt, &QPushButton::clicked, this, &TForm1::Button_ManulTrttClick);
    connect(ui_->Button_ClrRecMemo, &QPushButton::clicked, this, &TForm1::Button_ClrRecMemoClick);
    connect(ui_->Button_ClrTrttMemo, &QPushButton::clicked, this, &TForm1::Button_ClrTrttMemoClick);
    connect(ui_->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(ui_->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    // Runs on every change of state, by the user or by the program.
    connect(ui_->Check_AutoTrtt, &QCheckBox::toggled, this, &TForm1::Check_AutoTrttClick);

    // Panels used as buttons report their clicks through the filter.
    ui_->Panel10->installEventFilter(this);
    ui_->Panel11->installEventFilter(this);
    ui_->PanelTrttTest->installEventFilter(this);
    ui_->EditModelVer->installEventFilter(this);

    // Auto-size: the window takes the size of its visible contents and keeps it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    refitWindow();

    FormCreate();
    timers_[slot(TimerId::Timer1)]->start();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate()
{
    ui_->EditID->setText(QString());
    ui_->EditID->setCursorPosition(0);  // typing starts at the first digit, not behind the blanks
    hide();
}

void TForm1::attach(SerialLink& link, TSerial_Form& serialForm, TAboutBox& aboutBox)
{
    link_ = &link;
    serialForm_ = &serialForm;
    aboutBox_ = &aboutBox;
}

QLabel* TForm1::statusPanel(int panel) const
{
    return panel >= 0 && panel < static_cast<int>(panels_.size()) ? panels_[panel] : nullptr;
}

QString TForm1::statusPanelText(int panel) const
{
    QLabel* p = statusPanel(panel);
    return p ? p->text() : QString();
}

QTimer* TForm1::timer(TimerId id) const { return timers_[slot(id)]; }

void TForm1::refitWindow()
{
    QWidget* central = ui_->centralwidget;
    int right = 0;
    int bottom = 0;
    for (QWidget* child : central->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isHidden())
            continue;
        right = std::max(right, child->geometry().right() + 1);
        bottom = std::max(bottom, child->geometry().bottom() + 1);
    }
    central->setFixedSize(right, bottom);
    layout()->activate();
    adjustSize();
}

// ---- LinkView

void TForm1::setStatusPanel(int panel, const QString& text)
{
    if (QLabel* p = statusPanel(panel))
        p->setText(text);
}

int TForm1::portFieldIndex() const { return serialForm_ ? serialForm_->portIndex() : -1; }
QString TForm1::portFieldText() const { return serialForm_ ? serialForm_->portText() : QString(); }
int TForm1::baudFieldIndex() const { return serialForm_ ? serialForm_->baudIndex() : -1; }
int TForm1::parityFieldIndex() const { return serialForm_ ? serialForm_->parityIndex() : -1; }

void TForm1::selectPortField(int index)
{
    if (serialForm_)
        serialForm_->selectPort(index);
}

void TForm1::selectBaudField(int index)
{
    if (serialForm_)
        serialForm_->selectBaud(index);
}

void TForm1::selectParityField(int index)
{
    if (serialForm_)
        serialForm_->selectParity(index);
}

void TForm1::setRecDataTimer(bool on) { setTimerOn(TimerId::RecData, on); }

void TForm1::closePortDialog()
{
    if (serialForm_)
        serialForm_->hide();
}

// ---- TimerControl

void TForm1::setTimerOn(TimerId id, bool on)
{
    QTimer* t = timers_[slot(id)];
    if (on && !t->isActive())
        t->start();
    else if (!on)
        t->stop();
}

bool TForm1::timerOn(TimerId id) const { return timers_[slot(id)]->isActive(); }

// ---- Events

void TForm1::closeEvent(QCloseEvent* event)
{
    // The close never completes through the toolkit: ExitProgram ends the process.
    event->ignore();
    emit ExitProgramRequested();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui_->EditModelVer && isKeyInput(event->type())) {
        if (event->type() == QEvent::KeyPress)
            EditModelVerKeyPress();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            if (watched == ui_->Panel10)
                Panel10Click();
            else if (watched == ui_->Panel11)
                Panel11Click();
            else if (watched == ui_->PanelTrttTest)
                PanelTrttTestClick();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Every key typed into the model field is discarded.
void TForm1::EditModelVerKeyPress() {}

void TForm1::Speed_OClick()
{
    if (!serialForm_)
        return;
    serialForm_->show();
    serialForm_->raise();
    serialForm_->activateWindow();
}

void TForm1::Speed_CClick()
{
    if (link_)
        link_->ClosePort();
}

void TForm1::Speed_EClick() { emit ExitProgramRequested(); }

void TForm1::Help_A_MClick()
{
    if (aboutBox_)
        aboutBox_->showAbout();
}

void TForm1::Help_U_MClick() {}

// Filled in by the modules that own these controls.
void TForm1::Speed_RClick() {}
void TForm1::Speed_WClick() {}
void TForm1::Test_MClick() {}
void TForm1::SpeedButton1Click() {}
void TForm1::SpeedButton2Click() {}
void TForm1::Panel10Click() {}
void TForm1::Panel11Click() {}
void TForm1::Button_ManulTrttClick() {}
void TForm1::Button_ClrRecMemoClick() {}
void TForm1::Button_ClrTrttMemoClick() {}
void TForm1::Button1Click() {}
void TForm1::Button3Click() {}
void TForm1::Check_AutoTrttClick() {}
void TForm1::PanelTrttTestClick() {}
void TForm1::Timer_SdCmdTimer() {}
void TForm1::Timer_RecCmdTimer() {}
void TForm1::Timer_TrttDataTimer() {}
void TForm1::Timer_RecDataTimer() {}
void TForm1::Timer1Timer() {}

} // namespace rt
