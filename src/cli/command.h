// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/command_line.h"
#include "radio/fields.h"
#include "radio/param_file.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace rt::cli {

// The exit statuses, as --help documents them.
enum Status : int {
    Done = 0,       // done (and verified)
    RadioFailed = 1,  // not found, write or verify failed, port lost, interrupted
    BadUsage = 2,   // bad usage or a bad value: nothing was opened or sent
    NoPort = 3,     // no port to work on: cannot be opened, busy, none present
};

enum class Command { Ports, Read, Save, Write, Apply };

// What one run is asked to do, its values checked.
struct Request {
    Command command = Command::Ports;
    QString port;   // "COMn" or a device path
    QString file;   // save: the parameter file to make; apply: the one to put on the radios
    bool json = false;
    bool verify = true;
    // write: the values named; the rest stay as the radio holds them.
    RadioParameters values;
    // apply: the ports as listed, or every free one; consecutive identities from a first one; where
    // the record goes.
    QStringList ports;
    bool allPorts = false;
    std::optional<std::uint32_t> identityFrom;
    QString logFile;
    QString csvFile;
};

struct ParsedCommandLine {
    std::optional<Request> request;  // nothing when `answer` ends the run
    CommandLineAnswer answer;
};

inline const QString ProgramName = QStringLiteral("radiotool-cli");

// Reads the arguments (the program's name first). Help and version end with status 0, anything
// that is not a whole valid request with status 2, before any port is touched.
ParsedCommandLine ParseCommandLine(const QStringList& args);

QString HelpText();

} // namespace rt::cli
