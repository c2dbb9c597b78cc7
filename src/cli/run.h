// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "cli/command.h"
#include "cli/target.h"
#include "radio/param_file.h"

#include <QString>
#include <cstdio>

namespace rt {
struct Language;
}

namespace rt::cli {

// What the port dialog would show, a port a line (or one JSON array): the name, the device, what it
// is, and who holds a busy one. Status 3 when there is no serial device.
CommandLineAnswer ListPorts(const Places& places, bool json, const Language& lang);

// The radio as `read` prints it: one JSON object, or lines for a reader.
struct RadioReport {
    QString port;
    QString device;
    SerialChoice foundAt;
    RadioParameters radio;
    std::optional<bool> verified;  // write only
};
QByteArray RadioJson(const RadioReport& r);
QString RadioText(const RadioReport& r, const Language& lang);

// Runs a request on the event loop that the caller's QCoreApplication provides; returns the status.
int Run(const Request& request, const Places& places, const Language& lang, std::FILE* out, std::FILE* err);

} // namespace rt::cli
