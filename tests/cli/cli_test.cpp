// SPDX-License-Identifier: GPL-3.0-or-later
// radiotool-cli as a user runs it: against radiotool-sim on a pseudo-terminal, on a silent or a busy
// port, with bad usage; and its port list and command line in process.
#include "cli/apply.h"
#include "cli/command.h"
#include "cli/run.h"
#include "core/language.h"
#include "radio/param_file.h"
#include "serial/port_users.h"
#include "support/other_program.h"
#include "support/pty_pair.h"
#include "support/qstring_print.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#ifndef RADIOTOOL_CLI_PATH
#error "RADIOTOOL_CLI_PATH must name the radiotool-cli executable"
#endif
#ifndef RADIOTOOL_SIM_PATH
#error "RADIOTOOL_SIM_PATH must name the radiotool-sim executable"
#endif

namespace rt::cli {
namespace {

// What one run of the program left behind: its exit status and both output streams, decoded as
// UTF-8.
struct Outcome {
    int status = -1;  // -1: ended by a signal or not at all
    QString out;
    QString err;
};

// The program in the locale `lang` (LANG alone decides).
void Prepare(QProcess& p, const QStringList& args, const QString& lang)
{
    // LC_ALL and LC_MESSAGES outrank LANG in the POSIX locale lookup, so both are removed before
    // LANG is set; otherwise the machine's own settings could choose the message language.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    env.insert(QStringLiteral("LANG"), lang);
    p.setProcessEnvironment(env);
    // The executable's path is fixed when the tests are built, by the macro checked at the top of
    // the file.
    p.setProgram(QStringLiteral(RADIOTOOL_CLI_PATH));
    p.setArguments(args);
}

// Waits up to 60 s. The status stays -1 when the program has not ended by then or was ended by a
// signal, so a test that expects a status fails instead of reading a stale exit code.
Outcome Finish(QProcess& p)
{
    Outcome o;
    if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit)
        o.status = p.exitCode();
    o.out = QString::fromUtf8(p.readAllStandardOutput());
    o.err = QString::fromUtf8(p.readAllStandardError());
    return o;
}

// LANG defaults to "C", and the tests that match English messages rely on that.
Outcome RunCli(const QStringList& args, const QString& lang = QStringLiteral("C"))
{
    QProcess p;
    Prepare(p, args, lang);
    p.start();
    return Finish(p);
}

// Parses stdout as one JSON document. A parse error is reported with both streams, and the test
// goes on with an empty object, so later field checks also fail and show what was missing.
QJsonObject JsonOf(const Outcome& o)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(o.out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << o.out.toStdString() << o.err.toStdString();
    return doc.object();
}

// The simulated radio on a pseudo-terminal of its own.
class Radio {
public:
    // Starts the simulator with its stderr passed through to the test's stderr, so only stdout is
    // read. Its first line is taken as the path of its pseudo-terminal. If the simulator does not
    // start, the loop ends at once and device_ stays empty, which every test asserts against
    // before use.
    explicit Radio(const QStringList& args)
    {
        sim_.setProgram(QStringLiteral(RADIOTOOL_SIM_PATH));
        sim_.setArguments(args);
        sim_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim_.start();
        QDeadlineTimer deadline(10000);
        // Polls in 100 ms steps until a whole line is there, for at most 10 s.
        while (sim_.waitForStarted(1000) && !sim_.canReadLine() && !deadline.hasExpired())
            sim_.waitForReadyRead(100);
        device_ = QString::fromLocal8Bit(sim_.readLine()).trimmed();
    }
    // SIGTERM first; if the simulator has not ended after 5 s it is killed, so no simulator
    // outlives its test.
    ~Radio()
    {
        sim_.terminate();
        if (!sim_.waitForFinished(5000)) {
            sim_.kill();
            sim_.waitForFinished(5000);
        }
    }
    const QString& device() const { return device_; }

private:
    QProcess sim_;
    QString device_;
};

// ---- reading

struct ReadCase {
    // sim holds the simulator's arguments; name becomes the test name.
    const char* name;
    QStringList sim;
    QJsonObject expected;  // every field but port and device
};

class ReadJson : public ::testing::TestWithParam<ReadCase> {};

// port and device are taken out of the result, so the rest can be compared with expected one key
// at a time (naming the key that differs) and then as a key set, which catches fields that are
// extra or missing. device must be the canonical path of the pty path given as port.
TEST_P(ReadJson, GivesEveryFieldAsTheRadioHoldsIt)
{
    const ReadCase& c = GetParam();
    Radio radio(c.sim);
    ASSERT_FALSE(radio.device().isEmpty());
    const Outcome o = RunCli({"read", "--port", radio.device(), "--json"});
    ASSERT_EQ(o.status, 0) << o.err.toStdString();
    // Progress and result messages go to stderr, while stdout carries only the JSON.
    EXPECT_TRUE(o.err.contains("Read correct!")) << o.err.toStdString();
    QJsonObject got = JsonOf(o);
    EXPECT_EQ(got.take("port").toString(), radio.device());
    EXPECT_EQ(got.take("device").toString(), QFileInfo(radio.device()).canonicalFilePath());
    for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
        EXPECT_EQ(got.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(got.keys(), c.expected.keys());
}

// The serial rate and parity at which the search reached the radio.
const QJsonObject FoundAt4800Odd{{"serial_rate", 4800}, {"parity", "odd"}};
const QJsonObject FoundAt9600None{{"serial_rate", 9600}, {"parity", "none"}};

// The first radio runs at 4800 with odd parity, so the search must go past its first candidates.
// The second is started without --model or --radio-version and is expected to report ZEP3, code 3,
// version 0x31. Its air code 7 has no rate, so air_rate is null and the raw air_rate_code is
// added; channel 200 is reported as given.
INSTANTIATE_TEST_SUITE_P(
    Radios, ReadJson,
    ::testing::Values(
        // The fifth candidate of the search from 9600 without parity.
        ReadCase{"AtALaterCandidate",
                 {"--baud", "4800", "--parity", "O", "--id", "024680", "--channel", "8", "--air", "2", "--model", "10",
                  "--radio-version", "0x52"},
                 {{"found_at", FoundAt4800Odd},
                  {"model", "ZEP5"},
                  {"model_code", 10},
                  {"version", 0x52},
                  {"identity", "024680"},
                  {"channel", 8},
                  {"air_rate", 4800},
                  {"serial_rate", 4800},
                  {"parity", "odd"}}},
        // Values off the window's lists are given as the radio holds them.
        ReadCase{"OffTheLists",
                 {"--baud", "9600", "--parity", "N", "--id", "1A3456", "--channel", "200", "--air", "7"},
                 {{"found_at", FoundAt9600None},
                  {"model", "ZEP3"},
                  {"model_code", 3},
                  {"version", 0x31},
                  {"identity", "1A3456"},
                  {"channel", 200},
                  {"air_rate", QJsonValue()},
                  {"air_rate_code", 7},
                  {"serial_rate", 9600},
                  {"parity", "none"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- writing

struct WriteCase {
    // options are appended to a write command; field and value name the one JSON field that must
    // change.
    const char* name;
    QStringList options;
    const char* field;
    QJsonValue value;
};

class WriteOne : public ::testing::TestWithParam<WriteCase> {};

// Reads, writes, then reads again. The expected result is the first read with only the named field
// replaced. The write's own JSON must equal it too, so write reports the radio's full set of
// values and not just the field it changed.
TEST_P(WriteOne, ChangesWhatIsNamedAndNothingElse)
{
    const WriteCase& c = GetParam();
    // The starting values (channel 3, identity 135790, air code 0) differ from every case's
    // target.
    Radio radio({"--baud", "9600", "--parity", "N", "--id", "135790", "--channel", "3", "--air", "0"});
    ASSERT_FALSE(radio.device().isEmpty());
    const Outcome before = RunCli({"read", "--port", radio.device(), "--json"});
    ASSERT_EQ(before.status, 0) << before.err.toStdString();

    const Outcome wrote = RunCli(QStringList{"write", "--port", radio.device(), "--json"} + c.options);
    ASSERT_EQ(wrote.status, 0) << wrote.err.toStdString();
    EXPECT_TRUE(wrote.err.contains("Write correct!")) << wrote.err.toStdString();
    QJsonObject written = JsonOf(wrote);
    // take removes verified, so what is left can be compared with a read's output.
    EXPECT_EQ(written.take("verified"), QJsonValue(true));
    EXPECT_EQ(written.value(c.field), c.value);

    const Outcome after = RunCli({"read", "--port", radio.device(), "--json"});
    ASSERT_EQ(after.status, 0) << after.err.toStdString();
    QJsonObject expected = JsonOf(before);
    // A case whose value equals the starting one would pass without showing that anything was
    // written.
    ASSERT_NE(expected.value(c.field), c.value);
    expected.insert(c.field, c.value);
    EXPECT_EQ(JsonOf(after), expected);
    EXPECT_EQ(written, expected);
}

INSTANTIATE_TEST_SUITE_P(Fields, WriteOne,
                         ::testing::Values(WriteCase{"Channel", {"--channel", "6"}, "channel", 6},
                                           WriteCase{"Identity", {"--identity", "200001"}, "identity", "200001"},
                                           WriteCase{"AirRate", {"--air-rate", "1200"}, "air_rate", 1200}),
                         [](const auto& info) { return std::string(info.param.name); });

// options are extra arguments to the write, status is the expected exit status, and said is text
// that stderr must contain.
struct IgnoredCase {
    const char* name;
    QStringList options;
    int status;
    const char* said;
};

class IgnoredWrite : public ::testing::TestWithParam<IgnoredCase> {};

// A radio that acknowledges every write and keeps its old values: only the read back can tell.
TEST_P(IgnoredWrite, FailsWhenReadBackAndPassesUnverifiedOnlyWhenAskedNotTo)
{
    // Started on channel 3, which is the value the verify message must report as read back.
    Radio radio({"--baud", "9600", "--parity", "N", "--channel", "3", "--fault", "ignorewrite:-1"});
    ASSERT_FALSE(radio.device().isEmpty());
    const Outcome o =
        RunCli(QStringList{"write", "--port", radio.device(), "--channel", "6", "--json"} + GetParam().options);
    EXPECT_EQ(o.status, GetParam().status) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains(QString::fromUtf8(GetParam().said))) << o.err.toStdString();
    // On success the JSON admits that nothing was verified; on failure stdout stays empty, so no
    // JSON claims values the radio does not hold.
    if (GetParam().status == 0) {
        EXPECT_EQ(JsonOf(o).value("verified"), QJsonValue(false));
    } else {
        EXPECT_TRUE(o.out.isEmpty());
    }
}

// Without --no-verify the read back shows channel 3 where 6 was sent, so the write fails with
// status 1; with the flag the write reports success and says it was not verified.
INSTANTIATE_TEST_SUITE_P(
    Verify, IgnoredWrite,
    ::testing::Values(IgnoredCase{"ReadBack", {}, 1, "Verify error!\n  Channel: sent 6, read 3\n"},
                      IgnoredCase{"NoVerify", {"--no-verify"}, 0, "Write correct!\n  Not verified\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// save writes the file at the given path and nothing to stdout. The file is parsed back, and the
// expected values are the codes the radio holds: with the simulator at 9600 and no parity,
// serialRate 1 and parity 0; identity "246802" as the bytes 0x24 0x68 0x02.
TEST(Save, WritesAParameterFileThatReadsBackAsTheRadio)
{
    Radio radio({"--baud", "9600", "--parity", "N", "--id", "246802", "--channel", "4", "--air", "3"});
    ASSERT_FALSE(radio.device().isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath("radio.json");
    const Outcome o = RunCli({"save", "--port", radio.device(), path});
    ASSERT_EQ(o.status, 0) << o.err.toStdString();
    EXPECT_TRUE(o.out.isEmpty());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const ParameterFileResult read = ReadParameterFile(file.readAll(), Language{1});
    ASSERT_TRUE(read.parameters) << read.error.toStdString();
    RadioParameters expected;
    expected.channel = 4;
    expected.airRateCode = 3;
    expected.serialRate = 1;
    expected.parity = 0;
    expected.identity = RadioIdBytes{0x24, 0x68, 0x02};
    expected.model = QStringLiteral("ZEP3");
    expected.modelCode = 3;
    expected.radioVersion = 0x31;
    EXPECT_EQ(*read.parameters, expected);
}

// ---- ports that cannot be worked on

TEST(SilentPort, EndsWithTheSearchFailure)
{
    // Nothing runs on the other end of the pseudo-terminal, so no candidate answers; the program
    // must end with status 1 and "Connect error!", with nothing on stdout.
    test::PtyPair line;
    ASSERT_TRUE(line.ok()) << line.error().toStdString();
    const Outcome o = RunCli({"read", "--port", line.slavePath()});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.err.contains("Connect error!")) << o.err.toStdString();
    EXPECT_TRUE(o.out.isEmpty());
}

// In holder, %1 is replaced by the pid of the program that holds the port.
struct HeldCase {
    const char* lang;
    const char* message;
    const char* holder;  // %1: the pid
};

class HeldPort : public ::testing::TestWithParam<HeldCase> {};

// cat keeps the port open, so the program must end with status 3 and name cat with its pid in the
// language LANG picks. The last check finds nothing on the port's other side, so not one byte was
// sent to a port in use.
TEST_P(HeldPort, EndsWithStatus3NamingTheHolderInTheLocaleLanguage)
{
    test::PtyPair line;
    ASSERT_TRUE(line.ok()) << line.error().toStdString();
    test::OtherProgram cat({"cat"}, line.slavePath());
    ASSERT_TRUE(cat.ok());
    const Outcome o = RunCli({"read", "--port", line.slavePath()}, QString::fromLatin1(GetParam().lang));
    EXPECT_EQ(o.status, 3);
    EXPECT_TRUE(o.err.contains(QString::fromUtf8(GetParam().message))) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains(QString::fromUtf8(GetParam().holder).arg(cat.pid()))) << o.err.toStdString();
    EXPECT_TRUE(line.receive(1, 100).empty());
}

// The same held port under the C locale and under a Chinese UTF-8 locale.
INSTANTIATE_TEST_SUITE_P(Languages, HeldPort,
                         ::testing::Values(HeldCase{"C", "Port open error!", "in use by cat (pid %1)"},
                                           HeldCase{"zh_CN.UTF-8", "打开通讯端口错误!", "正被 cat (pid %1) 占用"}));

// ---- interruption

class Interrupted : public ::testing::TestWithParam<int> {};

// Waits until stderr shows the search past its first candidate, then sends the signal given as the
// parameter. It checks status 1, a message naming the step and the port, and that no process holds
// the port afterwards.
TEST_P(Interrupted, StopsSayingWhereAndLetsGoOfThePort)
{
    test::PtyPair line;
    ASSERT_TRUE(line.ok()) << line.error().toStdString();
    QProcess p;
    Prepare(p, {"read", "--port", line.slavePath()}, QStringLiteral("C"));
    p.start();
    // Once the search has tried its second candidate the program is well inside its event loop.
    QByteArray err;
    // stderr is gathered in pieces, since one read may end in the middle of the marker; the loop
    // also stops if the program ends or 10 s pass.
    QDeadlineTimer deadline(10000);
    while (!err.contains("Connect 1/") && !deadline.hasExpired() && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("Connect 1/")) << err.toStdString();
    // Whether a lock file exists is noted before the signal, so its removal is checked only when
    // the program did take one.
    const QString lock = QStringLiteral("/run/lock/") + lockFileName(QFileInfo(line.slavePath()).canonicalFilePath());
    const bool locked = QFileInfo::exists(lock);
    ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), GetParam()), 0);
    Outcome o = Finish(p);
    o.err.prepend(QString::fromUtf8(err));
    EXPECT_EQ(o.status, 1) << o.err.toStdString();
    // The position the search reached depends on timing, so any number is accepted before /22.
    const QRegularExpression where(QStringLiteral("\\nInterrupted: stopped during Connect at \\d+/22 on %1\\.\\n")
                                       .arg(QRegularExpression::escape(line.slavePath())));
    EXPECT_TRUE(o.err.contains(where)) << o.err.toStdString();
    if (locked) {
        EXPECT_FALSE(QFileInfo::exists(lock));
    }
    EXPECT_TRUE(findHolders(QStringLiteral("/proc"), line.slavePath()).empty());
}

// The same test runs once with SIGINT and once with SIGTERM.
INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::Values(SIGINT, SIGTERM));

// ---- bad usage

TEST(BadUsage, EndsWithStatus2AndOpensNothing)
{
    // An IN_OPEN watch on the pty records any open of it. IN_NONBLOCK lets the final read return
    // at once when no event is queued, instead of waiting.
    test::PtyPair line;
    ASSERT_TRUE(line.ok()) << line.error().toStdString();
    const QString port = line.slavePath();
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(port).constData(), IN_OPEN), 0);

    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    // good sets only channel, withId sets identity, and bad has the key chanel where good has
    // channel.
    const QString good = files.filePath("good.json"), withId = files.filePath("id.json"), bad = files.filePath("bad.json");
    for (const auto& [path, text] : {std::pair{good, R"({"format": "radiotool-parameters", "version": 1, "channel": 7})"},
                                     {withId, R"({"format": "radiotool-parameters", "version": 1, "identity": "100000"})"},
                                     {bad, R"({"format": "radiotool-parameters", "version": 1, "chanel": 7})"}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Each line must be refused as bad usage before any port is opened. They include no command,
    // an unknown command or option, missing or extra arguments, --port where apply takes --ports,
    // a port listed twice, an empty entry in the port list, an identity start with a letter, a
    // channel of 256 or -1, a repeated option, identities of five digits or with a letter, and
    // log, csv or save paths in a folder that does not exist.
    const QList<QStringList> cases = {
        {},
        {"frob"},
        {"apply", good},
        {"apply", "--ports", port},
        {"apply", good, "--port", port},
        {"apply", files.filePath("missing.json"), "--ports", port},
        {"apply", bad, "--ports", port},
        {"apply", withId, "--ports", port, "--identity-from", "200001"},
        {"apply", good, "--ports", port + "," + port},
        {"apply", good, "--ports", port + ",", "--identity-from", "200001"},
        {"apply", good, "--ports", port, "--identity-from", "20000x"},
        {"apply", good, "--ports", port + ",/dev/null", "--identity-from", "999999"},
        {"apply", good, "--ports", port, "--log", "/nonexistent-folder/radios.jsonl"},
        {"apply", good, "--ports", port, "--csv", "/nonexistent-folder/radios.csv"},
        {"read"},
        {"read", "--port", port, "--bogus"},
        {"read", "--port", port, "--channel", "3"},
        {"read", "--port", port, "extra"},
        {"ports", "--port", port},
        {"write", "--port", port},
        {"write", "--port", port, "--channel", "256"},
        {"write", "--port", port, "--channel", "-1"},
        {"write", "--port", port, "--channel", "3", "--channel", "4"},
        {"write", "--port", port, "--air-rate", "300"},
        {"write", "--port", port, "--serial-rate", "110"},
        {"write", "--port", port, "--parity", "x"},
        {"write", "--port", port, "--identity", "12345"},
        {"write", "--port", port, "--identity", "12345a"},
        {"save", "--port", port},
        {"save", "--port", port, "a.json", "b.json"},
        {"save", "--port", port, "/nonexistent-folder/radio.json"},
    };
    // Each case needs status 2, a message on stderr and nothing on stdout; the arguments are
    // joined into the failure text.
    for (const QStringList& args : cases) {
        const Outcome o = RunCli(args);
        EXPECT_EQ(o.status, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(o.err.isEmpty()) << args.join(' ').toStdString();
        EXPECT_TRUE(o.out.isEmpty()) << args.join(' ').toStdString();
    }
    // A read of 0 or less means no open event was queued during all the cases.
    char events[4096];
    EXPECT_LE(::read(watch, events, sizeof events), 0) << "the port was opened";
    ::close(watch);
    EXPECT_TRUE(line.receive(1, 100).empty());
}

// --help ends with status 0 and lists each exit status on stdout.
TEST(Help, DocumentsTheExitStatuses)
{
    const Outcome o = RunCli({"--help"});
    EXPECT_EQ(o.status, 0);
    for (const char* line : {"0  done", "1  a radio failed", "2  bad usage", "3  no port"})
        EXPECT_TRUE(o.out.contains(line)) << line;
}

// ---- in process

TEST(CommandLine, TakesValuesAsTheRadioCodesThem)
{
    // Values are turned into the codes the radio uses: air rate 1200 becomes 4, serial rate 300
    // becomes 6, parity even becomes 2. Channel 0 is accepted, the port name is kept as given,
    // --no-verify clears verify, and json stays off because --json is absent.
    const ParsedCommandLine p = ParseCommandLine({"radiotool-cli", "write", "--port", "COM2", "--channel", "0",
                                                  "--air-rate", "1200", "--serial-rate", "300", "--parity", "even",
                                                  "--identity", "000001", "--no-verify"});
    ASSERT_TRUE(p.request) << p.answer.err.toStdString();
    const Request& r = *p.request;
    EXPECT_EQ(r.command, Command::Write);
    EXPECT_EQ(r.port, "COM2");
    EXPECT_EQ(r.values.channel, 0);
    EXPECT_EQ(r.values.airRateCode, 4);
    EXPECT_EQ(r.values.serialRate, 6);
    EXPECT_EQ(r.values.parity, 2);
    EXPECT_EQ(r.values.identity, ParseId(QStringLiteral("000001")));
    EXPECT_FALSE(r.verify);
    EXPECT_FALSE(r.json);
}

// A device folder, sysfs and lock folder of the test's own.
class DevTree : public ::testing::Test {
protected:
    // dev, sys and lock are folders of the test's own, while holders are still looked up in the
    // real /proc, so the ptys held by cat or sleep are found.
    QTemporaryDir dir;
    Places places;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char* sub : {"dev", "sys", "lock"})
            ASSERT_TRUE(QDir(dir.path()).mkpath(sub));
        places = {dir.filePath("dev"), dir.filePath("sys"), dir.filePath("lock"), QStringLiteral("/proc")};
    }
};

// ttyUSB0 and ttyACM0 are links to two ptys; ttyUSB0 shows as COM1 and ttyACM0 as COM2. One is
// held only through a lock file with sleep's pid and the other is open in cat, so both ways of
// finding a holder are checked, in the text list and in the JSON list.
TEST_F(DevTree, NamesEachDeviceAndWhoHoldsIt)
{
    test::PtyPair usb, acm;
    ASSERT_TRUE(usb.ok() && acm.ok());
    ASSERT_TRUE(usb.linkAs(dir.filePath("dev/ttyUSB0")));
    ASSERT_TRUE(acm.linkAs(dir.filePath("dev/ttyACM0")));
    // One held through its lock file, one open in another program.
    test::OtherProgram sleeper({"sleep", "30"});
    ASSERT_TRUE(sleeper.ok());
    QFile lock(dir.filePath("lock/") + lockFileName(usb.slavePath()));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The lock holds the pid right-aligned in ten characters plus a line end, e.g. pid 4321 is
    // written as six blanks, "4321" and "\n".
    lock.write(QByteArray::number(sleeper.pid()).rightJustified(10, ' ') + "\n");
    lock.close();
    test::OtherProgram cat({"cat"}, acm.slavePath());
    ASSERT_TRUE(cat.ok());

    const CommandLineAnswer text = ListPorts(places, false, Language{1});
    EXPECT_EQ(text.status, 0);
    const QStringList lines = text.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << text.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("COM1  " + dir.filePath("dev/ttyUSB0"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("(in use by sleep (pid %1))").arg(sleeper.pid()))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("COM2  " + dir.filePath("dev/ttyACM0"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("(in use by cat (pid %1))").arg(cat.pid()))) << lines[1].toStdString();

    const CommandLineAnswer json = ListPorts(places, true, Language{1});
    const QJsonArray ports = QJsonDocument::fromJson(json.out.toUtf8()).array();
    ASSERT_EQ(ports.size(), 2) << json.out.toStdString();
    const QJsonObject acmPort = ports[1].toObject();
    EXPECT_EQ(acmPort["port"], "COM2");
    EXPECT_EQ(acmPort["device"], dir.filePath("dev/ttyACM0"));
    EXPECT_TRUE(acmPort["description"].toString().contains("ttyACM0"));
    EXPECT_EQ(acmPort["holders"], QJsonArray({QJsonObject{{"pid", qint64(cat.pid())}, {"program", "cat"}}}));
}

// With no devices, JSON output still prints an empty array, and the status is 3; with Language{0}
// the message is in Chinese.
TEST_F(DevTree, WithoutDevicesSaysSoWithStatus3)
{
    const CommandLineAnswer a = ListPorts(places, true, Language{0});
    EXPECT_EQ(a.status, 3);
    EXPECT_EQ(a.out, "[]\n");
    EXPECT_EQ(a.err, QStringLiteral("没有串口设备。\n"));
}

// Rewinds before reading, so it can be called more than once on the same tmpfile and returns
// everything written so far.
QString Contents(std::FILE* f)
{
    std::rewind(f);
    QByteArray bytes;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        bytes.append(buf, static_cast<qsizetype>(n));
    return QString::fromUtf8(bytes);
}

// COM1 stands for the only device, dev/ttyUSB0, a link to the simulator's pty. The report keeps
// COM1 as the port and the link path as the device. The progress line names COM1 with the device's
// file name, the step and the serial settings the radio was found at.
TEST_F(DevTree, ReadByComNameWorksOnTheDeviceItStandsFor)
{
    Radio radio({"--baud", "9600", "--parity", "N", "--id", "112233", "--channel", "2"});
    ASSERT_FALSE(radio.device().isEmpty());
    ASSERT_TRUE(QFile::link(radio.device(), dir.filePath("dev/ttyUSB0")));
    Request r;
    r.command = Command::Read;
    r.port = QStringLiteral("COM1");
    r.json = true;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    EXPECT_EQ(cli::Run(r, places, Language{1}, out, err), 0) << Contents(err).toStdString();
    const QJsonObject got = QJsonDocument::fromJson(Contents(out).toUtf8()).object();
    EXPECT_EQ(got["port"], "COM1");
    EXPECT_EQ(got["device"], dir.filePath("dev/ttyUSB0"));
    EXPECT_EQ(got["identity"], "112233");
    EXPECT_EQ(got["channel"], 2);
    EXPECT_TRUE(Contents(err).contains("COM1 (ttyUSB0): Read 3/4 at 9600-N-1")) << Contents(err).toStdString();
    // The lock taken while the port was open is gone with it.
    EXPECT_TRUE(QDir(dir.filePath("lock")).isEmpty());
    std::fclose(out);
    std::fclose(err);
}

// With no device linked, COM2 stands for nothing: status 3, a message naming COM2, and no output.
TEST_F(DevTree, ComNameWithoutDeviceIsNoPort)
{
    Request r;
    r.command = Command::Read;
    r.port = QStringLiteral("COM2");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    EXPECT_EQ(cli::Run(r, places, Language{1}, out, err), 3);
    EXPECT_TRUE(Contents(err).contains("No serial device is present for COM2.")) << Contents(err).toStdString();
    EXPECT_TRUE(Contents(out).isEmpty());
    std::fclose(out);
    std::fclose(err);
}

// ---- many radios at once

QList<QJsonObject> JsonLines(const QString& path)
{
    // Each non-empty line is its own JSON object, so a trailing line end adds no record; a file
    // that cannot be opened gives an empty list after a reported failure.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    QList<QJsonObject> lines;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        lines << QJsonDocument::fromJson(line, &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    }
    return lines;
}

// RFC 4180 rows: quoted fields may hold separators, quotes and line breaks.
QList<QStringList> CsvRows(const QString& path)
{
    // A small CSV reader. For example, a,"b,""c""",d followed by a line end gives the fields a,
    // b,"c" and d. A carriage return is dropped outside quotes, so CRLF and LF line ends both
    // work, and it is kept inside quotes.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString text = QString::fromUtf8(f.readAll());
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes, a doubled quote stands for one literal quote; ++i skips its second
            // half.
            if (c == '"' && i + 1 < text.size() && text.at(i + 1) == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row << field;
            field.clear();
        } else if (c == '\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
        } else if (c != '\r') {
            field += c;
        }
    }
    // Anything left over means the file did not end with a line end, and that row is not returned.
    EXPECT_TRUE(row.isEmpty() && field.isEmpty()) << "the last row has no line end";
    return rows;
}

// If two records share a port, the later one wins.
QMap<QString, QJsonObject> ByPort(const QList<QJsonObject>& records)
{
    QMap<QString, QJsonObject> by;
    for (const QJsonObject& r : records)
        by[r["port"].toString()] = r;
    return by;
}

// An ASSERT here only returns from this helper; the test carries on.
void WriteFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(text);
}

// Local time with milliseconds and either Z or a ±hh:mm offset.
const QRegularExpression IsoTimeWithOffset(
    QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)$)"));

// Eight ports: three good radios and five that end in different ways. The file sets channel 7 and
// air rate 4800, and identities are counted from 300001. Since some radios fail the status is 1,
// stdout stays empty, and stderr names each port once at a line start and ends with the count of
// radios that succeeded and failed.
TEST(Apply, ProgramsEveryPortAtOnceAndRecordsHowEachRadioEnded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("deploy.json"), log = dir.filePath("radios.jsonl"), csv = dir.filePath("radios.csv");
    WriteFile(file, R"({"format": "radiotool-parameters", "version": 1, "channel": 7, "air_rate": 4800})");

    // The three good radios use different rates and parities, so the search has to find each one
    // separately.
    Radio a({"--baud", "9600", "--parity", "N"});
    Radio b({"--baud", "2400", "--parity", "O", "--channel", "5"});
    Radio c({"--baud", "1200", "--parity", "E"});
    // Acknowledges every write and keeps its old values.
    Radio ignoring({"--baud", "4800", "--parity", "N", "--fault", "ignorewrite:-1"});
    // Answers nothing from the channel's write step on (commands: probe, 4 queries, probe, air rate,
    // identity, channel).
    Radio stalling({"--baud", "9600", "--parity", "N", "--fault", "noanswer@9:-1"});
    // Goes away instead of answering the identity's write step.
    Radio unplugged({"--baud", "9600", "--parity", "N", "--fault", "unplug@8"});
    // silent has nothing on its other end; held is kept open by cat.
    test::PtyPair silent, held;
    ASSERT_TRUE(silent.ok() && held.ok());
    test::OtherProgram cat({"cat"}, held.slavePath());
    ASSERT_TRUE(cat.ok());
    for (const Radio* r : {&a, &b, &c, &ignoring, &stalling, &unplugged})
        ASSERT_FALSE(r->device().isEmpty());
    const QStringList ports{a.device(),         b.device(),          c.device(),         ignoring.device(),
                            stalling.device(), unplugged.device(), silent.slavePath(), held.slavePath()};

    const Outcome o = RunCli({"apply", file, "--ports", ports.join(','), "--identity-from", "300001", "--log", log,
                              "--csv", csv});
    EXPECT_EQ(o.status, 1) << o.err.toStdString();
    EXPECT_TRUE(o.out.isEmpty());
    EXPECT_TRUE(o.err.endsWith("8 radios: 3 ok, 5 failed.\n")) << o.err.toStdString();
    for (const QString& port : ports)
        EXPECT_EQ(o.err.count(QRegularExpression("(^|\\n)" + QRegularExpression::escape(port) + ": ")), 1)
            << port.toStdString() << "\n" << o.err.toStdString();

    const QList<QJsonObject> records = JsonLines(log);
    ASSERT_EQ(records.size(), 8);
    const QMap<QString, QJsonObject> by = ByPort(records);
    // identityAfter is the identity the radio reports after the write; where it is null, the
    // record must have no after values at all.
    const struct {
        QString port;
        const char* result;
        QJsonValue verified;
        const char* identityAfter;  // nullptr: no values after
    } expected[] = {
        {a.device(), "ok", true, "300001"},
        {b.device(), "ok", true, "300002"},
        {c.device(), "ok", true, "300003"},
        {ignoring.device(), "verify_failed", false, "123456"},
        {stalling.device(), "partial", QJsonValue(), nullptr},
        {unplugged.device(), "port_lost", QJsonValue(), nullptr},
        {silent.slavePath(), "not_found", QJsonValue(), nullptr},
        {held.slavePath(), "busy", QJsonValue(), nullptr},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.port.toStdString());
        const QJsonObject r = by.value(e.port);
        EXPECT_EQ(r["result"], e.result) << QJsonDocument(r).toJson().toStdString();
        EXPECT_EQ(r["verified"], e.verified);
        EXPECT_TRUE(IsoTimeWithOffset.match(r["time"].toString()).hasMatch()) << r["time"].toString().toStdString();
        EXPECT_GE(r["seconds"].toDouble(), 0.0);
        if (e.identityAfter) {
            const QJsonObject after = r["after"].toObject();
            EXPECT_EQ(after["identity"], e.identityAfter);
            // Ignored by one radio: what it still holds.
            EXPECT_EQ(after["channel"], e.result == QLatin1String("ok") ? 7 : 3);
            // The radios started without --id report 123456 before the write.
            EXPECT_EQ(r["before"].toObject()["identity"], "123456");
        } else {
            EXPECT_TRUE(r["after"].isNull());
        }
    }
    // Before: as read; serial settings not named in the file stay.
    EXPECT_EQ(by[b.device()]["before"].toObject()["channel"], 5);
    // b was found at 2400 odd and keeps 2400 after the write, since the file names no serial
    // settings.
    EXPECT_EQ(by[b.device()]["found_at"], QJsonObject({{"serial_rate", 2400}, {"parity", "odd"}}));
    EXPECT_EQ(by[b.device()]["after"].toObject()["serial_rate"], 2400);
    EXPECT_EQ(by[b.device()]["after"].toObject()["air_rate"], 4800);
    // failed_fields lists each field the read back did not confirm.
    EXPECT_EQ(by[ignoring.device()]["failed_fields"], QJsonArray({"air_rate", "identity", "channel"}));
    // The record splits the steps into those confirmed, the one sent without an answer, and those
    // never sent.
    EXPECT_EQ(by[stalling.device()]["steps"],
              QJsonObject({{"written", QJsonArray({"air_rate", "identity"})},
                           {"not_confirmed", QJsonArray({"channel"})},
                           {"not_written", QJsonArray({"serial"})}}));
    EXPECT_EQ(by[stalling.device()]["message"].toString().left(12), "Write error!");
    EXPECT_EQ(by[unplugged.device()]["steps"],
              QJsonObject({{"written", QJsonArray({"air_rate"})},
                           {"not_confirmed", QJsonArray({"identity"})},
                           {"not_written", QJsonArray({"channel", "serial"})}}));
    EXPECT_EQ(by[silent.slavePath()]["message"].toString().left(14), "Connect error!");
    EXPECT_TRUE(by[silent.slavePath()]["found_at"].isNull());

    // The same as rows, under one header.
    const QList<QStringList> rows = CsvRows(csv);
    // One header row plus eight records, 21 columns each. Each row is matched to its log record by
    // port; where a record has no after values, after_identity is expected to be an empty field.
    ASSERT_EQ(rows.size(), 9);
    const QStringList header = rows.first();
    EXPECT_EQ(header.size(), 21);
    EXPECT_EQ(header.mid(0, 3), QStringList({"time", "port", "device"}));
    for (const QStringList& row : rows.mid(1)) {
        ASSERT_EQ(row.size(), header.size()) << row.join('|').toStdString();
        const QJsonObject r = by.value(row[header.indexOf("port")]);
        EXPECT_EQ(row[header.indexOf("result")], r["result"].toString());
        EXPECT_EQ(row[header.indexOf("after_identity")], r["after"].toObject()["identity"].toString());
        EXPECT_EQ(row[header.indexOf("message")], r["message"].toString());
    }

    // A second run appends: no second header; unverified radios say so.
    const Outcome again = RunCli({"apply", file, "--ports", a.device() + "," + b.device(), "--no-verify", "--log", log,
                                  "--csv", csv});
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    const QList<QJsonObject> more = JsonLines(log);
    ASSERT_EQ(more.size(), 10);
    for (const QJsonObject& r : more.mid(8)) {
        EXPECT_EQ(r["result"], "ok");
        EXPECT_TRUE(r["verified"].isNull());
        // What was written, the identity kept as read.
        EXPECT_EQ(r["after"].toObject()["identity"], r["before"].toObject()["identity"]);
        EXPECT_EQ(r["after"].toObject()["channel"], 7);
    }
    EXPECT_EQ(CsvRows(csv).size(), 11);
}

// With allPorts, the three devices become COM1 to COM3 in device order. COM2 is held by cat and is
// passed over without a record. Identities count from 999998 and go to COM1 and COM3, so a
// passed-over port takes no number, and the run still ends with status 0.
TEST_F(DevTree, ApplyToAllPassesOverABusyPortAndNumbersTheOthers)
{
    Radio first({"--baud", "9600", "--parity", "N"});
    Radio third({"--baud", "2400", "--parity", "E"});
    test::PtyPair held;
    ASSERT_TRUE(held.ok() && !first.device().isEmpty() && !third.device().isEmpty());
    ASSERT_TRUE(QFile::link(first.device(), dir.filePath("dev/ttyUSB0")));
    ASSERT_TRUE(held.linkAs(dir.filePath("dev/ttyUSB1")));
    ASSERT_TRUE(QFile::link(third.device(), dir.filePath("dev/ttyUSB2")));
    test::OtherProgram cat({"cat"}, held.slavePath());
    ASSERT_TRUE(cat.ok());
    WriteFile(dir.filePath("channel.json"), R"({"format": "radiotool-parameters", "version": 1, "channel": 2})");

    Request r;
    r.command = Command::Apply;
    r.file = dir.filePath("channel.json");
    r.allPorts = true;
    r.identityFrom = 999998;
    r.logFile = dir.filePath("radios.jsonl");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    EXPECT_EQ(cli::Run(r, places, Language{1}, out, err), 0) << Contents(err).toStdString();
    EXPECT_TRUE(Contents(err).contains("COM2 (ttyUSB1): in use by another program, passed over.")) << Contents(err).toStdString();
    const QMap<QString, QJsonObject> by = ByPort(JsonLines(r.logFile));
    EXPECT_EQ(by.keys(), QStringList({"COM1", "COM3"}));
    EXPECT_EQ(by["COM1"]["after"].toObject()["identity"], "999998");
    EXPECT_EQ(by["COM3"]["after"].toObject()["identity"], "999999");
    EXPECT_EQ(by["COM3"]["device"], dir.filePath("dev/ttyUSB2"));
    EXPECT_TRUE(QDir(dir.filePath("lock")).isEmpty());
    std::fclose(out);
    std::fclose(err);
}

// Ctrl-C while the channel's write step waits for its answer: the radio has its air rate and
// identity, the channel may or may not have landed, the serial settings were never sent.
TEST(Apply, InterruptedMidWriteRecordsTheStepsThatLanded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Radio radio({"--baud", "9600", "--parity", "N", "--fault", "noanswer@9:-1"});
    ASSERT_FALSE(radio.device().isEmpty());
    WriteFile(dir.filePath("f.json"), R"({"format": "radiotool-parameters", "version": 1, "channel": 7, "air_rate": 4800})");
    Request r;
    r.command = Command::Apply;
    r.file = dir.filePath("f.json");
    r.ports = {radio.device()};
    r.identityFrom = 500001;
    r.logFile = dir.filePath("radios.jsonl");

    // The progress output goes into a pipe. Its read end is non-blocking so the timer can drain it
    // without stalling the event loop that RunApply runs.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    std::FILE* err = ::fdopen(fds[1], "w");
    ASSERT_TRUE(err);
    // The live lines show each step; once the identity has landed, the signal comes.
    QByteArray seen;
    bool sent = false;
    QTimer watch;
    watch.setInterval(20);
    // Every 20 ms the pipe is drained. The first time "Write 2/5" appears, SIGINT is raised once;
    // sent keeps it from being raised again.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        char buf[4096];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
            seen.append(buf, n);
        if (!sent && seen.contains("Write 2/5")) {
            sent = true;
            std::raise(SIGINT);
        }
    });
    watch.start();
    // RunApply runs in this process, so the timer fires while it works; Places{} is enough because
    // the port is named directly.
    const int status = RunApply(r, Places{}, Language{1}, err, true);
    watch.stop();
    // fclose also closes the pipe's write end; the read end is closed on its own.
    std::fclose(err);
    ::close(fds[0]);
    ASSERT_TRUE(sent) << seen.toStdString();
    EXPECT_EQ(status, 1);
    const QList<QJsonObject> records = JsonLines(r.logFile);
    ASSERT_EQ(records.size(), 1);
    const QJsonObject rec = records.first();
    EXPECT_EQ(rec["result"], "partial");
    // stopped_at names the step that was under way when the signal came.
    EXPECT_TRUE(rec["stopped_at"].toString().startsWith("Write 2/5")) << rec["stopped_at"].toString().toStdString();
    EXPECT_EQ(rec["steps"], QJsonObject({{"written", QJsonArray({"air_rate", "identity"})},
                                        {"not_confirmed", QJsonArray({"channel"})},
                                        {"not_written", QJsonArray({"serial"})}}));
    // After the interruption no process still has the device open.
    EXPECT_TRUE(findHolders(QStringLiteral("/proc"), radio.device()).empty());
}

} // namespace
} // namespace rt::cli
