// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <optional>

class QCommandLineParser;

namespace rt {

// The version of the programs, taken from the project.
QString ProgramVersion();

// What a command line asks for. `status` is empty when the program should run with the parser's
// values; otherwise the program prints `out` and `err` and ends with `status`.
struct CommandLineAnswer {
    std::optional<int> status;
    QString out;
    QString err;
};

// The command-line manners every program here shares. Adds -h/--help and -v/--version to `parser`,
// reads `args` (the program's name first) and answers: help or the version on standard output with
// status 0; an unknown option or an argument where none is taken, the reason and the usage on
// standard error with status 2. Options are read as long options even with one dash, as Qt's own
// (-platform, -style) are. `program` names the program in the version line and in error messages.
CommandLineAnswer AnswerCommandLine(QCommandLineParser& parser, const QString& program, const QStringList& args);

// The usage on standard error after `reason`, status 2: for a value the program itself rejects.
CommandLineAnswer RejectCommandLine(const QCommandLineParser& parser, const QString& program, const QString& reason);

// Writes the answer's texts to standard output and standard error.
void PrintCommandLineAnswer(const CommandLineAnswer& answer);

// The arguments as Qt sees them: decoded from the local 8-bit encoding, on Windows taken whole from
// the wide command line the process was started with.
QStringList ArgumentList(int argc, char** argv);

} // namespace rt
