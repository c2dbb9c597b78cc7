// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/command_line.h"

#include "core/text_out.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#include <shellapi.h>
#endif

#ifndef RADIOTOOL_VERSION
#error "RADIOTOOL_VERSION must hold the project's version"
#endif

namespace rt {

namespace {

// The parser's help text names the program by the application's first argument, so it needs an
// application object. The programs answer --help before they have one (a window program cannot make
// its own without a display), so a plain one stands in for that moment.
QString UsageOf(const QCommandLineParser& parser, const QString& program)
{
    if (QCoreApplication::instance())
        return parser.helpText();
    int argc = 1;
    QByteArray name = program.toLocal8Bit();
    char* argv[] = {name.data(), nullptr};
    QCoreApplication standIn(argc, argv);
    return parser.helpText();
}

} // namespace

QString ProgramVersion() { return QStringLiteral(RADIOTOOL_VERSION); }

CommandLineAnswer AnswerCommandLine(QCommandLineParser& parser, const QString& program, const QStringList& args)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and ends."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version and ends."));
    parser.addOption(help);
    parser.addOption(version);

    if (!parser.parse(args))
        return RejectCommandLine(parser, program, parser.errorText());
    if (parser.isSet(help))
        return {0, UsageOf(parser, program), {}};
    if (parser.isSet(version))
        return {0, program + QLatin1Char(' ') + ProgramVersion() + QLatin1Char('\n'), {}};
    if (!parser.positionalArguments().isEmpty())
        return RejectCommandLine(parser, program,
                                 QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first()));
    return {};
}

CommandLineAnswer RejectCommandLine(const QCommandLineParser& parser, const QString& program, const QString& reason)
{
    return {2, {}, program + QStringLiteral(": ") + reason + QStringLiteral("\n\n") + UsageOf(parser, program)};
}

void PrintCommandLineAnswer(const CommandLineAnswer& answer)
{
    WriteText(stdout, answer.out);
    WriteText(stderr, answer.err);
}

QStringList ArgumentList(int argc, char** argv)
{
    QStringList list;
#ifdef Q_OS_WIN
    // argv holds the arguments in the ANSI code page, which has no characters for most of what a
    // user can type (a Chinese file name on an English system): the system's own wide command line,
    // when it splits into as many arguments.
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        if (count == argc) {
            for (int i = 0; i < count; ++i)
                list << QString::fromWCharArray(wide[i]);
        }
        LocalFree(wide);
        if (count == argc)
            return list;
    }
#endif
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

} // namespace rt
