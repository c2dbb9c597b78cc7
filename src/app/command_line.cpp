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
    return AnswerWindowCommandLine(program, description, args, {}, nullptr);
}

CommandLineAnswer AnswerWindowCommandLine(const QString& program, const QString& description, const QStringList& args,
                                          const std::vector<WindowOption>& extra, QStringList* values)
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
    for (const WindowOption& w : extra)
        parser.addOption(QCommandLineOption(w.name, w.description, w.valueName));
    CommandLineAnswer answer = AnswerCommandLine(parser, program, args);
    if (answer.status)
        return answer;
    for (const WindowOption& w : extra) {
        const QString value = parser.isSet(w.name) ? parser.value(w.name) : QString();
        if (parser.isSet(w.name) && w.check) {
            if (const QString why = w.check(value); !why.isEmpty())
                return RejectCommandLine(parser, program, why);
        }
        if (values)
            values->append(value);
    }
    return answer;
}

std::optional<int> ReadWindowCommandLine(int argc, char** argv, const QString& program, const QString& description)
{
    return ReadWindowCommandLine(argc, argv, program, description, {}, nullptr);
}

std::optional<int> ReadWindowCommandLine(int argc, char** argv, const QString& program, const QString& description,
                                         const std::vector<WindowOption>& extra, QStringList* values)
{
    const CommandLineAnswer answer =
        AnswerWindowCommandLine(program, description, ArgumentList(argc, argv), extra, values);
    if (answer.status)
        PrintCommandLineAnswer(answer);
    return answer.status;
}

} // namespace rt
