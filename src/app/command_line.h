// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/command_line.h"

#include <optional>

namespace rt {

// The command line of the window programs: -h/--help, -v/--version, and Qt's standard options
// (-platform, -style, -display, ...), which are accepted and left for Qt. No other argument is taken.
CommandLineAnswer AnswerWindowCommandLine(const QString& program, const QString& description, const QStringList& args);

// Reads the command line before any window exists, so --help and --version need no display. Returns
// the exit status when the answer ends the program (printed already), nothing when it should start.
std::optional<int> ReadWindowCommandLine(int argc, char** argv, const QString& program, const QString& description);

} // namespace rt
