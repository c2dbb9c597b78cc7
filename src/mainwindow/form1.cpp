// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/form1.h"

#include "ui_form1.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLayout>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>

#include <algorithm>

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
    {TimerId::TrttQueue, "Timer_TrttQueue", 10, &TForm1::Timer_TrttQueueTimer},
};

std::size_t slot(TimerId id) { return static_cast<std::size_t>(id); }

// An index outside the list selects nothing.
void selectIndex(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

// The item after a list's designed items that holds a value the radio reported; -1 removes it.
void setExtraItem(QComboBox* combo, int designed, const QString& text, int value)
{
    if (value < 0) {
        if (combo->count() > designed)
            combo->removeItem(designed);
        return;
    }
    if (combo->count() == designed)
        combo->addItem(text, value);
    else {
        combo->setItemText(designed, text);
        combo->setItemData(designed, value);
    }
}

int extraItem(const QComboBox* combo, int designed)
{
    return combo->count() > designed ? combo->itemData(designed).toInt() : -1;
}

bool isDecimal(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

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
    connect(ui_->Verify_M, &QAction::triggered, this, &TForm1::Verify_MClick);
    connect(ui_->Reconnect_M, &QAction::triggered, this, &TForm1::Reconnect_MClick);
    connect(ui_->SaveParams_M, &QAction::triggered, this, &TForm1::SaveParams_MClick);
    connect(ui_->LoadParams_M, &QAction::triggered, this, &TForm1::LoadParams_MClick);
    connect(ui_->Speed_E, &QToolButton::clicked, this, &TForm1::ExitProgramRequested);
    connect(ui_->FileExit, &QAction::triggered, this, &TForm1::ExitProgramRequested);
    connect(ui_->BitBtn1, &QToolButton::clicked, this, &TForm1::Help_A_MClick);
    connect(ui_->Help_A_M, &QAction::triggered, this, &TForm1::Help_A_MClick);
    connect(ui_->Help_U_M, &QAction::triggered, this, &TForm1::Help_U_MClick);
    connect(ui_->Test_M, &QAction::triggered, this, &TForm1::Test_MClick);
    connect(ui_->LinkMonitor_M, &QAction::triggered, this, &TForm1::LinkMonitor_MClick);
    connect(ui_->SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(ui_->SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);

    connect(ui_->Button_ManulTrtt, &QPushButton::clicked, this, &TForm1::Button_ManulTrttClick);
    connect(ui_->Button_ClrRecMemo, &QPushButton::clicked, this, &TForm1::Button_ClrRecMemoClick);
    connect(ui_->Button_ClrTrttMemo, &QPushButton::clicked, this, &TForm1::Button_ClrTrttMemoClick);
    connect(ui_->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(ui_->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    // Every change made by the user; the terminal's own changes come with signals blocked, and the
    // terminal runs its handler itself after them.
    connect(ui_->Check_AutoTrtt, &QCheckBox::toggled, this, &TForm1::Check_AutoTrttClick);
    connect(ui_->Check_RecTime, &QCheckBox::toggled, this, &TForm1::Check_RecTimeClick);
    connect(ui_->Edit_TrttPerio, &QLineEdit::textChanged, this, &TForm1::Edit_TrttPerioChange);
    // The terminal's own choices are shown with signals blocked: only the user's changes are events.
    connect(ui_->Combo_Encoding, &QComboBox::currentIndexChanged, this, &TForm1::Combo_EncodingChange);
    for (QAction* a : lineEndActions())
        connect(a, &QAction::triggered, this, &TForm1::LineEnd_MClick);
    connect(ui_->LogStart_M, &QAction::triggered, this, &TForm1::LogStart_MClick);
    connect(ui_->LogStop_M, &QAction::triggered, this, &TForm1::LogStop_MClick);
    connect(ui_->SaveRec_M, &QAction::triggered, this, &TForm1::SaveRec_MClick);
    connect(ui_->SendFile_M, &QAction::triggered, this, &TForm1::SendFile_MClick);

    // The parity list stands on the highlight-text colour of the system.
    QPalette parity = ui_->ComboRadioParity->palette();
    parity.setColor(QPalette::Base, parity.color(QPalette::HighlightedText));
    ui_->ComboRadioParity->setPalette(parity);

    // Panels used as buttons report their clicks through the filter.
    ui_->Panel10->installEventFilter(this);
    ui_->Panel11->installEventFilter(this);
    ui_->PanelTrttTest->installEventFilter(this);
    ui_->EditModelVer->installEventFilter(this);

    recArea_ = std::make_unique<ReceiveArea>(*ui_->Memo_Rec);

    // The data group's layout places the controls from the group's corner, as designed; the group's
    // frame and title (which differ between styles and change with the title) are taken off at run time.
    dataMargins_ = ui_->Layout_Data->contentsMargins();
    ui_->GroupBox2->installEventFilter(this);
    fitDataMargins();

    // The window opens at its designed size, the least it takes; the receive and send areas take
    // whatever it is made larger.
    layout()->activate();
    resize(minimumSize());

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
    // While the window is shown, Qt has already fitted the layout to the revealed contents, taking
    // their room from the receive and send areas; what the user gave them is the room kept before.
    const QSize room = isVisible() ? room_ : size() - minimumSize();
    layout()->activate();
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        resize(minimumSize() + room.expandedTo(QSize(0, 0)));
}

void TForm1::fitDataMargins()
{
    // A frame wider than the design's margins (a large title font) moves the controls in by the
    // difference: they never overlap the title.
    const QMargins frame = ui_->GroupBox2->contentsMargins();
    const auto margin = [](int designed, int taken) { return std::max(0, designed - taken); };
    ui_->Layout_Data->setContentsMargins(
        margin(dataMargins_.left(), frame.left()), margin(dataMargins_.top(), frame.top()),
        margin(dataMargins_.right(), frame.right()), margin(dataMargins_.bottom(), frame.bottom()));
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    room_ = size() - minimumSize();
}

// ---- LinkView

void TForm1::setStatusPanel(int panel, const QString& text)
{
    if (QLabel* p = statusPanel(panel))
        p->setText(text);
}

void TForm1::setRecDataTimer(bool on) { setTimerOn(TimerId::RecData, on); }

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
    if (watched == ui_->GroupBox2 && event->type() == QEvent::ContentsRectChange)
        fitDataMargins();  // a new title or style gave the group another frame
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
                emit Panel10Click();
            else if (watched == ui_->Panel11)
                emit Panel11Click();
            else if (watched == ui_->PanelTrttTest)
                emit PanelTrttTestClick();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Every key typed into the model field is discarded.
void TForm1::EditModelVerKeyPress() {}

// ---- ParamView

QString TForm1::editIdText() const { return ui_->EditID->text(); }
void TForm1::setEditIdText(const QString& text)
{
    // An identity that is not decimal digits is shown as the radio holds it, in hexadecimal digits;
    // the digit mask would turn its letters into blanks.
    ui_->EditID->setInputMask(isDecimal(text) ? QStringLiteral("000000") : QStringLiteral(">hhhhhh"));
    ui_->EditID->setText(text);
}
QString TForm1::editModelVerText() const { return ui_->EditModelVer->text(); }
void TForm1::setEditModelVerText(const QString& text) { ui_->EditModelVer->setText(text); }
int TForm1::comboChnnIndex() const { return ui_->ComboChnn->currentIndex(); }
void TForm1::selectComboChnn(int index) { selectIndex(ui_->ComboChnn, index); }
int TForm1::comboAirBaudIndex() const { return ui_->ComboAirBaud->currentIndex(); }
void TForm1::selectComboAirBaud(int index) { selectIndex(ui_->ComboAirBaud, index); }
int TForm1::comboRadioSerBaudIndex() const { return ui_->ComboRadioSerBaud->currentIndex(); }
void TForm1::selectComboRadioSerBaud(int index) { selectIndex(ui_->ComboRadioSerBaud, index); }
int TForm1::comboRadioParityIndex() const { return ui_->ComboRadioParity->currentIndex(); }
void TForm1::selectComboRadioParity(int index) { selectIndex(ui_->ComboRadioParity, index); }
QString TForm1::statusPanel0() const { return statusPanelText(0); }
void TForm1::setChnnExtra(int channel) { setExtraItem(ui_->ComboChnn, ChnnItems, ChannelItemText(channel), channel); }
int TForm1::chnnExtra() const { return extraItem(ui_->ComboChnn, ChnnItems); }
void TForm1::setAirBaudExtra(int airRate)
{
    setExtraItem(ui_->ComboAirBaud, AirBaudItems, QStringLiteral("#%1").arg(airRate), airRate);
}
int TForm1::airBaudExtra() const { return extraItem(ui_->ComboAirBaud, AirBaudItems); }

// ---- EngineView

void TForm1::enableWriteCommands()
{
    ui_->Speed_W->setEnabled(true);
    ui_->FileWrite->setEnabled(true);
}

void TForm1::setStatusPanel0(const QString& text) { setStatusPanel(0, text); }

bool TForm1::verifyAfterWriteChecked() const { return ui_->Verify_M->isChecked(); }
void TForm1::setVerifyAfterWriteChecked(bool checked) { ui_->Verify_M->setChecked(checked); }
bool TForm1::reconnectChecked() const { return ui_->Reconnect_M->isChecked(); }
void TForm1::setReconnectChecked(bool checked) { ui_->Reconnect_M->setChecked(checked); }

bool TForm1::autoTrttChecked() const { return ui_->Check_AutoTrtt->isChecked(); }

// ---- TerminalView

void TForm1::appendRecText(const QString& chunk) { recArea_->append(chunk); }
bool TForm1::recAtLineStart() const { return recArea_->atLineStart(); }
void TForm1::appendRecStamp(const QString& stamp) { recArea_->appendStamp(stamp); }
QString TForm1::recText() const { return recArea_->text(); }
int TForm1::recRowCount() const { return recArea_->rowCount(); }
void TForm1::clearRec() { recArea_->clear(); }
void TForm1::scrollRecToEnd() { recArea_->scrollToEnd(); }

QString TForm1::trttText() const { return ui_->Memo_Trtt->text(); }
void TForm1::clearTrtt() { ui_->Memo_Trtt->clear(); }
bool TForm1::recHexChecked() const { return ui_->Check_RecHex->isChecked(); }
bool TForm1::autoClrChecked() const { return ui_->Check_AutoClr->isChecked(); }
bool TForm1::recTimeChecked() const { return ui_->Check_RecTime->isChecked(); }

void TForm1::setRecTimeChecked(bool checked)
{
    const QSignalBlocker quiet(ui_->Check_RecTime);
    ui_->Check_RecTime->setChecked(checked);
}
bool TForm1::trttHexChecked() const { return ui_->Check_TrttHex->isChecked(); }

void TForm1::setAutoTrttChecked(bool checked)
{
    const QSignalBlocker quiet(ui_->Check_AutoTrtt);
    ui_->Check_AutoTrtt->setChecked(checked);
}

void TForm1::setAutoTrttEnabled(bool enabled) { ui_->Check_AutoTrtt->setEnabled(enabled); }
bool TForm1::recordChecked() const { return ui_->CheckTrtt->isChecked(); }
QString TForm1::periodText() const { return ui_->Edit_TrttPerio->text(); }

void TForm1::setPeriodText(const QString& text)
{
    const QSignalBlocker quiet(ui_->Edit_TrttPerio);
    ui_->Edit_TrttPerio->setText(text);
}

void TForm1::setPeriodInvalid(bool invalid, const QString& reason)
{
    QLineEdit* edit = ui_->Edit_TrttPerio;
    edit->setStyleSheet(invalid ? QStringLiteral("QLineEdit { border: 2px solid rgb(255, 0, 0); }") : QString());
    edit->setToolTip(invalid ? reason : QString());
}

QString TForm1::encodingName() const { return ui_->Combo_Encoding->currentText(); }

void TForm1::setEncodingName(const QString& name)
{
    const QSignalBlocker quiet(ui_->Combo_Encoding);
    ui_->Combo_Encoding->setCurrentIndex(ui_->Combo_Encoding->findText(name));
}

// In the order of LineEnding.
std::array<QAction*, 4> TForm1::lineEndActions() const
{
    return {ui_->LineEndNone_M, ui_->LineEndCR_M, ui_->LineEndLF_M, ui_->LineEndCRLF_M};
}

LineEnding TForm1::lineEnding() const
{
    const auto actions = lineEndActions();
    const auto checked = std::find_if(actions.begin(), actions.end(), [](QAction* a) { return a->isChecked(); });
    return checked == actions.end() ? LineEnding::None : static_cast<LineEnding>(checked - actions.begin());
}

void TForm1::setLineEnding(LineEnding ending)
{
    lineEndActions()[static_cast<std::size_t>(ending)]->setChecked(true);
}

void TForm1::setLogging(bool on)
{
    ui_->LogStart_M->setEnabled(!on);
    ui_->LogStop_M->setEnabled(on);
}

QString TForm1::chooseSaveFile(const QString& caption, const QString& suggested, const QString& filter)
{
    return files_->saveFileName(this, caption, suggested, filter);
}

QString TForm1::chooseOpenFile(const QString& caption, const QString& folder, const QString& filter)
{
    return files_->openFileName(this, caption, folder, filter);
}

void TForm1::setButton1Caption(const QString& caption) { ui_->Button1->setText(caption); }
void TForm1::setManulTrttCaption(const QString& caption) { ui_->Button_ManulTrtt->setText(caption); }

void TForm1::setTestEditText(int box, const QString& text)
{
    QLineEdit* const edits[] = {ui_->Edit1, ui_->Edit2, ui_->Edit3, ui_->Edit4};
    if (box >= 1 && box <= 4)
        edits[box - 1]->setText(text);
}

void TForm1::setTestBevelLowered(bool lowered)
{
    ui_->PanelTrttTest->setFrameShadow(lowered ? QFrame::Sunken : QFrame::Raised);
}

// ---- What the service gesture reveals

void TForm1::showTestMenu() { ui_->Test_M->setVisible(true); }

void TForm1::offerLinkMonitor(bool offered) { ui_->LinkMonitor_M->setVisible(offered); }
void TForm1::showPanel2() { ui_->Panel2->show(); }

} // namespace rt
