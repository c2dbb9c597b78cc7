// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line manners every program shares: help and version on stdout with status 0, a wrong
// argument with the reason and the usage on stderr and status 2.
#include "core/command_line.h"

#include <QCommandLineParser>
#include <gtest/gtest.h>

namespace rt {
namespace {

// Checks how AnswerCommandLine and RejectCommandLine answer a small program that has one
// value-taking option, --baud. Each Case lists the arguments after the program's name and the
// status expected, where no status means the program goes on. It also gives a text that stdout and
// stderr must each contain; an empty text means that stream must stay empty.
struct Case {
    const char* name;
    QStringList args;  // after the program's name
    std::optional<int> status;
    const char* outHas;  // empty: nothing on stdout
    const char* errHas;  // empty: nothing on stderr
};

// A program with one option of its own that takes a value.
CommandLineAnswer Answer(QCommandLineParser& parser, const QStringList& args)
{
    parser.setApplicationDescription(QStringLiteral("Plays a radio."));
    parser.addOption(QCommandLineOption(QStringLiteral("baud"), QStringLiteral("Serial rate."), QStringLiteral("rate")));
    // The program's name goes first because the parser takes the first argument as the program
    // itself.
    return AnswerCommandLine(parser, QStringLiteral("radiotool-sim"), QStringList{QStringLiteral("radiotool-sim")} + args);
}

void Expect(const Case& c, const CommandLineAnswer& a)
{
    SCOPED_TRACE(c.name);
    EXPECT_EQ(a.status, c.status);
    // An empty expectation means "nothing at all", so any stray output fails the case.
    if (*c.outHas)
        EXPECT_TRUE(a.out.contains(QString::fromUtf8(c.outHas))) << a.out.toStdString();
    else
        EXPECT_TRUE(a.out.isEmpty()) << a.out.toStdString();
    if (*c.errHas)
        EXPECT_TRUE(a.err.contains(QString::fromUtf8(c.errHas))) << a.err.toStdString();
    else
        EXPECT_TRUE(a.err.isEmpty()) << a.err.toStdString();
}

TEST(CommandLineTest, AnswersHelpVersionAndWrongArguments)
{
    // In "unknown before help", the wrong argument wins over --help: status 2 and the usage on
    // stderr, nothing on stdout.
    const Case cases[] = {
        {"nothing", {}, std::nullopt, "", ""},
        {"own option", {"--baud", "4800"}, std::nullopt, "", ""},
        {"help", {"--help"}, 0, "Plays a radio.", ""},
        {"short help", {"-h"}, 0, "--baud <rate>", ""},
        {"version", {"--version"}, 0, "radiotool-sim 1.02\n", ""},
        {"short version", {"-v"}, 0, "radiotool-sim 1.02\n", ""},
        {"unknown option", {"--bogus"}, 2, "", "radiotool-sim: Unknown option 'bogus'."},
        {"unknown short option", {"-x"}, 2, "", "Unknown option 'x'"},
        {"unknown before help", {"--bogus", "--help"}, 2, "", "Usage:"},
        {"option without its value", {"--baud"}, 2, "", "Missing value after '--baud'."},
        {"stray argument", {"file.txt"}, 2, "", "radiotool-sim: Unexpected argument 'file.txt'."},
    };
    for (const Case& c : cases) {
        // Answer adds --baud to the parser it gets, so each case needs a parser of its own.
        QCommandLineParser parser;
        Expect(c, Answer(parser, c.args));
    }
}

TEST(CommandLineTest, WrongArgumentShowsTheHelpAfterTheReason)
{
    QCommandLineParser helpParser;
    const QString help = Answer(helpParser, {"--help"}).out;
    QCommandLineParser parser;
    const CommandLineAnswer wrong = Answer(parser, {"--bogus"});
    // The exact form is the reason, one blank line, then the same text --help prints.
    EXPECT_EQ(wrong.err, "radiotool-sim: Unknown option 'bogus'.\n\n" + help);
    EXPECT_EQ(ProgramVersion(), QStringLiteral("1.02"));
}

TEST(CommandLineTest, ProgramsOwnRejectionCarriesTheUsage)
{
    QCommandLineParser parser;
    // No status means the arguments were accepted; the parser still holds the value for the
    // program's own check below.
    ASSERT_FALSE(Answer(parser, {"--baud", "123"}).status);
    EXPECT_EQ(parser.value(QStringLiteral("baud")), QStringLiteral("123"));
    const CommandLineAnswer bad =
        RejectCommandLine(parser, QStringLiteral("radiotool-sim"), QStringLiteral("bad value for --baud: 123"));
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.out.isEmpty());
    EXPECT_TRUE(bad.err.startsWith("radiotool-sim: bad value for --baud: 123\n\nUsage:")) << bad.err.toStdString();
    EXPECT_TRUE(bad.err.contains("--baud <rate>"));
}

} // namespace
} // namespace rt
