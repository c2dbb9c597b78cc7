// SPDX-License-Identifier: GPL-3.0-or-later
// The window programs' command line, and all three programs answering it before any window exists.
#include "app/command_line.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <cstring>

#ifndef RADIOTOOL_PATH
#error "RADIOTOOL_PATH, RADIOTOOL_DEMO_PATH and RADIOTOOL_SIM_PATH must name the programs"
#endif

namespace rt {
namespace {

// Prepends "radiotool" as the first argument, since AnswerWindowCommandLine takes the whole
// argument list with the program's name first; no extra options are given and no values are
// collected.
CommandLineAnswer Answer(const QStringList& args)
{
    return AnswerWindowCommandLine(QStringLiteral("radiotool"), QStringLiteral("Sets up a radio."),
                                   QStringList{QStringLiteral("radiotool")} + args);
}

TEST(WindowCommandLineTest, QtsOwnOptionsAreLeftForQtAndKeptOutOfTheHelp)
{
    // An empty status means the command line lets the program go on and start; a number is the
    // exit status the program returns at once, 0 after help and 2 after a mistake.
    struct Case {
        QStringList args;
        std::optional<int> status;
    };
    // Qt's options are taken with one or two dashes, and those that take a value consume the next
    // argument. So a bare "-platform" fails with 2, and "-h" after "-style fusion" still reaches
    // the help.
    const Case cases[] = {
        {{"-platform", "offscreen"}, std::nullopt},
        {{"--style", "fusion", "-reverse", "-qwindowtitle", "x"}, std::nullopt},
        {{"-display", ":1", "-geometry", "800x600"}, std::nullopt},
        {{"-platform"}, 2},              // its value is missing
        {{"-style", "fusion", "-h"}, 0},  // help still answers
        {{"-reverse", "--bogus"}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Answer(c.args).status, c.status) << c.args.join(' ').toStdString();

    // Qt's options are accepted but must not be advertised. The loop below checks that none of
    // their names appears anywhere in the help text.
    const QString help = Answer({"--help"}).out;
    EXPECT_TRUE(help.startsWith("Usage: ")) << help.toStdString();
    EXPECT_TRUE(help.contains("Sets up a radio."));
    for (const char* qt : {"platform", "style", "display", "reverse"})
        EXPECT_FALSE(help.contains(QLatin1String(qt))) << qt;
}

TEST(WindowCommandLineTest, AProgramsOwnOptionIsListedCheckedAndHandedOver)
{
    // An extra option has a name, the name of its value, a help line and a checker. The checker
    // returns an empty string to accept a value, or the message to print; here only "bad" is
    // refused.
    const std::vector<WindowOption> extra{{QStringLiteral("line-errors"), QStringLiteral("share"),
                                           QStringLiteral("Damaged bytes."), [](const QString& v) {
                                               return v == QLatin1String("bad") ? QStringLiteral("not a share") : QString();
                                           }}};
    struct Case {
        QStringList args;
        std::optional<int> status;
        QString value;  // handed over when the program starts
    };
    const Case cases[] = {
        {{"--line-errors", "0.25"}, std::nullopt, "0.25"},
        {{"-platform", "offscreen"}, std::nullopt, ""},  // not given: empty
        {{"--line-errors", "bad"}, 2, ""},
        {{"--line-errors"}, 2, ""},  // its value is missing
    };
    // The values list gets one entry per extra option, in the order of the extras. An option that
    // was not given leaves an empty string.
    for (const Case& c : cases) {
        QStringList values;
        const CommandLineAnswer a = AnswerWindowCommandLine(QStringLiteral("radiotool-demo"), QStringLiteral("Demo."),
                                                            QStringList{QStringLiteral("radiotool-demo")} + c.args,
                                                            extra, &values);
        EXPECT_EQ(a.status, c.status) << c.args.join(' ').toStdString();
        // Values are compared only when the program goes on, because after a refusal nothing is
        // handed over.
        if (!c.status) {
            EXPECT_EQ(values, QStringList{c.value}) << c.args.join(' ').toStdString();
        }
    }
    QStringList values;
    const CommandLineAnswer rejected = AnswerWindowCommandLine(
        QStringLiteral("radiotool-demo"), QStringLiteral("Demo."), {"radiotool-demo", "--line-errors", "bad"}, extra, &values);
    // A refused value prints the program's name, the checker's message, a blank line and then the
    // usage, all on standard error.
    EXPECT_TRUE(rejected.err.startsWith("radiotool-demo: not a share\n\nUsage:")) << rejected.err.toStdString();
    const QString help = AnswerWindowCommandLine(QStringLiteral("radiotool-demo"), QStringLiteral("Demo."),
                                                 {"radiotool-demo", "--help"}, extra, &values).out;
    // The help shows the option with its value name in angle brackets, followed by its help line.
    EXPECT_TRUE(help.contains("--line-errors <share>")) << help.toStdString();
    EXPECT_TRUE(help.contains("Damaged bytes."));
}

// The programs as installed: with no display at all, and Qt told to use X11, a program that made a
// window's application object would fail instead of answering.
TEST(ProgramCommandLineTest, ProgramsAnswerWithoutADisplay)
{
    struct Case {
        const char* program;
        QStringList args;
        int status;
        const char* outStart;
        const char* errStart;
    };
    const Case cases[] = {
        {RADIOTOOL_PATH, {"--help"}, 0, "Usage: radiotool [options]\n", ""},
        {RADIOTOOL_PATH, {"--version"}, 0, "radiotool 1.02\n", ""},
        {RADIOTOOL_PATH, {"-platform", "xcb", "-v"}, 0, "radiotool 1.02\n", ""},
        {RADIOTOOL_PATH, {"--bogus"}, 2, "", "radiotool: Unknown option 'bogus'.\n\nUsage: radiotool [options]"},
        {RADIOTOOL_DEMO_PATH, {"-h"}, 0, "Usage: radiotool-demo [options]\n", ""},
        {RADIOTOOL_DEMO_PATH, {"--version"}, 0, "radiotool-demo 1.02\n", ""},
        {RADIOTOOL_DEMO_PATH, {"COM1"}, 2, "", "radiotool-demo: Unexpected argument 'COM1'."},
        {RADIOTOOL_DEMO_PATH, {"--line-errors", "1.5"}, 2, "",
         "radiotool-demo: --line-errors takes a share of the bytes from 0 to 1, not '1.5'."},
        {RADIOTOOL_SIM_PATH, {"--help"}, 0, "Usage: radiotool-sim [options]\n", ""},
        {RADIOTOOL_SIM_PATH, {"--version"}, 0, "radiotool-sim 1.02\n", ""},
        {RADIOTOOL_SIM_PATH, {"--bogus"}, 2, "", "radiotool-sim: Unknown option 'bogus'."},
        {RADIOTOOL_SIM_PATH, {"--parity", "X"}, 2, "", "radiotool-sim: bad value for --parity: X\n\nUsage:"},
    };
    // Both display variables are removed so that neither X11 nor Wayland can be reached, while the
    // rest of the environment is kept so the programs still run.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args.join(' ').toStdString());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QString::fromUtf8(c.program), c.args);
        // Waits up to ten seconds. ASSERT ends the test if a program hangs, since its output would
        // be incomplete.
        ASSERT_TRUE(p.waitForFinished(10000));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        // A crash while trying to reach a display would show up as a crash exit rather than as a
        // wrong exit code.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.status) << err.toStdString();
        // Only the start of each stream is compared. An empty expected start matches anything
        // through left(0), so the next line requires the stream to be empty exactly when the
        // expected start is empty.
        EXPECT_EQ(out.left(int(std::strlen(c.outStart))), QString::fromUtf8(c.outStart));
        EXPECT_EQ(out.isEmpty(), !*c.outStart) << out.toStdString();
        // The same prefix and emptiness checks apply to standard error. For example, "--bogus" to
        // radiotool must start with the message followed by the usage.
        EXPECT_EQ(err.left(int(std::strlen(c.errStart))), QString::fromUtf8(c.errStart));
        EXPECT_EQ(err.isEmpty(), !*c.errStart) << err.toStdString();
    }
}

} // namespace
} // namespace rt
