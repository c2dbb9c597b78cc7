// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/command_line.h"

#include <functional>
#include <optional>
#include <vector>

namespace rt {

// The command line of the window programs: -h/--help, -v/--version, and Qt's standard options
// (-platform, -style, -display, ...), which are accepted and left for Qt. No other argument is taken.
CommandLineAnswer AnswerWindowCommandLine(const QString& program, const QString& description, const QStringList& args);

// An option with a value that one window program takes beyond the shared ones. `check` says why a
// value given is not taken (empty: it is).
struct WindowOption {
    QString name;
    QString valueName;
    QString description;
    std::function<QString(const QString&)> check;
};

// As above, also taking `extra`; the values given (empty where an option was not given) go to `values`
// in the order of `extra`. A value its check refuses ends the program with the reason and the usage.
CommandLineAnswer AnswerWindowCommandLine(const QString& program, const QString& description, const QStringList& args,
                                          const std::vector<WindowOption>& extra, QStringList* values);
std::optional<int> ReadWindowCommandLine(int argc, char** argv, const QString& program, const QString& description,
                                         const std::vector<WindowOption>& extra, QStringList* values);

// Reads the command line before any window exists, so --help and --version need no display. Returns
// the exit status when the answer ends the program (printed already), nothing when it should start.
std::optional<int> ReadWindowCommandLine(int argc, char** argv, const QString& program, const QString& description);

} // namespace rt
