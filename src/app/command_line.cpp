// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <QCommandLineParser>

namespace rt {

namespace {

struct QtOption {
    const char* name;
    bool takesValue;
};

// The options QApplication reads itself, on every platform and on X11.
constexpr QtOption QtOptions[] = {
    {"platform", true},   {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},   {"qwindowtitle", true},  {"session", true},
    {"display", true},    {"geometry", true},           {"style", true},         {"stylesheet", true},
    {"reverse", false},   {"widgetcount", false},
};

} // namespace

CommandLineAnswer AnswerWindowCommandLine(const QString& program, const QString& description, const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    for (const QtOption& q : QtOptions) {
        QCommandLineOption option(QString::fromLatin1(q.name), QString());
        if (q.takesValue)
            option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    return AnswerCommandLine(parser, program, args);
}

std::optional<int> ReadWindowCommandLine(int argc, char** argv, const QString& program, const QString& description)
{
    const CommandLineAnswer answer = AnswerWindowCommandLine(program, description, ArgumentList(argc, argv));
    if (answer.status)
        PrintCommandLineAnswer(answer);
    return answer.status;
}

} // namespace rt
