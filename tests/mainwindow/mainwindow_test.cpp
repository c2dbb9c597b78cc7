// SPDX-License-Identifier: GPL-3.0-or-later
// The windows wired to their modules, against the in-process simulated radio: what the user sees
// after Read, Write, terminal sends, the service gesture and the test console. The modules' rules are
// tested on their own; these tests check that the windows carry them.
#include "app/app.h"
#include "app/form_progress.h"
#include "app/language/form2.h"
#include "core/process_exit.h"
#include "core/timers.h"
#include "console/formtest.h"
#include "mainwindow/form1.h"
#include "serial/serial_form.h"
#include "sim/sim_port.h"
#include "sim/simulated_radio.h"
#include "mainwindow/file_dialogs.h"
#include "terminal/hex_text.h"
#include "terminal/terminal.h"
#include "terminal/text_codec.h"
#include "support/recording_dialogs.h"
#include "support/temp_settings.h"
#include "support/window_helpers.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace rt {
namespace {

using Bytes = std::vector<std::uint8_t>;

using test::RecordingExit;

bool waitCursorShown()
{
    const QCursor* c = QApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

using test::child;

const Bytes ModelQuery{0x55, 0xAA, 0x03, 0x27, 0x00, 0x00, 0x2A};

class MainWindowTest : public ::testing::Test {
protected:
    sim::SimulatedRadio radio;
    sim::SimOpener opener;
    std::shared_ptr<sim::SimLine> line = opener.add("COM1", &radio);
    test::RecordingDialogs dialogs;
    RecordingExit exits;
    std::vector<bool> busyWhileWaiting;  // one entry per console wait
    // The console's waits move the line's clock on instead of sleeping.
    test::TempSettings settingsFile;
    App app{opener, dialogs, exits, settingsFile.settings, [this](std::uint32_t ms) {
                busyWhileWaiting.push_back(waitCursorShown());
                line->advanceMs(static_cast<int>(ms));
            }};
    TForm1& form1 = app.form1();

    void SetUp() override
    {
        app.start();
        child<QRadioButton>(app.form2(), "Radio_English")->setChecked(true);
        child<QAbstractButton>(app.form2(), "BitBtn1")->click();
        ASSERT_TRUE(form1.isVisible());
    }

    template <class T = QWidget>
    T* f1(const char* name) { return child<T>(form1, name); }
    QComboBox* combo(const char* name) { return f1<QComboBox>(name); }
    QString memoRec() { return f1<QPlainTextEdit>("Memo_Rec")->toPlainText(); }
    bool timerOn(TimerId id) { return form1.timer(id)->isActive(); }

    // The engine's two 10 ms ticks in the order their timers fire, with 10 ms of line time after
    // them, for as long as the engine keeps its timers on. Returns the ticks run.
    int runEngine(int limit = 4000)
    {
        int ticks = 0;
        while (timerOn(TimerId::SdCmd) && ticks < limit) {
            form1.Timer_SdCmdTimer();
            form1.Timer_RecCmdTimer();
            line->advanceMs(10);
            ++ticks;
        }
        return ticks;
    }

    // Reads the radio through the toolbar and waits until the engine has ended.
    void readRadio()
    {
        child<QAbstractButton>(form1, "Speed_R")->click();
        runEngine();
        ASSERT_FALSE(dialogs.shown.empty());
        ASSERT_EQ(dialogs.last().text, "Read correct!");
    }

    // One receive poll of the terminal after `ms` of line time.
    void receiveAfter(int ms)
    {
        line->advanceMs(ms);
        form1.Timer_RecDataTimer();
    }

    std::size_t modelQueriesSent() const
    {
        std::size_t n = 0;
        for (const auto& w : line->hostWrites())
            n += w.bytes == ModelQuery ? 1 : 0;
        return n;
    }
};

// ---------------------------------------------------------------- read and write

struct RadioAt {
    std::uint8_t baudIdx;
    std::uint8_t parityIdx;
    const char* rate;
    const char* parity;
    std::size_t probes;  // model queries of the search until it answers, from 9600 N
};

class ReadTest : public MainWindowTest, public ::testing::WithParamInterface<RadioAt> {};

TEST_P(ReadTest, ReadFindsTheRadioFillsTheControlsAndEnablesWrite)
{
    const RadioAt r = GetParam();
    radio.config().baudIdx = r.baudIdx;
    radio.config().parityIdx = r.parityIdx;
    EXPECT_FALSE(f1("Speed_W")->isEnabled());

    child<QAbstractButton>(form1, "Speed_R")->click();
    TForm_Progress& progress = app.formProgress();
    EXPECT_TRUE(progress.isVisible());
    EXPECT_EQ(progress.windowTitle(), "Connect");
    EXPECT_EQ(child<QLabel>(progress, "Label1")->text(), "Connecting.Please wait...");
    EXPECT_EQ(progress.max(), 22);
    EXPECT_TRUE(timerOn(TimerId::SdCmd));
    EXPECT_TRUE(timerOn(TimerId::RecCmd));
    EXPECT_FALSE(timerOn(TimerId::RecData));

    runEngine();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_FALSE(dialogs.last().box);
    EXPECT_EQ(dialogs.last().text, "Read correct!");
    EXPECT_EQ(modelQueriesSent(), r.probes + 1);  // the read's first step asks for the model too

    EXPECT_FALSE(progress.isVisible());
    EXPECT_EQ(form1.statusPanelText(0), "ZEP3");
    EXPECT_EQ(f1<QLineEdit>("EditModelVer")->text(), "ZEP3");
    EXPECT_EQ(f1<QLineEdit>("EditID")->text(), "123456");
    EXPECT_EQ(combo("ComboChnn")->currentText(), "NO.03");
    EXPECT_EQ(combo("ComboRadioSerBaud")->currentText(), r.rate);
    EXPECT_EQ(combo("ComboRadioParity")->currentText(), r.parity);
    EXPECT_TRUE(f1("Speed_W")->isEnabled());
    EXPECT_TRUE(f1<QAction>("FileWrite")->isEnabled());
    // The terminal has the port again.
    EXPECT_TRUE(timerOn(TimerId::RecData));
    EXPECT_FALSE(timerOn(TimerId::SdCmd));
    EXPECT_FALSE(timerOn(TimerId::RecCmd));
}

INSTANTIATE_TEST_SUITE_P(Settings, ReadTest,
                         ::testing::Values(RadioAt{1, 0, "9600", "N", 1}, RadioAt{2, 2, "4800", "E", 6},
                                           RadioAt{3, 1, "2400", "O", 8}),
                         [](const auto& info) { return std::string(info.param.rate) + info.param.parity; });

TEST_F(MainWindowTest, WriteThenReadShowsTheNewValuesAndThePortFollows)
{
    readRadio();

    f1<QLineEdit>("EditID")->setText("654321");
    combo("ComboChnn")->setCurrentIndex(6);          // NO.07
    combo("ComboRadioSerBaud")->setCurrentIndex(3);  // 2400
    combo("ComboRadioParity")->setCurrentIndex(1);   // O
    f1<QAction>("FileWrite")->trigger();
    EXPECT_EQ(app.formProgress().windowTitle(), "Connect");
    runEngine();
    ASSERT_EQ(dialogs.last().text, "Write correct!");
    line->advanceMs(50);

    EXPECT_EQ(radio.config().id, (std::array<std::uint8_t, 3>{0x65, 0x43, 0x21}));
    EXPECT_EQ(radio.config().channel, 7);
    EXPECT_EQ(radio.config().baudIdx, 3);
    EXPECT_EQ(radio.config().parityIdx, 1);
    // The port and the port dialog moved with the radio.
    EXPECT_EQ(combo("ComboRadioSerBaud")->currentText(), "2400");
    EXPECT_EQ(child<QComboBox>(app.serialForm(), "ComboBaudRate")->currentText(), "2400");
    EXPECT_EQ(child<QComboBox>(app.serialForm(), "ComboParity")->currentText(), "O");
    EXPECT_EQ(line->hostSettings().BaudRate, 2400u);

    // Read back into emptied controls: the radio answers the first probe at the new settings.
    f1<QLineEdit>("EditID")->setText("");
    combo("ComboChnn")->setCurrentIndex(-1);
    combo("ComboRadioSerBaud")->setCurrentIndex(-1);
    const std::size_t probesBefore = modelQueriesSent();
    f1<QAction>("FileRead")->trigger();
    runEngine();
    ASSERT_EQ(dialogs.last().text, "Read correct!");
    EXPECT_EQ(modelQueriesSent(), probesBefore + 2);  // one probe, then the read's model query
    EXPECT_EQ(f1<QLineEdit>("EditID")->text(), "654321");
    EXPECT_EQ(combo("ComboChnn")->currentText(), "NO.07");
    EXPECT_EQ(combo("ComboRadioSerBaud")->currentText(), "2400");
    EXPECT_EQ(combo("ComboRadioParity")->currentText(), "O");
}

TEST_F(MainWindowTest, ValuesTheListsDoNotHoldAreShownAsTheRadioHoldsThem)
{
    radio.config().channel = 200;
    radio.config().id = {0x1A, 0x34, 0x56};
    readRadio();
    EXPECT_EQ(combo("ComboChnn")->currentText(), "NO.200");
    EXPECT_EQ(combo("ComboChnn")->count(), 9);
    EXPECT_EQ(f1<QLineEdit>("EditID")->text(), "1A3456");

    // Untouched, the identity goes back as the bytes the radio holds; only the channel changes.
    combo("ComboChnn")->setCurrentIndex(4);
    f1<QAction>("FileWrite")->trigger();
    runEngine();
    EXPECT_EQ(dialogs.last().text, "Write correct!");
    EXPECT_EQ(radio.config().id, (std::array<std::uint8_t, 3>{0x1A, 0x34, 0x56}));
    EXPECT_EQ(radio.config().channel, 5);
    radio.config().channel = 200;
    readRadio();

    // Typed, it must be six digits.
    auto* id = f1<QLineEdit>("EditID");
    id->selectAll();
    QTest::keyClicks(id, "1A3457");
    const std::size_t writes = line->hostWrites().size();
    f1<QAction>("FileWrite")->trigger();
    EXPECT_EQ(dialogs.last().text, "Please input a 6-digit ID");
    EXPECT_EQ(line->hostWrites().size(), writes);

    // Typed over, the identity is the user's, and the channel goes back as it was.
    id->selectAll();
    QTest::keyClicks(id, "654321");
    EXPECT_EQ(id->text(), "654321");
    f1<QAction>("FileWrite")->trigger();
    runEngine();
    EXPECT_EQ(dialogs.last().text, "Write correct!");
    EXPECT_EQ(radio.config().id, (std::array<std::uint8_t, 3>{0x65, 0x43, 0x21}));
    EXPECT_EQ(radio.config().channel, 200);

    // A later read of a listed channel takes the extra item away again.
    radio.config().channel = 2;
    readRadio();
    EXPECT_EQ(combo("ComboChnn")->currentText(), "NO.02");
    EXPECT_EQ(combo("ComboChnn")->count(), 8);
}

TEST_F(MainWindowTest, LateReplyOfAFailedReadNeverReachesTheReceiveArea)
{
    child<QAbstractButton>(form1, "Speed_R")->click();
    // The air-rate query is answered only after its step has run out of time.
    while (!(app.engine().Connecting == 0 && app.engine().StepIndex == 1)) {
        form1.Timer_SdCmdTimer();
        form1.Timer_RecCmdTimer();
        line->advanceMs(10);
    }
    radio.config().turnaroundNs = 700'000'000;
    // Every timer that runs fires at its interval for three seconds.
    for (int ms = 0; ms < 3000; ms += 10) {
        if (timerOn(TimerId::SdCmd))
            form1.Timer_SdCmdTimer();
        if (timerOn(TimerId::RecCmd))
            form1.Timer_RecCmdTimer();
        if (timerOn(TimerId::RecData) && ms % 50 == 0)
            form1.Timer_RecDataTimer();
        line->advanceMs(10);
    }
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.last().text, "Read error!");
    EXPECT_TRUE(timerOn(TimerId::RecData));  // the terminal has the port again
    EXPECT_EQ(memoRec(), "");
    EXPECT_EQ(form1.statusPanelText(5), "RX:0");
    // What comes after that is the terminal's.
    const QByteArray later("data");
    line->injectReceived(std::vector<std::uint8_t>(later.begin(), later.end()));
    receiveAfter(50);
    EXPECT_EQ(memoRec(), "data");
}

// ---------------------------------------------------------------- the terminal

TEST_F(MainWindowTest, TerminalSendsThroughTheWindowAndRunsRepliesTogether)
{
    readRadio();  // opens the port at the radio's settings and gives the terminal its poll
    ASSERT_TRUE(timerOn(TimerId::RecData));

    // A register read as hexadecimal text; its reply shown as hexadecimal.
    f1<QPlainTextEdit>("Memo_Trtt")->setPlainText("55 AA 03 99 05 00 A1");
    f1<QCheckBox>("Check_TrttHex")->setChecked(true);
    f1<QCheckBox>("Check_RecHex")->setChecked(true);
    const QString reply = "55 AA 03 99 A5 01 41 ";  // register 5 holds A5; 03 + 99 + A5 = 0141
    for (int i = 1; i <= 2; ++i) {
        child<QAbstractButton>(form1, "Button_ManulTrtt")->click();
        EXPECT_EQ(line->hostWrites().back().bytes, (Bytes{0x55, 0xAA, 0x03, 0x99, 0x05, 0x00, 0xA1}));
        EXPECT_EQ(form1.statusPanelText(4), QString("TX : %1").arg(7 * i));
        receiveAfter(100);
        EXPECT_EQ(memoRec(), reply.repeated(i));  // no separator between the chunks
        EXPECT_EQ(form1.statusPanelText(5), QString("RX : %1").arg(7 * i));
    }
    EXPECT_EQ(f1<QPlainTextEdit>("Memo_Rec")->document()->blockCount(), 1);

    // Text mode sends the lines with CR LF between them.
    f1<QCheckBox>("Check_TrttHex")->setChecked(false);
    f1<QPlainTextEdit>("Memo_Trtt")->setPlainText("ab\ncd");
    child<QAbstractButton>(form1, "Button_ManulTrtt")->click();
    EXPECT_EQ(line->hostWrites().back().bytes, (Bytes{'a', 'b', '\r', '\n', 'c', 'd'}));
    EXPECT_EQ(form1.statusPanelText(4), "TX : 20");

    child<QAbstractButton>(form1, "Button3")->click();
    EXPECT_EQ(form1.statusPanelText(4), "TX : 0");
    EXPECT_EQ(form1.statusPanelText(5), "RX : 0");
    child<QAbstractButton>(form1, "Button_ClrRecMemo")->click();
    EXPECT_EQ(memoRec(), "");
    child<QAbstractButton>(form1, "Button_ClrTrttMemo")->click();
    EXPECT_EQ(f1<QPlainTextEdit>("Memo_Trtt")->toPlainText(), "");
}

TEST_F(MainWindowTest, StopDisplayButtonTogglesItsCaption)
{
    auto* button = child<QAbstractButton>(form1, "Button1");
    EXPECT_EQ(button->text(), "Stop Display");
    button->click();
    EXPECT_EQ(button->text(), "continue");
    EXPECT_EQ(app.terminal().RecDisplayStopped, 1);
    button->click();
    EXPECT_EQ(button->text(), "Stop Displsy");
    EXPECT_EQ(app.terminal().RecDisplayStopped, 0);
}

TEST_F(MainWindowTest, AutoSendBoxRunsTheTerminalOnceAndUnchecksWithoutPort)
{
    auto* box = f1<QCheckBox>("Check_AutoTrtt");
    f1<QPlainTextEdit>("Memo_Trtt")->setPlainText("hello");

    // No port: one message, the box unchecks itself, the timer stays off.
    box->click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.last().box);
    EXPECT_EQ(dialogs.last().text, "Port not opened");
    EXPECT_EQ(dialogs.last().caption, "Write");
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(timerOn(TimerId::TrttData));

    child<QAbstractButton>(form1, "Speed_O")->click();
    radio.config().baudIdx = 1;
    radio.config().parityIdx = 0;
    child<QAbstractButton>(app.serialForm(), "Button1")->click();  // COM1 9600 N
    ASSERT_TRUE(app.link().isOpen());
    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(timerOn(TimerId::TrttData));
    EXPECT_EQ(dialogs.shown.size(), 1u);

    // The period is read on every tick; one that is not a number is marked on the field, and the
    // mark goes as soon as the text is a number again.
    auto* period = f1<QLineEdit>("Edit_TrttPerio");
    period->setText("1O00");
    form1.Timer_TrttDataTimer();
    EXPECT_FALSE(period->toolTip().isEmpty());
    EXPECT_TRUE(period->styleSheet().contains("255, 0, 0"));
    period->setText("14");
    EXPECT_TRUE(period->toolTip().isEmpty());
    EXPECT_TRUE(period->styleSheet().isEmpty());
    const std::size_t writes = line->hostWrites().size();
    form1.Timer_TrttDataTimer();
    ASSERT_EQ(line->hostWrites().size(), writes + 1);
    EXPECT_EQ(line->hostWrites().back().bytes, (Bytes{'h', 'e', 'l', 'l', 'o'}));

    box->click();
    EXPECT_FALSE(timerOn(TimerId::TrttData));
}

// The window shows what the terminal receives through its receive area, as text or as hexadecimal.
TEST_F(MainWindowTest, ReceiveMemoShowsTextAndHexadecimalChunksInPlace)
{
    auto* memo = f1<QPlainTextEdit>("Memo_Rec");
    form1.appendRecText("ab");
    form1.appendRecText("c\nd");
    EXPECT_EQ(memo->toPlainText(), "abc\nd");
    EXPECT_EQ(form1.recRowCount(), 2);
    f1<QCheckBox>("Check_RecHex")->setChecked(true);
    form1.appendRecText("41 42 ");
    EXPECT_EQ(memo->toPlainText(), "abc\nd41 42 ");
    form1.clearRec();
    EXPECT_EQ(memo->toPlainText(), "");
    EXPECT_EQ(form1.recRowCount(), 1);
}

TEST_F(MainWindowTest, ErrorRateStripRunsTheTestAgainstAnAnsweringStation)
{
    radio.config().baudIdx = 1;
    radio.config().parityIdx = 0;
    radio.config().farMode = sim::FarMode::Answer;
    child<QAbstractButton>(form1, "Speed_O")->click();
    child<QAbstractButton>(app.serialForm(), "Button1")->click();  // COM1 9600 N
    form1.SpeedButton2Click();                                     // reveals Panel2
    ASSERT_TRUE(f1("Panel2")->isVisible());

    f1<QPlainTextEdit>("Memo_Trtt")->setPlainText("ping");
    f1<QCheckBox>("CheckTrtt")->setChecked(true);  // the recording station
    auto* bevel = f1<QLabel>("PanelTrttTest");
    auto* autoSend = f1<QCheckBox>("Check_AutoTrtt");
    QTest::mouseClick(bevel, Qt::LeftButton);
    EXPECT_EQ(bevel->frameShadow(), QFrame::Sunken);
    EXPECT_TRUE(autoSend->isChecked());
    EXPECT_FALSE(autoSend->isEnabled());
    EXPECT_EQ(f1<QLineEdit>("Edit_TrttPerio")->text(), "2000");
    EXPECT_TRUE(timerOn(TimerId::TrttData));

    // Eight seconds of both terminal timers: sends every 2 s, each answered after a quiet spell.
    for (int tick = 0; tick < 800; ++tick) {
        form1.Timer_TrttDataTimer();
        if (tick % 5 == 4)
            form1.Timer_RecDataTimer();
        line->advanceMs(10);
    }
    auto edit = [&](const char* name) { return f1<QLineEdit>(name)->text(); };
    EXPECT_GE(edit("Edit1").toInt(), 2);          // judged sends
    EXPECT_EQ(edit("Edit2"), edit("Edit1"));      // every one after the first came back exact
    EXPECT_EQ(edit("Edit4"), "0");
    EXPECT_EQ(edit("Edit3"), "100.0000");

    QTest::mouseClick(bevel, Qt::LeftButton);
    EXPECT_EQ(bevel->frameShadow(), QFrame::Raised);
    EXPECT_FALSE(autoSend->isChecked());
    EXPECT_TRUE(autoSend->isEnabled());
    EXPECT_FALSE(timerOn(TimerId::TrttData));
    EXPECT_TRUE(dialogs.shown.empty());
}

// Answers the window's file dialogs with prepared paths and records what was asked.
struct ScriptedFiles : FileDialogs {
    QStringList answers;
    QStringList captions;
    QStringList places;  // the file offered to save to, or the folder a file to read is looked for in
    QString saveFileName(QWidget*, const QString& caption, const QString& suggested, const QString&) override
    {
        captions << caption;
        places << suggested;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    QString openFileName(QWidget*, const QString& caption, const QString& folder, const QString&) override
    {
        captions << caption;
        places << folder;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

TEST_F(MainWindowTest, CopyFromTheHexDisplayIsTheBytesHexWithoutWrapBreaks)
{
    radio.config().farMode = sim::FarMode::Echo;
    child<QAbstractButton>(app.serialForm(), "Button1")->click();  // COM1 9600 N
    ASSERT_TRUE(app.link().isOpen());
    Bytes sent;
    QString pairs;
    for (int i = 0; i < 300; ++i) {
        sent.push_back(static_cast<std::uint8_t>(i * 7));
        pairs += QString("%1 ").arg(i * 7 % 256, 2, 16, QChar('0'));
    }
    f1<QCheckBox>("Check_TrttHex")->setChecked(true);
    f1<QCheckBox>("Check_RecHex")->setChecked(true);
    f1<QPlainTextEdit>("Memo_Trtt")->setPlainText(pairs);
    child<QAbstractButton>(form1, "Button_ManulTrtt")->click();
    for (int i = 0; i < 40 && form1.statusPanelText(5) != "RX : 300"; ++i)
        receiveAfter(50);
    ASSERT_EQ(form1.statusPanelText(5), "RX : 300");

    auto* memo = f1<QPlainTextEdit>("Memo_Rec");
    EXPECT_GT(memo->document()->blockCount(), 5);  // the rows are blocks of their own on screen
    memo->selectAll();
    memo->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), BytesToHexText(sent.data(), sent.size()));

    // "Save received data..." writes the bytes themselves.
    ScriptedFiles files;
    QTemporaryDir dir;
    files.answers << dir.filePath("rx.bin");
    form1.setFileDialogs(files);
    f1<QAction>("SaveRec_M")->trigger();
    EXPECT_EQ(files.captions, QStringList{"Save received data"});
    QFile saved(dir.filePath("rx.bin"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray(reinterpret_cast<const char*>(sent.data()), 300));
    EXPECT_TRUE(dialogs.shown.empty());
}

// With "Time" checked, every echo the far station returns starts a line of Memo_Rec with the time it
// came; copying from the memo and saving what it shows give the bytes alone. The box comes back
// checked in the next run.
TEST_F(MainWindowTest, ReceiveTimesStartTheLinesButStayOutOfCopiesAndSaves)
{
    radio.config().farMode = sim::FarMode::Echo;
    child<QAbstractButton>(app.serialForm(), "Button1")->click();  // COM1 9600 N
    ASSERT_TRUE(app.link().isOpen());
    auto* box = f1<QCheckBox>("Check_RecTime");
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(box->text(), "Time");
    box->click();
    auto* memo = f1<QPlainTextEdit>("Memo_Rec");
    auto* hex = f1<QCheckBox>("Check_RecHex");
    const auto echo = [&](const QString& text, const QString& rx) {
        f1<QPlainTextEdit>("Memo_Trtt")->setPlainText(text);
        child<QAbstractButton>(form1, "Button_ManulTrtt")->click();
        for (int i = 0; i < 40 && form1.statusPanelText(5) != rx; ++i)
            receiveAfter(50);
        ASSERT_EQ(form1.statusPanelText(5), rx);
    };
    echo("ab", "RX : 2");
    echo("cd", "RX : 4");
    hex->setChecked(true);
    echo("ef", "RX : 6");
    const QString time = QStringLiteral("\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\]");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1ab\n%1cd\n%1 65 66 $").arg(time)).match(memo->toPlainText()).hasMatch())
        << memo->toPlainText().toStdString();

    memo->selectAll();
    memo->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "abcd65 66 ");
    ScriptedFiles files;
    QTemporaryDir dir;
    files.answers << dir.filePath("rx.bin");
    form1.setFileDialogs(files);
    f1<QAction>("SaveRec_M")->trigger();
    QFile saved(dir.filePath("rx.bin"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("abcdef"));
    EXPECT_TRUE(dialogs.shown.empty());

    App next{opener, dialogs, exits, settingsFile.settings};
    EXPECT_TRUE(child<QCheckBox>(next.form1(), "Check_RecTime")->isChecked());
}

// "Send file..." of the radio menu sends the file's bytes over the line as the port takes them, its
// progress where TX stands until the end.
TEST_F(MainWindowTest, SendFileFromTheRadioMenuGoesOutOverTheLine)
{
    auto* item = f1<QAction>("SendFile_M");
    const QList<QAction*> menu = f1<QMenu>("Seri_M")->actions();
    ASSERT_TRUE(menu.contains(item));
    EXPECT_EQ(menu.indexOf(item), menu.indexOf(f1<QAction>("SaveRec_M")) + 1);
    EXPECT_EQ(item->text(), "Send file...(&F)");

    child<QAbstractButton>(app.serialForm(), "Button1")->click();  // COM1 9600 N
    ASSERT_TRUE(app.link().isOpen());
    QByteArray content;
    for (int i = 0; i < 6000; ++i)
        content += static_cast<char>(i * 37 % 251);
    QTemporaryDir dir;
    QFile file(dir.filePath("data.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    ScriptedFiles files;
    files.answers << file.fileName();
    form1.setFileDialogs(files);
    item->trigger();
    EXPECT_EQ(files.captions, QStringList{"Send file"});
    EXPECT_EQ(form1.statusPanelText(4), "File: 4.0 / 5.9 KiB");  // the port's buffer took its fill
    EXPECT_EQ(f1<QAbstractButton>("Button_ManulTrtt")->text(), "Stop");
    for (int tick = 0; tick < 1000 && timerOn(TimerId::TrttQueue); ++tick) {
        line->advanceMs(10);
        form1.Timer_TrttQueueTimer();
    }
    Bytes sent;
    for (const auto& w : line->hostWrites())
        sent.insert(sent.end(), w.bytes.begin(), w.bytes.end());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(sent.data()), static_cast<qsizetype>(sent.size())), content);
    EXPECT_EQ(form1.statusPanelText(4), "TX : 6000");
    EXPECT_EQ(f1<QAbstractButton>("Button_ManulTrtt")->text(), "Manual Send");
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(MainWindowTest, EncodingAndLineEndingChosenInTheWindowComeBackInTheNextRun)
{
    auto* encoding = f1<QComboBox>("Combo_Encoding");
    EXPECT_EQ(encoding->currentText(), EncodingName(LocaleEncoding()));
    EXPECT_TRUE(f1<QAction>("LineEndNone_M")->isChecked());
    encoding->setCurrentIndex(encoding->findText("GB18030"));
    f1<QAction>("LineEndLF_M")->trigger();
    EXPECT_FALSE(f1<QAction>("LineEndNone_M")->isChecked());  // one line ending at a time

    child<QAbstractButton>(app.serialForm(), "Button1")->click();
    f1<QPlainTextEdit>("Memo_Trtt")->setPlainText(QStringLiteral("\u4E2D"));
    child<QAbstractButton>(form1, "Button_ManulTrtt")->click();
    EXPECT_EQ(line->hostWrites().back().bytes, (Bytes{0xD6, 0xD0, '\n'}));

    App next{opener, dialogs, exits, settingsFile.settings};
    EXPECT_EQ(child<QComboBox>(next.form1(), "Combo_Encoding")->currentText(), "GB18030");
    EXPECT_TRUE(child<QAction>(next.form1(), "LineEndLF_M")->isChecked());
}

// ---------------------------------------------------------------- parameter files

QByteArray fileContent(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void putFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// The parameter controls at one moment: the text EditID holds and what each list shows.
struct ParamControls {
    QString id, chnn, air, serBaud, parity;
    bool operator==(const ParamControls&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const ParamControls& c)
    {
        return os << '[' << c.id.toStdString() << ' ' << c.chnn.toStdString() << ' ' << c.air.toStdString() << ' '
                  << c.serBaud.toStdString() << ' ' << c.parity.toStdString() << ']';
    }
};

class ParamFileTest : public MainWindowTest {
protected:
    ScriptedFiles files;
    QTemporaryDir dir;

    void SetUp() override
    {
        MainWindowTest::SetUp();
        form1.setFileDialogs(files);
    }

    ParamControls controls()
    {
        return {f1<QLineEdit>("EditID")->text(), combo("ComboChnn")->currentText(), combo("ComboAirBaud")->currentText(),
                combo("ComboRadioSerBaud")->currentText(), combo("ComboRadioParity")->currentText()};
    }
    void save(const QString& path)
    {
        files.answers << path;
        f1<QAction>("SaveParams_M")->trigger();
    }
    void load(const QString& path)
    {
        files.answers << path;
        f1<QAction>("LoadParams_M")->trigger();
    }
    void writeRadio()
    {
        f1<QAction>("FileWrite")->trigger();
        runEngine();
        ASSERT_FALSE(dialogs.shown.empty());
        ASSERT_EQ(dialogs.last().text, "Write correct!");
        line->advanceMs(50);
    }
};

TEST_F(ParamFileTest, SavedParametersLoadBackIntoTheControlsAndBothRememberTheFolder)
{
    const QList<QAction*> menu = f1<QMenu>("FIle_M")->actions();
    const qsizetype write = menu.indexOf(f1<QAction>("FileWrite"));
    EXPECT_EQ(menu.indexOf(f1<QAction>("SaveParams_M")), write + 1);
    EXPECT_EQ(menu.indexOf(f1<QAction>("LoadParams_M")), write + 2);

    radio.config().id = {0x20, 0x00, 0x01};
    radio.config().channel = 6;
    radio.config().airRate = 2;
    radio.config().baudIdx = 2;
    radio.config().parityIdx = 2;
    readRadio();
    const ParamControls read = controls();
    EXPECT_EQ(read, (ParamControls{"200001", "NO.06", "4800", "4800", "E"}));

    const QString path = dir.filePath("radio A.json");
    save(path);
    EXPECT_EQ(files.captions, QStringList{"Save parameters"});
    EXPECT_EQ(files.places, QStringList{QDir(QDir::homePath()).filePath("radio-200001.json")});
    EXPECT_EQ(fileContent(path).toStdString(), R"({
    "format": "radiotool-parameters",
    "version": 1,
    "model": "ZEP3",
    "model_code": 3,
    "radio_version": 49,
    "channel": 6,
    "air_rate": 4800,
    "serial_rate": 4800,
    "parity": "even",
    "identity": "200001"
}
)");

    // Every control changed by hand; the file puts back what was saved.
    f1<QLineEdit>("EditID")->setText("111111");
    combo("ComboChnn")->setCurrentIndex(0);
    combo("ComboAirBaud")->setCurrentIndex(-1);
    combo("ComboRadioSerBaud")->setCurrentIndex(6);
    combo("ComboRadioParity")->setCurrentIndex(-1);
    load(path);
    EXPECT_EQ(files.captions.last(), "Load parameters");
    EXPECT_EQ(files.places.last(), dir.path());
    EXPECT_EQ(controls(), read);
    EXPECT_EQ(f1<QLineEdit>("EditModelVer")->text(), "ZEP3");
    EXPECT_EQ(dialogs.shown.size(), 1u);  // the read's message alone

    // The next run offers the folder of the last parameter file.
    App next{opener, dialogs, exits, settingsFile.settings};
    ScriptedFiles nextFiles;
    next.form1().setFileDialogs(nextFiles);
    child<QAction>(next.form1(), "SaveParams_M")->trigger();
    EXPECT_EQ(nextFiles.places, QStringList{QDir(dir.path()).filePath("radio.json")});
}

TEST_F(ParamFileTest, ARefusedFileChangesNothingAndSaysWhatIsWrongInTheWindowsLanguage)
{
    readRadio();
    const ParamControls before = controls();
    putFile(dir.filePath("bad.json"), R"({"format": "radiotool-parameters", "version": 1, "channel": 4, "parity": "mark"})");
    putFile(dir.filePath("other.json"), R"({"format": "squelch-table", "version": 1})");

    struct Case {
        QString path;
        QString text;
        QStringList detail;  // what the detail names
    };
    const auto shown = [&](const char* name) { return QDir::toNativeSeparators(dir.filePath(name)); };
    const Case cases[] = {
        {dir.filePath("bad.json"), "The parameters of " + shown("bad.json") + " were not loaded: nothing was changed.",
         {"\"parity\"", "\"mark\""}},
        {dir.filePath("other.json"),
         "The parameters of " + shown("other.json") + " were not loaded: nothing was changed.",
         {"\"format\"", "\"squelch-table\""}},
        {dir.filePath("missing.json"), shown("missing.json") + " cannot be read: nothing was changed.",
         {"does not exist"}},
        {dir.path(), QDir::toNativeSeparators(dir.path()) + " cannot be read: nothing was changed.",
         {"not a plain file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        load(c.path);
        ASSERT_EQ(dialogs.shown.size(), 2u);
        EXPECT_TRUE(dialogs.last().box);
        EXPECT_EQ(dialogs.last().caption, "Load parameters");
        EXPECT_EQ(dialogs.last().text, c.text);
        for (const QString& part : c.detail)
            EXPECT_TRUE(dialogs.last().detail.contains(part)) << dialogs.last().detail.toStdString();
        EXPECT_EQ(controls(), before);
        dialogs.shown.pop_back();
    }

    // In Chinese, the same refusal in Chinese; Write stays closed as nothing was loaded.
    App chinese{opener, dialogs, exits, settingsFile.settings};
    chinese.start();
    child<QRadioButton>(chinese.form2(), "Radio_Chinese")->setChecked(true);
    child<QAbstractButton>(chinese.form2(), "BitBtn1")->click();
    ScriptedFiles chineseFiles;
    chineseFiles.answers << dir.filePath("bad.json");
    chinese.form1().setFileDialogs(chineseFiles);
    child<QAction>(chinese.form1(), "LoadParams_M")->trigger();
    EXPECT_EQ(chineseFiles.captions, QStringList{"载入参数"});
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.last().caption, "载入参数");
    EXPECT_EQ(dialogs.last().text, "未载入 " + shown("bad.json") + " 中的参数,参数没有改变。");
    EXPECT_TRUE(dialogs.last().detail.contains("\"parity\": \"mark\" 不是串口检验")) << dialogs.last().detail.toStdString();
    EXPECT_EQ(child<QComboBox>(chinese.form1(), "ComboChnn")->currentIndex(), -1);
    EXPECT_FALSE(child<QAction>(chinese.form1(), "FileWrite")->isEnabled());
}

TEST_F(ParamFileTest, AChannelOnlyFileChangesOnlyTheChannel)
{
    radio.config().baudIdx = 3;
    radio.config().parityIdx = 1;
    readRadio();
    ParamControls expected = controls();
    expected.chnn = "NO.07";
    putFile(dir.filePath("ch7.json"), R"({"format": "radiotool-parameters", "version": 1, "channel": 7})");
    load(dir.filePath("ch7.json"));
    EXPECT_EQ(controls(), expected);
    EXPECT_EQ(dialogs.shown.size(), 1u);
    // The identity is still the one the read showed.
    EXPECT_TRUE(app.fields().IdUntouchedSinceShown());
}

TEST_F(ParamFileTest, LoadThenWriteSendsTheLoadedValuesToTheRadio)
{
    putFile(dir.filePath("fleet.json"), R"({"format": "radiotool-parameters", "version": 1, "channel": 5,
        "air_rate": 2400, "serial_rate": 2400, "parity": "odd", "identity": "654321"})");
    ASSERT_FALSE(f1<QAction>("FileWrite")->isEnabled());
    load(dir.filePath("fleet.json"));
    EXPECT_TRUE(line->hostWrites().empty());  // loading sends nothing
    EXPECT_EQ(controls(), (ParamControls{"654321", "NO.05", "2400", "2400", "O"}));
    EXPECT_TRUE(f1<QAction>("FileWrite")->isEnabled());
    EXPECT_TRUE(f1("Speed_W")->isEnabled());

    writeRadio();
    EXPECT_EQ(radio.config().id, (std::array<std::uint8_t, 3>{0x65, 0x43, 0x21}));
    EXPECT_EQ(radio.config().channel, 5);
    EXPECT_EQ(radio.config().airRate, 3);
    EXPECT_EQ(radio.config().baudIdx, 3);
    EXPECT_EQ(radio.config().parityIdx, 1);
}

TEST_F(ParamFileTest, ALoadedIdentityIsWrittenEvenWhereItIsTheOneTheReadShowed)
{
    readRadio();  // identity 123456
    putFile(dir.filePath("same.json"), R"({"format": "radiotool-parameters", "version": 1, "identity": "123456"})");
    load(dir.filePath("same.json"));
    // Another radio on the line: the file's identity goes to it without asking about the one read.
    radio.config().id = {0x99, 0x99, 0x99};
    writeRadio();
    EXPECT_EQ(radio.config().id, (std::array<std::uint8_t, 3>{0x12, 0x34, 0x56}));
    for (const auto& m : dialogs.shown)
        EXPECT_NE(m.buttons, MsgButtons::YesNo) << m.text.toStdString();
}

TEST_F(ParamFileTest, AnUntouchedIdentityThatIsNotSixDigitsStaysOutOfTheFileAndOnTheRadio)
{
    radio.config().id = {0x1A, 0x34, 0x56};
    readRadio();
    EXPECT_EQ(f1<QLineEdit>("EditID")->text(), "1A3456");
    save(dir.filePath("kept.json"));
    const QByteArray saved = fileContent(dir.filePath("kept.json"));
    EXPECT_FALSE(saved.contains("identity")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("\"channel\": 3")) << saved.toStdString();
    EXPECT_EQ(dialogs.shown.size(), 1u);

    combo("ComboChnn")->setCurrentIndex(7);
    load(dir.filePath("kept.json"));
    EXPECT_EQ(combo("ComboChnn")->currentText(), "NO.03");
    EXPECT_EQ(f1<QLineEdit>("EditID")->text(), "1A3456");
    radio.config().channel = 8;  // changed since the read
    writeRadio();
    EXPECT_EQ(radio.config().id, (std::array<std::uint8_t, 3>{0x1A, 0x34, 0x56}));
    EXPECT_EQ(radio.config().channel, 3);
}

TEST_F(ParamFileTest, NothingIsSavedOrLoadedThatCannotBe)
{
    // A typed identity that is not six digits: said before any file is asked for.
    f1<QLineEdit>("EditID")->setText("1234");
    save(dir.filePath("short.json"));
    EXPECT_TRUE(files.captions.isEmpty());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.last().text, "Please input a 6-digit ID");
    EXPECT_EQ(dialogs.last().caption, "Save parameters");
    EXPECT_FALSE(QFile::exists(dir.filePath("short.json")));
    files.answers.clear();

    // While the engine has the controls, neither command touches them.
    putFile(dir.filePath("ch7.json"), R"({"format": "radiotool-parameters", "version": 1, "channel": 7})");
    child<QAbstractButton>(form1, "Speed_R")->click();
    for (const char* item : {"LoadParams_M", "SaveParams_M"}) {
        files.answers = {dir.filePath("ch7.json")};
        f1<QAction>(item)->trigger();
        EXPECT_TRUE(files.captions.isEmpty()) << item;
        EXPECT_EQ(dialogs.last().text,
                  "The radio is being read or written: save or load the parameters once that has ended.");
    }
    runEngine();
    EXPECT_EQ(dialogs.last().text, "Read correct!");
    EXPECT_EQ(combo("ComboChnn")->currentText(), "NO.03");
}

// ---------------------------------------------------------------- service mode and the console

TEST_F(MainWindowTest, ServiceGestureRevealsTestMenuAndPanel2AndTheWindowGrows)
{
    auto* testMenu = f1<QAction>("Test_M");
    auto* panel2 = f1("Panel2");
    ASSERT_FALSE(testMenu->isVisible());
    const int height = form1.height();

    QTest::mouseClick(f1("Panel11"), Qt::LeftButton);
    form1.Timer1Timer();
    QTest::mouseClick(f1("Panel10"), Qt::LeftButton);
    EXPECT_TRUE(testMenu->isVisible());
    EXPECT_TRUE(panel2->isVisible());
    // The window fits its contents again: Panel2 (41 high, at 512) now ends the central area.
    EXPECT_EQ(form1.centralWidget()->height(), 553);
    EXPECT_EQ(form1.height(), form1.menuBar()->height() + 553);
    EXPECT_GT(form1.height(), height + 40);

    testMenu->trigger();
    EXPECT_TRUE(app.formTest().isVisible());
}

TEST_F(MainWindowTest, GestureDoesNothingOnceTimer1HasStopped)
{
    for (int tick = 1; tick <= 82; ++tick)
        form1.Timer1Timer();
    EXPECT_FALSE(timerOn(TimerId::Timer1));
    QTest::mouseClick(f1("Panel11"), Qt::LeftButton);
    QTest::mouseClick(f1("Panel10"), Qt::LeftButton);
    EXPECT_FALSE(f1<QAction>("Test_M")->isVisible());
    EXPECT_TRUE(f1("Panel2")->isHidden());
}

TEST_F(MainWindowTest, ConsoleReadOneShowsTheReplyInAlternatingColours)
{
    radio.config().baudIdx = 1;
    radio.config().parityIdx = 0;
    child<QAbstractButton>(form1, "Speed_O")->click();
    child<QAbstractButton>(app.serialForm(), "Button1")->click();  // COM1 9600 N
    form1.Test_MClick();
    TFormTest& console = app.formTest();
    ASSERT_TRUE(console.isVisible());

    child<QLineEdit>(console, "Edit2")->setText("05");
    auto* shown = child<QLineEdit>(console, "EditDis");
    const QColor colours[] = {QColor(255, 0, 0), QApplication::palette().color(QPalette::Link)};
    for (const QColor& colour : colours) {
        child<QAbstractButton>(console, "Button3")->click();
        EXPECT_EQ(radio.frames().back(), (Bytes{0x55, 0xAA, 0x03, 0x99, 0x05, 0x00, 0xA1}));
        EXPECT_EQ(shown->text(), "55 AA 03 99 A5 01 41 ");
        EXPECT_EQ(shown->palette().color(QPalette::Text), colour);
    }
    EXPECT_EQ(busyWhileWaiting, (std::vector<bool>{true, true}));
    EXPECT_FALSE(waitCursorShown());
    EXPECT_TRUE(dialogs.shown.empty());

    // The dump fills Memo1 with registers 0 to 32 (A0 to C0 in the simulated radio).
    child<QAbstractButton>(console, "Button2")->click();
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.last().text, "Read End");
    QString dump;
    for (int r = 0; r <= 32; ++r)
        dump += QString("%1 ").arg(0xA0 + r, 2, 16).toUpper();
    EXPECT_EQ(child<QPlainTextEdit>(console, "Memo1")->toPlainText(), dump);
    EXPECT_FALSE(waitCursorShown());
}

} // namespace
} // namespace rt
