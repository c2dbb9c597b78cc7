// SPDX-License-Identifier: GPL-3.0-or-later
// radiotool-cli.exe as a user runs it on Windows, under Wine: against the simulated radio of this
// machine behind a COM port that the station maps to its pseudo-terminal.
#include "cli/target.h"
#include "serial/win_port.h"
#include "support/own_console.h"
#include "support/qstring_print.h"
#include "support/wine_station.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef RADIOTOOL_CLI_FROM_TEST
#error "RADIOTOOL_CLI_FROM_TEST must lead from the test's folder to radiotool-cli.exe"
#endif

namespace rt::cli {
namespace {

// Ports of this test alone: the Win32 backend's test runs beside it on COM1 ... COM4.
constexpr int RadioCom = 5;
// Port on which the station plugs a line with no radio behind it, so a search there never finds
// one; the Ctrl+C test expects "on COM6" in its message.
constexpr int SilentCom = 6;
// A port numbered above nine, which the read cases reach both by its plain name and by the
// lowercase spelling "com12".
constexpr int PastNineCom = 12;

// What RunCli and Finish hand back: exit code and both output streams, with line ends already
// turned from CR LF into LF.
struct Outcome {
    int status = -1;  // -1: did not end by itself
    QString out;
    QString err;
};

// The program in the locale `lang` (LANG alone decides).
void Prepare(QProcess& p, const QStringList& args, const QString& lang)
{
    // LC_ALL and LC_MESSAGES take precedence over LANG in the usual locale lookup, so both are
    // removed and the `lang` argument alone picks the program's language.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    env.insert(QStringLiteral("LANG"), lang);
    p.setProcessEnvironment(env);
    // The macro is a relative path joined to the test's own folder by literal concatenation;
    // cleanPath folds any ".." it contains.
    p.setProgram(QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" RADIOTOOL_CLI_FROM_TEST)));
    p.setArguments(args);
    // On the test's console, where its Ctrl+C reaches the program.
    p.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* a) { a->flags &= ~CREATE_NO_WINDOW; });
}

// Reads both streams only after the process has ended or the wait has run out, so a run that hangs
// still yields what it printed.
Outcome Finish(QProcess& p)
{
    Outcome o;
    // waitForFinished returns false for a process that is not running, so the state is checked
    // first; a crash or a run past 90 s leaves status at -1.
    if ((p.state() == QProcess::NotRunning || p.waitForFinished(90000)) && p.exitStatus() == QProcess::NormalExit)
        o.status = p.exitCode();
    // Lines end as Windows ends them in text mode, with CR LF.
    o.out = QString::fromUtf8(p.readAllStandardOutput().replace("\r\n", "\n"));
    // CR LF is replaced in the raw bytes before decoding, so every comparison in the tests can use
    // "\n".
    o.err = QString::fromUtf8(p.readAllStandardError().replace("\r\n", "\n"));
    return o;
}

// Starts the program and blocks until Finish returns; with the default "C" locale the messages
// come out in English.
Outcome RunCli(const QStringList& args, const QString& lang = QStringLiteral("C"))
{
    QProcess p;
    Prepare(p, args, lang);
    p.start();
    return Finish(p);
}

// A parse failure is only an EXPECT, and it prints both streams; the null document it then returns
// makes the caller's later comparisons fail as well.
QJsonDocument JsonOf(const Outcome& o)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(o.out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << o.out.toStdString() << o.err.toStdString();
    return doc;
}

// For example, ComName(5) gives "COM5", the name Windows uses for the port.
QString ComName(int n) { return QStringLiteral("COM%1").arg(n); }

// Each test gets a fresh Station; SetUp stops the test at once if the station reports any error
// text.
class CliWinTest : public ::testing::Test {
protected:
    test::Station station;

    void SetUp() override { ASSERT_EQ(station.error(), ""); }
};

// ---- in process

TEST(TargetOf, TakesTheSystemsComNamesAndNothingElseAsAComPort)
{
    // Each spelling is paired with the number TargetOf must find. `given` must always keep the
    // text exactly as typed. For example, "\\\\.\\COM12" in source is \\.\COM12 and gives 12, and
    // "com255" gives 255, while COM0, COM256, a leading zero, a space or a trailing colon give 0.
    const struct {
        const char* port;
        int comNo;  // 0: no COM port
    } cases[] = {
        {"COM1", 1},     {"com255", 255}, {"\\\\.\\COM12", 12}, {"COM256", 0}, {"COM0", 0},
        {"COM01", 0},    {"COM 3", 0},    {"COM3:", 0},         {"COM", 0},    {"/dev/ttyS0", 0},
    };
    for (const auto& c : cases) {
        const PortTarget t = TargetOf(QString::fromLatin1(c.port));
        EXPECT_EQ(t.comNo, c.comNo) << c.port;
        EXPECT_EQ(t.given, QString::fromLatin1(c.port));
    }
}

// ---- the radio

struct ReadCase {
    const char* name;
    int com;
    const char* port;  // as the user writes it
    const char* sim;
    // Compared after "port" and "device" have been taken out of the reply, because those two
    // depend on the case's port rather than on the radio.
    QJsonObject expected;  // every field but port and device
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadJson : public CliWinTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadJson, FindsTheRadioOnTheComPortAndGivesItsValues)
{
    const ReadCase& c = GetParam();
    // Starts the simulated radio behind COMn with the settings in `sim`, before the program opens
    // the port.
    station.radio(c.com, c.sim);
    const Outcome o = RunCli({"read", "--port", c.port, "--json"});
    ASSERT_EQ(o.status, 0) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains("Read correct!")) << o.err.toStdString();
    // The port as Windows names it, whichever name the link counts it under.
    EXPECT_TRUE(o.err.contains(ComName(c.com) + ": Read 3/4 at ")) << o.err.toStdString();
    QJsonObject got = JsonOf(o).object();
    // take() removes the field as it reads it, so the rest of the object can be compared whole
    // with `expected`.
    EXPECT_EQ(got.take("port").toString(), QString::fromLatin1(c.port));
    // The device must be the one winPortDevice reports for the COM name, not a name the test
    // builds itself.
    EXPECT_EQ(got.take("device").toString(), winPortDevice(ComName(c.com)));
    EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, ReadJson,
    ::testing::Values(
        // The fifth candidate of the search from 9600 without parity.
        ReadCase{"AtALaterCandidate", RadioCom, "COM5", "--baud 4800 --parity O --id 024680 --channel 8 --air 2",
                 {{"found_at", QJsonObject{{"serial_rate", 4800}, {"parity", "odd"}}},
                  {"model", "ZEP3"},
                  {"model_code", 3},
                  {"version", 0x31},
                  {"identity", "024680"},
                  {"channel", 8},
                  {"air_rate", 4800},
                  {"serial_rate", 4800},
                  {"parity", "odd"}}},
        // Past COM9, written as Windows takes it too.
        ReadCase{"PastTheDialogsNine", PastNineCom, "com12", "--baud 9600 --parity N --id 112233 --channel 200 --air 0",
                 {{"found_at", QJsonObject{{"serial_rate", 9600}, {"parity", "none"}}},
                  {"model", "ZEP3"},
                  {"model_code", 3},
                  {"version", 0x31},
                  {"identity", "112233"},
                  {"channel", 200},
                  {"air_rate", 19200},
                  {"serial_rate", 9600},
                  {"parity", "none"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads the full record first, so the check covers the whole record and not only the channel:
// after the write every field must be as before except the channel.
TEST_F(CliWinTest, WriteChangesTheValueNamedAndReadsItBack)
{
    station.radio(RadioCom, "--baud 9600 --parity N --id 135790 --channel 3 --air 0");
    const QStringList port{"--port", ComName(RadioCom), "--json"};
    const Outcome before = RunCli(QStringList{"read"} + port);
    ASSERT_EQ(before.status, 0) << before.err.toStdString();

    const Outcome wrote = RunCli(QStringList{"write", "--channel", "6"} + port);
    ASSERT_EQ(wrote.status, 0) << wrote.err.toStdString();
    EXPECT_TRUE(wrote.err.contains("Write correct!")) << wrote.err.toStdString();
    QJsonObject written = JsonOf(wrote).object();
    // "verified" is removed so that the rest of the write's JSON can be compared with a plain read
    // record.
    EXPECT_EQ(written.take("verified"), QJsonValue(true));

    const Outcome after = RunCli(QStringList{"read"} + port);
    ASSERT_EQ(after.status, 0) << after.err.toStdString();
    QJsonObject expected = JsonOf(before).object();
    // Makes sure the starting channel differs from 6, so an unchanged radio cannot pass the
    // comparisons below.
    ASSERT_EQ(expected.value("channel"), 3);
    expected.insert("channel", 6);
    EXPECT_EQ(JsonOf(after).object(), expected);
    EXPECT_EQ(written, expected);
}

// Windows hands the program its arguments in a code page that has no Chinese on most systems.
TEST_F(CliWinTest, SaveWritesToAFileNamedInAnyScript)
{
    station.radio(RadioCom, "--baud 9600 --parity N --id 246802 --channel 4");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file name is Chinese, so it only survives if the program receives its arguments as
    // UTF-16 rather than through the system code page.
    const QString path = dir.filePath(QStringLiteral("电台参数.json"));
    const Outcome o = RunCli({"save", "--port", ComName(RadioCom), path});
    ASSERT_EQ(o.status, 0) << o.err.toStdString();
    QFile file(path);
    // On failure, lists the files the program did create, which shows the name it actually used.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << QDir(dir.path()).entryList(QDir::Files).join(' ').toStdString();
    EXPECT_TRUE(file.readAll().contains("\"246802\""));
}

TEST_F(CliWinTest, PortsListsTheMappedPortAsThePortDialogShowsIt)
{
    station.radio(RadioCom, "--baud 9600");
    const QString device = winPortDevice(ComName(RadioCom));
    // A non-empty device rules out a match against an entry whose device field is simply empty.
    ASSERT_FALSE(device.isEmpty());

    const Outcome json = RunCli({"ports", "--json"});
    ASSERT_EQ(json.status, 0) << json.err.toStdString();
    // The entry must match exactly: empty description, null usb_serial and no holders for the port
    // the station maps.
    const QJsonObject listed{{"port", ComName(RadioCom)}, {"device", device},       {"description", ""},
                             {"usb_serial", QJsonValue()}, {"holders", QJsonArray()}};
    EXPECT_TRUE(JsonOf(json).array().contains(listed)) << json.out.toStdString();

    const Outcome text = RunCli({"ports"});
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    // The text listing shows one line per port, as the COM name, two spaces and then the device.
    EXPECT_TRUE(text.out.split('\n').contains(ComName(RadioCom) + "  " + device)) << text.out.toStdString();
}

// ---- what ends early

struct EndCase {
    const char* name;
    QStringList args;
    const char* lang;
    int status;
    const char* said;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndsEarly : public CliWinTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndsEarly, WithItsStatusAndWhy)
{
    const EndCase& c = GetParam();
    const Outcome o = RunCli(c.args, QString::fromLatin1(c.lang));
    EXPECT_EQ(o.status, c.status) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains(QString::fromUtf8(c.said))) << o.err.toStdString();
    // Ending early prints nothing on standard output, so a script reading JSON there gets nothing
    // rather than a partial document.
    EXPECT_TRUE(o.out.isEmpty()) << o.out.toStdString();
}

// In these cases a missing argument ends with status 2 and a port that cannot be used ends with
// status 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndsEarly,
    ::testing::Values(
        EndCase{"NoPortGiven", {"read"}, "C", 2, "read needs --port PORT."},
        EndCase{"NothingToWrite", {"write", "--port", "COM5"}, "C", 2, "write names no value"},
        EndCase{"NoSuchComPort", {"read", "--port", "COM77"}, "C", 3, "No serial device is present for COM77."},
        EndCase{"PastTheSystemsNumbers", {"read", "--port", "COM256"}, "C", 3,
                "COM256 is no port of this system: Windows names its ports COM1 ... COM255."},
        EndCase{"DevicePath", {"read", "--port", "/dev/ttyS0"}, "C", 3, "/dev/ttyS0 is no port of this system"},
        // Chinese through a pipe: UTF-8, as the JSON.
        EndCase{"NoSuchComPortInChinese", {"read", "--port", "COM77"}, "zh_CN.UTF-8", 3,
                "打开通讯端口错误!\n  没有与 COM77 对应的串口设备。\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A console shows bytes in its code page, which has no Chinese on most systems.
TEST_F(CliWinTest, ChineseOnAConsoleIsDrawnWhateverItsCodePage)
{
    // The console's contents are read back below, so the test must have a console of its own.
    ASSERT_TRUE(test::OwnConsole());
    // Code page 437 has no CJK characters, so Chinese would not appear if the program wrote its
    // message as bytes in the console's code page.
    ASSERT_TRUE(SetConsoleOutputCP(437));
    // The handle is made inheritable so that the child process can use it as its standard error.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // CONOUT$ opens the console's active screen buffer, whatever the test's own standard handles
    // are.
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherit, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(screen, INVALID_HANDLE_VALUE);
    // The cursor position before the run marks where the program's output starts, so only rows
    // written by the program are read back.
    CONSOLE_SCREEN_BUFFER_INFO before{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(screen, &before));

    QProcess p;
    Prepare(p, {"read", "--port", "COM77"}, QStringLiteral("zh_CN.UTF-8"));
    // This replaces the modifier Prepare set, so it has to clear CREATE_NO_WINDOW again before
    // redirecting standard error.
    p.setCreateProcessArgumentsModifier([screen](QProcess::CreateProcessArguments* a) {
        a->flags &= ~CREATE_NO_WINDOW;
        a->startupInfo->hStdError = screen;  // standard error on the console itself
    });
    p.start();
    EXPECT_EQ(Finish(p).status, 3);

    CONSOLE_SCREEN_BUFFER_INFO after{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(screen, &after));
    QString shown;
    // Reads each row from the old cursor row to the new one at full buffer width, trims the
    // padding and joins the rows with "\n".
    for (SHORT row = before.dwCursorPosition.Y; row <= after.dwCursorPosition.Y; ++row) {
        std::wstring line(static_cast<std::size_t>(after.dwSize.X), L' ');
        DWORD read = 0;
        // This call returns the UTF-16 characters held in the buffer, so the check does not depend
        // on the code page.
        ReadConsoleOutputCharacterW(screen, line.data(), static_cast<DWORD>(line.size()), COORD{0, row}, &read);
        shown += QString::fromWCharArray(line.data(), static_cast<qsizetype>(read)).trimmed() + QLatin1Char('\n');
    }
    CloseHandle(screen);
    EXPECT_TRUE(shown.contains(QStringLiteral("没有与 COM77 对应的串口设备。"))) << shown.toStdString();
}

TEST_F(CliWinTest, CtrlCStopsTheSearchSayingWhereAndLetsGoOfThePort)
{
    ASSERT_TRUE(test::OwnConsole());
    // Nothing answers on this line, so the program keeps trying search candidates until it is
    // interrupted.
    station.plug(SilentCom);
    // The line's speed as the station reports it before the program opens the port; the closing
    // check compares against it.
    const int speedFound = station.attrs(SilentCom).at("speed");
    QProcess p;
    Prepare(p, {"read", "--port", ComName(SilentCom)}, QStringLiteral("C"));
    p.start();
    // Once the search has tried its second candidate the program is well inside its event loop.
    QByteArray err;
    // Polls every 100 ms, up to 20 s, collecting standard error until the first "Connect 1/"
    // progress line appears or the program ends.
    const QDeadlineTimer deadline(20000);
    while (!err.contains("Connect 1/") && !deadline.hasExpired() && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("Connect 1/")) << err.toStdString();
    // Process group 0 sends the event to every process attached to this console, which includes
    // the program started on it.
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    ASSERT_TRUE(p.waitForFinished(5000)) << "still searching";
    Outcome o = Finish(p);
    // Finish returns only what was left unread, so the part already taken in the loop is put in
    // front before checking.
    o.err.prepend(QString::fromUtf8(err.replace("\r\n", "\n")));
    EXPECT_EQ(o.status, 1) << o.err.toStdString();
    // The stop must name the step, the candidate reached out of 22 and the port.
    const QRegularExpression where(QStringLiteral("\\nInterrupted: stopped during Connect at \\d+/22 on COM6\\.\\n"));
    EXPECT_TRUE(o.err.contains(where)) << o.err.toStdString();
    // Closed as the program closes a port, not dropped at the end of the process: the line is back
    // at the rate found, not at the search's last candidate.
    EXPECT_EQ(station.attrs(SilentCom).at("speed"), speedFound);
}

} // namespace
} // namespace rt::cli
