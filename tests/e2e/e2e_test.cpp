// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program on the real event loop and the real POSIX serial backend, talking to
// radiotool-sim on a pseudo-terminal that a temporary /dev holds as ttyUSB0 (so it is COM1).
#include "app/app.h"
#include "app/language/form2.h"
#include "core/process_exit.h"
#include "mainwindow/form1.h"
#include "radio/engine.h"
#include "serial/posix_port.h"
#include "serial/serial_form.h"
#include "support/other_program.h"
#include "support/pty_pair.h"
#include "support/qstring_print.h"
#include "support/recording_dialogs.h"
#include "support/temp_settings.h"
#include "support/window_helpers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QAction>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>
#include <thread>
#include <chrono>
#include <atomic>
#include <csignal>
#include <memory>
#include <stdexcept>
#include <sys/prctl.h>

#ifndef RADIOTOOL_SIM_PATH
#error "RADIOTOOL_SIM_PATH must name the radiotool-sim executable"
#endif

namespace rt {
namespace {

using test::child;
using test::RecordingExit;

// Generous for a loaded machine: the slowest search here needs about 6 s of 10 ms ticks.
constexpr int OperationLimitMs = 25000;

class EndToEnd : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QProcess sim;
    test::PtyPair far;
    std::unique_ptr<PosixPortOpener> opener;
    test::RecordingDialogs dialogs;
    RecordingExit exits;
    test::TempSettings settingsFile;
    std::unique_ptr<App> app;

    void TearDown() override
    {
        app.reset();  // closes the port first
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            if (!sim.waitForFinished(5000)) {
                sim.kill();
                sim.waitForFinished(5000);
            }
        }
    }

    // Starts the simulated radio with `args`, waits for its device, and builds the program on a /dev
    // that holds that device as `name` (and whatever the test has put there before).
    void startRadio(const QStringList& args, const QString& name = QStringLiteral("ttyUSB0"))
    {
        launchRadio(args, name);
        if (::testing::Test::HasFatalFailure())
            return;
        startProgram();
    }

    // The simulated radio alone, its device linked as `name` in the test's /dev.
    void launchRadio(const QStringList& args, const QString& name = QStringLiteral("ttyUSB0"))
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("dev"));
        ASSERT_TRUE(QDir(dir.path()).mkpath("sys"));
        ASSERT_TRUE(QDir(dir.path()).mkpath("lock"));
        const QString link = dir.filePath("dev/" + name);
        sim.setProgram(QStringLiteral(RADIOTOOL_SIM_PATH));
        sim.setArguments(args + QStringList{"--link", link});
        sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The radio goes when the test process goes, whatever way it ends.
        sim.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        sim.start();
        ASSERT_TRUE(sim.waitForStarted(5000)) << sim.errorString().toStdString();
        // Its first line is the device; the link stands by then.
        QDeadlineTimer deadline(10000);
        while (!sim.canReadLine() && !deadline.hasExpired())
            sim.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        ASSERT_TRUE(sim.canReadLine()) << "radiotool-sim printed no device";
        const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
        ASSERT_EQ(QFileInfo(link).symLinkTarget(), device);
    }

    void stopRadio()
    {
        sim.terminate();
        ASSERT_TRUE(sim.waitForFinished(5000));
    }

    // A far station of the test's own on a pseudo-terminal as COM1, instead of the simulated radio.
    void startFarStation()
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(far.ok()) << far.error().toStdString();
        ASSERT_TRUE(QDir(dir.path()).mkpath("dev"));
        ASSERT_TRUE(QDir(dir.path()).mkpath("sys"));
        ASSERT_TRUE(QDir(dir.path()).mkpath("lock"));
        ASSERT_TRUE(far.linkAs(dir.filePath("dev/ttyUSB0")));
        startProgram();
    }

    // The program on the test's /dev, in English.
    void startProgram()
    {
        opener = std::make_unique<PosixPortOpener>(dir.filePath("dev"), dir.filePath("sys"), dir.filePath("lock"));
        app = std::make_unique<App>(*opener, dialogs, exits, settingsFile.settings);
        app->start();
        child<QRadioButton>(app->form2(), "Radio_English")->setChecked(true);
        child<QAbstractButton>(app->form2(), "BitBtn1")->click();
        ASSERT_TRUE(app->form1().isVisible());
    }

    TForm1& form1() { return app->form1(); }
    QComboBox* combo(const char* name) { return child<QComboBox>(form1(), name); }
    QLineEdit* editId() { return child<QLineEdit>(form1(), "EditID"); }

    // Runs a toolbar command and the event loop until the engine has ended with its message.
    QString run(const char* button)
    {
        const std::size_t before = dialogs.shown.size();
        child<QAbstractButton>(form1(), button)->click();
        const bool ended = QTest::qWaitFor(
            [&] { return !app->engine().running() && dialogs.shown.size() > before; }, OperationLimitMs);
        if (!ended) {
            QString seen;
            for (const auto& d : dialogs.shown)
                seen += QStringLiteral(" [") + d.text + QStringLiteral("|") + d.detail + QStringLiteral("]");
            return QStringLiteral("<no end within %1 ms; running %2; messages%3>")
                .arg(OperationLimitMs)
                .arg(app->engine().running())
                .arg(seen);
        }
        return dialogs.last().text;
    }

    void expectShown(const char* id, const char* channel, const char* rate, const char* parity)
    {
        EXPECT_EQ(editId()->text(), id);
        EXPECT_EQ(combo("ComboChnn")->currentText(), channel);
        EXPECT_EQ(combo("ComboRadioSerBaud")->currentText(), rate);
        EXPECT_EQ(combo("ComboRadioParity")->currentText(), parity);
    }
};

// Answers the window's file dialogs with prepared paths.
struct ScriptedFiles : FileDialogs {
    QStringList answers;
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override
    {
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override
    {
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

TEST_F(EndToEnd, ReadChangeWriteAndReadBack)
{
    startRadio({"--baud", "9600", "--parity", "N", "--id", "123456", "--channel", "3"});
    ASSERT_EQ(run("Speed_R"), "Read correct!");
    expectShown("123456", "NO.03", "9600", "N");
    EXPECT_EQ(form1().statusPanelText(1), "COM1");

    editId()->setText("654321");
    combo("ComboChnn")->setCurrentIndex(4);          // NO.05
    combo("ComboRadioSerBaud")->setCurrentIndex(2);  // 4800
    combo("ComboRadioParity")->setCurrentIndex(2);   // E
    ASSERT_EQ(run("Speed_W"), "Write correct!");
    // The port follows the radio to its new line.
    EXPECT_EQ(app->link().BaudIdx, 2);
    EXPECT_EQ(app->link().ParityIdx, 2);

    editId()->setText("");
    combo("ComboChnn")->setCurrentIndex(-1);
    combo("ComboRadioSerBaud")->setCurrentIndex(-1);
    combo("ComboRadioParity")->setCurrentIndex(-1);
    ASSERT_EQ(run("Speed_R"), "Read correct!");
    expectShown("654321", "NO.05", "4800", "E");
}

TEST_F(EndToEnd, FindsARadioWaitingAtALaterSearchCandidate)
{
    // 2400 odd is the eighth candidate from 9600 without parity.
    startRadio({"--baud", "2400", "--parity", "O", "--id", "024680", "--channel", "8"});
    ASSERT_EQ(run("Speed_R"), "Read correct!");
    expectShown("024680", "NO.08", "2400", "O");
    EXPECT_EQ(form1().statusPanelText(2), "2400-O-1");
}

// The adapter is known again by its name in /dev/serial/by-id, and its radio found where it answered
// last, in the next run of the program.
TEST_F(EndToEnd, TheNextRunFindsTheRadioAtTheFirstTryWhereItAnsweredLast)
{
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("dev/serial/by-id"));
    ASSERT_TRUE(QFile::link("../../ttyUSB0", dir.filePath("dev/serial/by-id/usb-Test_Adapter_X1-if00-port0")));
    // 1200 even: the twelfth candidate.
    startRadio({"--baud", "1200", "--parity", "E"});
    auto connectTries = [&] {
        // The bar's furthest position while the search runs: the tries that failed.
        auto* bar = child<QProgressBar>(app->formProgress(), "ProgressBar1");
        auto furthest = std::make_shared<int>(0);
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [this, furthest](int v) {
            if (app->formProgress().windowTitle() == QLatin1String("Connect"))
                *furthest = std::max(*furthest, v);
        });
        EXPECT_EQ(run("Speed_R"), "Read correct!");
        return *furthest;
    };
    EXPECT_EQ(connectTries(), 11);
    EXPECT_EQ(settingsFile.settings.text("foundAt/by-id%3Ausb-Test_Adapter_X1-if00-port0"), "1200 E");

    // The next run opens the port at 9600 without parity again.
    app.reset();
    startProgram();
    EXPECT_EQ(connectTries(), 0);
    expectShown("123456", "NO.03", "1200", "E");
}

// "Reconnect": the adapter unplugged (the radio's device goes, its link with it) and plugged in again
// (a new device behind the same /dev/serial/by-id name) is opened again at the same line.
TEST_F(EndToEnd, ReconnectOpensTheSameAdapterAgainWhenItComesBack)
{
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("dev/serial/by-id"));
    ASSERT_TRUE(QFile::link("../../ttyUSB0", dir.filePath("dev/serial/by-id/usb-Test_Adapter_X1-if00-port0")));
    const QStringList radio{"--baud", "4800", "--parity", "E", "--far", "echo"};
    startRadio(radio);
    child<QAction>(form1(), "Reconnect_M")->trigger();
    ASSERT_TRUE(child<QAction>(form1(), "Reconnect_M")->isChecked());
    app->serialForm().selectBaudField(2);
    app->serialForm().selectParityField(2);
    child<QAbstractButton>(app->serialForm(), "Button1")->click();
    ASSERT_TRUE(app->link().isOpen());
    ScriptedFiles files;
    const QString logPath = dir.filePath("session.log");
    files.answers << logPath;
    form1().setFileDialogs(files);
    child<QAction>(form1(), "LogStart_M")->trigger();
    auto* memo = child<QPlainTextEdit>(form1(), "Memo_Rec");
    child<QPlainTextEdit>(form1(), "Memo_Trtt")->setPlainText("one ");
    child<QAbstractButton>(form1(), "Button_ManulTrtt")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo->toPlainText() == "one "; }, OperationLimitMs));

    stopRadio();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.shown.empty(); }, OperationLimitMs));
    EXPECT_EQ(dialogs.last().text, "Port disconnected");
    EXPECT_FALSE(app->link().isOpen());

    launchRadio(radio);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->link().isOpen(); }, OperationLimitMs));
    EXPECT_EQ(form1().statusPanelText(3), "Reconnected");
    EXPECT_EQ(form1().statusPanelText(2), "4800-E-1");
    EXPECT_EQ(dialogs.shown.size(), 1u);

    // Data flows again, and the counters went on from where they were.
    child<QPlainTextEdit>(form1(), "Memo_Trtt")->setPlainText("again");
    child<QAbstractButton>(form1(), "Button_ManulTrtt")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo->toPlainText() == "one again"; }, OperationLimitMs))
        << memo->toPlainText().toStdString();
    EXPECT_EQ(form1().statusPanelText(4), "TX : 9");
    EXPECT_EQ(form1().statusPanelText(5), "RX : 9");
    // The session log went on across the loss, and says where the port went and came back.
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(" PORT lost | COM1 (ttyUSB0) | 4800-E-1\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(" PORT back | COM1 (ttyUSB0) | 4800-E-1\n")) << text.toStdString();
    EXPECT_LT(text.indexOf(" PORT lost "), text.indexOf(" PORT back "));
}

// A Read or a Write never reconnects by itself: the device gone under it ends it, and nothing waits.
TEST_F(EndToEnd, ALossDuringAReadEndsItWithoutWaitingToReconnect)
{
    startRadio({"--baud", "9600", "--parity", "N", "--fault", "unplug@3"});
    child<QAction>(form1(), "Reconnect_M")->trigger();
    EXPECT_EQ(run("Speed_R"), "Read error!");
    EXPECT_FALSE(app->link().isOpen());
    EXPECT_FALSE(app->reconnect().waiting());
}

TEST_F(EndToEnd, RadioOffTheListsIsKeptAndAFailedWriteSaysWhatLanded)
{
    // Frames 1 to 5 are the read (probe and four queries), 6 the write's probe, 7 the air rate,
    // 8 the identity: its acknowledgement comes back broken.
    startRadio({"--baud", "9600", "--parity", "E", "--id", "1A3456", "--channel", "200", "--air", "7", "--fault",
                "badchecksum@8"});
    ASSERT_EQ(run("Speed_R"), "Read correct!");
    expectShown("1A3456", "NO.200", "9600", "E");
    editId()->setText("654321");
    combo("ComboChnn")->setCurrentIndex(4);
    ASSERT_EQ(run("Speed_W"), "Write error!");
    EXPECT_EQ(dialogs.last().detail, "air rate written; identity not confirmed; channel, serial settings not written");

    ASSERT_EQ(run("Speed_R"), "Read correct!");
    expectShown("654321", "NO.200", "9600", "E");  // the identity landed; the channel stayed
    // Written back untouched: exactly what was read goes out, and is read back.
    ASSERT_EQ(run("Speed_W"), "Write correct!");
    EXPECT_EQ(app->engine().lastWrite().airRate, 7);
    EXPECT_EQ(app->engine().lastWrite().channel, 200);
    EXPECT_EQ(app->engine().lastWrite().serialCode, 0x31);
}

// COM1 is held by a program that takes no lock (a cat on the line): Read passes over it at once and
// finds the radio on COM2, instead of sharing COM1's bytes with the cat.
TEST_F(EndToEnd, ReadPassesOverAPortAnotherProgramHolds)
{
    test::PtyPair held;
    ASSERT_TRUE(held.ok());
    ASSERT_TRUE(QDir(dir.path()).mkpath("dev"));
    ASSERT_TRUE(held.linkAs(dir.filePath("dev/ttyUSB0")));
    test::OtherProgram cat({"cat"}, held.slavePath());
    ASSERT_TRUE(cat.ok());
    startRadio({"--baud", "9600", "--parity", "N", "--id", "135790"}, QStringLiteral("ttyUSB1"));
    ASSERT_EQ(run("Speed_R"), "Read correct!");
    EXPECT_EQ(editId()->text(), "135790");
    EXPECT_EQ(form1().statusPanelText(1), "COM2");
    EXPECT_EQ(app->link().ComNo, 2);
}

TEST_F(EndToEnd, TerminalTextComesBackFromAnEchoingFarStationAndIsCounted)
{
    startRadio({"--baud", "9600", "--parity", "N", "--far", "echo"});
    // The port dialog's defaults: COM1, 9600, no parity.
    child<QAbstractButton>(app->serialForm(), "Button1")->click();
    ASSERT_TRUE(app->link().isOpen());
    EXPECT_EQ(form1().statusPanelText(2), "9600-N-1");

    const QString text = QStringLiteral("Hello 电台 0123456789");
    const int bytes = static_cast<int>(text.toUtf8().size());
    child<QPlainTextEdit>(form1(), "Memo_Trtt")->setPlainText(text);
    child<QAbstractButton>(form1(), "Button_ManulTrtt")->click();
    EXPECT_EQ(form1().statusPanelText(4), QStringLiteral("TX : %1").arg(bytes));

    auto* memo = child<QPlainTextEdit>(form1(), "Memo_Rec");
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo->toPlainText() == text; }, OperationLimitMs))
        << memo->toPlainText().toStdString();
    EXPECT_EQ(form1().statusPanelText(5), QStringLiteral("RX : %1").arg(bytes));
    EXPECT_TRUE(dialogs.shown.empty());
}

// The link monitor over a real pseudo-terminal: the error-rate test against a far station that echoes,
// two bytes in a hundred altered on the way back; the monitor's own timer samples on the wall clock.
TEST_F(EndToEnd, LinkMonitorShowsTheErrorRateTestsExchangesAndRoundTrips)
{
    startRadio({"--baud", "9600", "--parity", "N", "--far", "echo", "--corrupt", "0.02"});
    child<QAbstractButton>(app->serialForm(), "Button1")->click();
    ASSERT_TRUE(app->link().isOpen());
    child<QAction>(form1(), "LinkMonitor_M")->trigger();
    child<QPlainTextEdit>(form1(), "Memo_Trtt")->setPlainText(QStringLiteral("Hello 0123456789 radio link"));
    child<QCheckBox>(form1(), "CheckTrtt")->setChecked(true);
    emit form1().PanelTrttTestClick();
    ASSERT_TRUE(app->terminal().TrttTestOn);

    const auto roundTrips = [&] {
        std::vector<std::int64_t> ms;
        for (const MonitorSample& s : app->linkMonitor().samples())
            if (s.roundTripMs)
                ms.push_back(*s.roundTripMs);
        return ms;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return roundTrips().size() >= 4; }, 20'000))
        << app->linkMonitor().samples().size() << " samples";
    // 27 bytes at 9600 bit/s each way and the poll's 50 ms: some tens of milliseconds, not seconds.
    for (const std::int64_t ms : roundTrips()) {
        EXPECT_GE(ms, 28);
        EXPECT_LT(ms, 1000);
    }
    const MonitorSample& last = app->linkMonitor().samples().back();
    EXPECT_TRUE(last.open);
    ASSERT_TRUE(last.runningRate.has_value());
    EXPECT_EQ(*last.runningRate, 100.0 * last.testEchoed / last.testSent);
    EXPECT_GT(last.testSent, 3);
    EXPECT_GT(last.rxBytes + last.txBytes, 0);
    emit form1().PanelTrttTestClick();
}

std::vector<std::uint8_t> bytes(const char* s, std::size_t n) { return {s, s + n}; }

// A station that speaks GBK, as the Chinese systems these radios work with do: its text arrives split
// at any byte, with zero bytes in it, and what this program sends must reach it as GBK.
TEST_F(EndToEnd, GbkFarStationOnAPseudoTerminal)
{
    startFarStation();
    auto* encoding = child<QComboBox>(form1(), "Combo_Encoding");
    encoding->setCurrentIndex(encoding->findText("GB18030"));
    child<QAbstractButton>(app->serialForm(), "Button1")->click();  // COM1
    ASSERT_TRUE(app->link().isOpen());
    auto* memo = child<QPlainTextEdit>(form1(), "Memo_Rec");
    auto shows = [&](const QString& text) {
        return QTest::qWaitFor([&] { return form1().recText() == text; }, OperationLimitMs);
    };

    // 中 split after its first byte: the next poll completes it.
    ASSERT_TRUE(far.send(bytes("\xD6", 1)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form1().statusPanelText(5) == "RX : 1"; }, OperationLimitMs));
    EXPECT_EQ(form1().recText(), "");
    ASSERT_TRUE(far.send(bytes("\xD0\xCE\xC4\r\n", 5)));
    ASSERT_TRUE(shows(QStringLiteral("\u4E2D\u6587\n"))) << memo->toPlainText().toStdString();
    // Nothing after a zero byte is hidden.
    ASSERT_TRUE(far.send(bytes("A\0B", 3)));
    ASSERT_TRUE(shows(QStringLiteral("\u4E2D\u6587\nA\u2400B"))) << memo->toPlainText().toStdString();
    // A character whose second byte never comes is shown broken once the line is quiet.
    ASSERT_TRUE(far.send(bytes("!\xD6", 2)));
    ASSERT_TRUE(shows(QStringLiteral("\u4E2D\u6587\nA\u2400B!\uFFFD"))) << memo->toPlainText().toStdString();
    EXPECT_EQ(form1().statusPanelText(5), "RX : 11");

    // Our Chinese reaches it as GBK, with the line ending chosen.
    child<QAction>(form1(), "LineEndCRLF_M")->trigger();
    child<QPlainTextEdit>(form1(), "Memo_Trtt")->setPlainText(QStringLiteral("\u4E2D\u6587"));
    child<QAbstractButton>(form1(), "Button_ManulTrtt")->click();
    EXPECT_EQ(far.receive(6), bytes("\xD6\xD0\xCE\xC4\r\n", 6));
    EXPECT_EQ(form1().statusPanelText(4), "TX : 6");
    EXPECT_TRUE(dialogs.shown.empty());
}

// The session log through the window's menu, then the device is pulled out: every chunk before the
// unplug is in the file, with the program still running.
TEST_F(EndToEnd, SessionLogHoldsEveryChunkAfterAnUnplug)
{
    startFarStation();
    ScriptedFiles files;
    const QString path = dir.filePath("session.log");
    files.answers << path;
    form1().setFileDialogs(files);
    child<QAbstractButton>(app->serialForm(), "Button1")->click();
    ASSERT_TRUE(app->link().isOpen());
    child<QAction>(form1(), "LogStart_M")->trigger();
    EXPECT_FALSE(child<QAction>(form1(), "LogStart_M")->isEnabled());
    EXPECT_TRUE(child<QAction>(form1(), "LogStop_M")->isEnabled());

    ASSERT_TRUE(far.send(bytes("ping\0", 5)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form1().statusPanelText(5) == "RX : 5"; }, OperationLimitMs));
    child<QPlainTextEdit>(form1(), "Memo_Trtt")->setPlainText("pong");
    child<QAbstractButton>(form1(), "Button_ManulTrtt")->click();
    EXPECT_EQ(far.receive(4), bytes("pong", 4));

    far.closeMaster();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.shown.empty(); }, OperationLimitMs));
    EXPECT_EQ(dialogs.last().text, "Port disconnected");
    EXPECT_FALSE(app->link().isOpen());

    QFile log(path);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("# radiotool session log, started "));
    EXPECT_TRUE(lines[1].endsWith(" RX 5 | 70 69 6E 67 00 | ping\\x00")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(" TX 4 | 70 6F 6E 67 | pong")) << lines[2].toStdString();
    // The unplug itself, with the device that went away.
    EXPECT_TRUE(lines[3].contains(" PORT lost | COM1 (")) << lines[3].toStdString();
}

// The far end of the line reads slowly in a thread of its own, as a slow line would take the bytes:
// `chunk` bytes every `pauseMs`.
class SlowReader {
public:
    SlowReader(int fd, std::size_t chunk, int pauseMs)
        : thread_([this, fd, chunk, pauseMs] {
              std::vector<std::uint8_t> buffer(chunk);
              while (!stop_) {
                  const ssize_t n = ::read(fd, buffer.data(), buffer.size());
                  if (n > 0)
                      total_ += static_cast<std::size_t>(n);
                  std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
              }
          })
    {
    }
    ~SlowReader()
    {
        stop_ = true;
        thread_.join();
    }
    std::size_t total() const { return total_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> total_{0};
    std::thread thread_;
};

// A long send to a far end that reads slowly goes out from a queue while the window keeps handling
// events: the manual-send button is a stop meanwhile, and the stop or Close Port ends the send with
// one message naming the bytes not sent; the far end gets exactly what TX counted.
TEST_F(EndToEnd, LongSendToASlowFarEndLeavesTheWindowWorkingAndCanBeStopped)
{
    startFarStation();
    constexpr int Total = 64 * 1024;
    QString text;
    for (int i = 0; i < Total; ++i)
        text += QLatin1Char(static_cast<char>('A' + i % 26));
    auto* button = child<QAbstractButton>(form1(), "Button_ManulTrtt");
    for (const char* how : {"Button_ManulTrtt", "Speed_C"}) {
        SCOPED_TRACE(how);
        child<QAbstractButton>(app->serialForm(), "Button1")->click();  // COM1
        ASSERT_TRUE(app->link().isOpen());
        child<QPushButton>(form1(), "Button3")->click();  // counters from 0
        dialogs.shown.clear();
        {
            SlowReader reader(far.master(), 256, 10);
            child<QPlainTextEdit>(form1(), "Memo_Trtt")->setPlainText(text);
            button->click();
            // The click came back with most of the send still waiting.
            EXPECT_EQ(button->text(), "Stop");
            EXPECT_LT(app->terminal().TxTotal, Total);
            // The bytes reach the far end only while the event loop runs the queue.
            ASSERT_TRUE(QTest::qWaitFor([&] { return reader.total() >= 8192; }, OperationLimitMs));
            child<QAbstractButton>(form1(), how)->click();
            ASSERT_EQ(dialogs.shown.size(), 1u);
            EXPECT_EQ(button->text(), "Manual Send");
            const std::int64_t counted = app->terminal().TxTotal;
            EXPECT_EQ(dialogs.last().text, QStringLiteral("%1 bytes were not sent.").arg(Total - counted));
            EXPECT_EQ(form1().statusPanelText(4), QStringLiteral("TX : %1").arg(counted));
            // What the port took goes out; nothing more.
            std::size_t seen = 0;
            do {
                seen = reader.total();
                QTest::qWait(100);
            } while (reader.total() != seen);
            EXPECT_EQ(seen, static_cast<std::size_t>(counted));
        }
        EXPECT_EQ(app->link().isOpen(), std::string(how) != "Speed_C");
    }
}

} // namespace
} // namespace rt
