#include "mainwindow/form1.h"

#include "app/aboutbox.h"
#include "app/form_progress.h"
#include "app/service/service_mode.h"
#include "console/formtest.h"
#include "serial/link.h"
#include "serial/serial_form.h"
#include "terminal/terminal.h"
#include "ui_form1.h"

#include <QCloseEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVarLengthArray>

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
};

std::size_t slot(TimerId id) { return static_cast<std::size_t>(id); }

// An index outside the list selects nothing.
void selectIndex(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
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
    // Every change made by the user; the terminal's own changes come with signals blocked, and the
    // terminal runs its handler itself after them.
    connect(ui_->Check_AutoTrtt, &QCheckBox::toggled, this, &TForm1::Check_AutoTrttClick);
    connect(ui_->Edit_TrttPerio, &QLineEdit::textChanged, this, &TForm1::Edit_TrttPerioChange);

    // The parity list stands on the highlight-text colour of the system.
    QPalette parity = ui_->ComboRadioParity->palette();
    parity.setColor(QPalette::Base, parity.color(QPalette::HighlightedText));
    ui_->ComboRadioParity->setPalette(parity);

    // Panels used as buttons report their clicks through the filter.
    ui_->Panel10->installEventFilter(this);
    ui_->Panel11->installEventFilter(this);
    ui_->PanelTrttTest->installEventFilter(this);
    ui_->EditModelVer->installEventFilter(this);
    // Memo_Rec wraps anew when its width or font changes.
    ui_->Memo_Rec->installEventFilter(this);
    ui_->Memo_Rec->viewport()->installEventFilter(this);

    // Memo_Rec: while data streams in, the screen catches up at most 200 ms later instead of
    // repainting on every poll.
    recRepaint_ = new QTimer(this);
    recRepaint_->setSingleShot(true);
    recRepaint_->setInterval(200);
    connect(recRepaint_, &QTimer::timeout, this, [this] { ui_->Memo_Rec->setUpdatesEnabled(true); });
    QTextDocument* recDoc = ui_->Memo_Rec->document();
    recEnd_ = QTextCursor(recDoc);
    // A change not made by an append (clearing, the user's own typing) voids what is known of the rows.
    connect(recDoc, &QTextDocument::contentsChange, this, [this](int, int, int) {
        if (recAppending_)
            return;
        hexFrom_ = -1;
        forgetRecRows();
    });

    // Auto-size: the window takes the size of its visible contents and keeps it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    refitWindow();

    FormCreate();
    timers_[slot(TimerId::Timer1)]->start();
}

TForm1::~TForm1()
{
    detachModules();
    // Memo_Rec outlives this window's own members while the children are deleted.
    ui_->Memo_Rec->removeEventFilter(this);
    ui_->Memo_Rec->viewport()->removeEventFilter(this);
    disconnect(ui_->Memo_Rec->document(), nullptr, this, nullptr);
}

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

void TForm1::attachModules(ProgrammingEngine& engine, Terminal& terminal, ServiceMode& service,
                           TForm_Progress& progress, TFormTest& formTest)
{
    engine_ = &engine;
    terminal_ = &terminal;
    service_ = &service;
    progress_ = &progress;
    formTest_ = &formTest;
}

void TForm1::detachModules()
{
    engine_ = nullptr;
    terminal_ = nullptr;
    service_ = nullptr;
    progress_ = nullptr;
    formTest_ = nullptr;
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
    if ((watched == ui_->Memo_Rec->viewport() && event->type() == QEvent::Resize)
        || (watched == ui_->Memo_Rec && event->type() == QEvent::FontChange))
        forgetRecRows();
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

// ---- ParamView

QString TForm1::editIdText() const { return ui_->EditID->text(); }
void TForm1::setEditIdText(const QString& text) { ui_->EditID->setText(text); }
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

// ---- EngineView

void TForm1::setProgressCaption(const QString& text)
{
    if (progress_)
        progress_->setCaption(text);
}

void TForm1::setProgressLabel(const QString& text)
{
    if (progress_)
        progress_->setLabel(text);
}

void TForm1::setProgressMax(int max)
{
    if (progress_)
        progress_->setMax(max);
}

void TForm1::setProgressPosition(int position)
{
    if (progress_)
        progress_->setPosition(position);
}

void TForm1::showProgress()
{
    if (progress_)
        progress_->showProgress();
}

void TForm1::closeProgress()
{
    if (progress_)
        progress_->closeProgress();
}

void TForm1::enableWriteCommands()
{
    ui_->Speed_W->setEnabled(true);
    ui_->FileWrite->setEnabled(true);
}

void TForm1::setStatusPanel0(const QString& text) { setStatusPanel(0, text); }

bool TForm1::autoTrttChecked() const { return ui_->Check_AutoTrtt->isChecked(); }

// ---- TerminalView

void TForm1::holdRecRepaint()
{
    if (recRepaint_->isActive())
        return;
    ui_->Memo_Rec->setUpdatesEnabled(false);
    recRepaint_->start();
}

void TForm1::appendRecText(const QString& chunk)
{
    if (chunk.isEmpty())
        return;
    holdRecRepaint();
    recAppending_ = true;
    // At the very end, through a cursor of its own: no paragraph break, the user's cursor stays.
    if (!recEnd_.atEnd())
        recEnd_.movePosition(QTextCursor::End);
    const bool hex = ui_->Check_RecHex->isChecked();
    if (!hex)
        hexFrom_ = -1;
    else if (hexFrom_ < 0)
        hexFrom_ = recEnd_.position();
    recEnd_.insertText(chunk);
    if (hex)
        breakHexRows();
    recAppending_ = false;
}

// Hexadecimal text has no line breaks of its own: as one paragraph, every append would lay the
// whole of it out again. It is cut into one block per row where word wrap breaks it, so the rows
// look and count the same and only the last row is laid out again. Text shown before the
// hexadecimal text started is left as it came.
void TForm1::breakHexRows()
{
    QTextDocument* doc = ui_->Memo_Rec->document();
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(doc->documentLayout());
    if (!layout || hexFrom_ < 0)
        return;
    QVarLengthArray<int, 8> breaks;
    for (QTextBlock b = doc->findBlock(hexFrom_); b.isValid(); b = b.next()) {
        layout->ensureBlockLayout(b);
        const QTextLayout* rows = b.layout();
        for (int i = 1; i < rows->lineCount(); ++i) {
            const int at = b.position() + rows->lineAt(i).textStart();
            if (at >= hexFrom_)
                breaks.append(at);
        }
    }
    if (!breaks.isEmpty()) {
        QTextCursor cut(doc);
        cut.beginEditBlock();
        for (auto at = breaks.crbegin(); at != breaks.crend(); ++at) {
            cut.setPosition(*at);
            cut.insertBlock();
        }
        cut.endEditBlock();
    }
    hexFrom_ = std::max(hexFrom_, doc->lastBlock().position());
}

void TForm1::forgetRecRows() const
{
    recRowsDone_ = 0;
    recBlocksDone_ = 0;
}

int TForm1::recRowCount() const
{
    // The plain-text layout lays blocks out lazily; the count needs every block's wrapped lines.
    // Only the last block grows while data is appended, so the others are counted once, until the
    // wrapping changes (a resize or another font) or the text is changed some other way.
    QTextDocument* doc = ui_->Memo_Rec->document();
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(doc->documentLayout());
    if (!layout)
        return doc->lineCount();
    const int finished = doc->blockCount() - 1;
    if (recBlocksDone_ > finished)
        forgetRecRows();
    QTextBlock b = doc->findBlockByNumber(recBlocksDone_);
    for (; recBlocksDone_ < finished; ++recBlocksDone_, b = b.next()) {
        layout->ensureBlockLayout(b);
        recRowsDone_ += std::max(1, b.layout()->lineCount());
    }
    layout->ensureBlockLayout(b);
    return recRowsDone_ + std::max(1, b.layout()->lineCount());
}

void TForm1::clearRec()
{
    ui_->Memo_Rec->clear();
    hexFrom_ = -1;
    forgetRecRows();
}

void TForm1::scrollRecToEnd()
{
    holdRecRepaint();
    QScrollBar* bar = ui_->Memo_Rec->verticalScrollBar();
    bar->setValue(bar->maximum());
}

QString TForm1::trttText() const { return ui_->Memo_Trtt->toPlainText(); }
void TForm1::clearTrtt() { ui_->Memo_Trtt->clear(); }
bool TForm1::recHexChecked() const { return ui_->Check_RecHex->isChecked(); }
bool TForm1::autoClrChecked() const { return ui_->Check_AutoClr->isChecked(); }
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

void TForm1::setButton1Caption(const QString& caption) { ui_->Button1->setText(caption); }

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

// ---- ServiceView

void TForm1::showTestMenu() { ui_->Test_M->setVisible(true); }
void TForm1::showPanel2() { ui_->Panel2->show(); }

// ---- Handlers dispatched to the modules

void TForm1::Speed_RClick()
{
    if (engine_)
        engine_->Speed_RClick();
}

void TForm1::Speed_WClick()
{
    if (engine_)
        engine_->Speed_WClick();
}

void TForm1::Test_MClick()
{
    if (!formTest_)
        return;
    formTest_->show();
    formTest_->raise();
    formTest_->activateWindow();
}

void TForm1::SpeedButton1Click()
{
    if (service_)
        service_->SpeedButton1Click();
}

void TForm1::SpeedButton2Click()
{
    if (service_)
        service_->SpeedButton2Click();
}

void TForm1::Panel10Click()
{
    if (service_)
        service_->Panel10Click();
}

void TForm1::Panel11Click()
{
    if (service_)
        service_->Panel11Click();
}

void TForm1::Button_ManulTrttClick()
{
    if (terminal_)
        terminal_->Button_ManulTrttClick();
}

void TForm1::Button_ClrRecMemoClick()
{
    if (terminal_)
        terminal_->Button_ClrRecMemoClick();
}

void TForm1::Button_ClrTrttMemoClick()
{
    if (terminal_)
        terminal_->Button_ClrTrttMemoClick();
}

void TForm1::Button1Click()
{
    if (terminal_)
        terminal_->Button1Click();
}

void TForm1::Button3Click()
{
    if (terminal_)
        terminal_->Button3Click();
}

void TForm1::Check_AutoTrttClick()
{
    if (terminal_)
        terminal_->Check_AutoTrttClick();
}

void TForm1::Edit_TrttPerioChange()
{
    if (terminal_)
        terminal_->Edit_TrttPerioChange();
}

void TForm1::PanelTrttTestClick()
{
    if (terminal_)
        terminal_->PanelTrttTestClick();
}

void TForm1::Timer_SdCmdTimer()
{
    if (engine_)
        engine_->Timer_SdCmdTimer();
}

void TForm1::Timer_RecCmdTimer()
{
    if (engine_)
        engine_->Timer_RecCmdTimer();
}

void TForm1::Timer_TrttDataTimer()
{
    if (terminal_)
        terminal_->Timer_TrttDataTimer();
}

void TForm1::Timer_RecDataTimer()
{
    if (terminal_)
        terminal_->Timer_RecDataTimer();
}

void TForm1::Timer1Timer()
{
    if (service_)
        service_->Timer1Timer();
}

} // namespace rt
