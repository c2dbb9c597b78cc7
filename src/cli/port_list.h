// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/command_line.h"
#include "serial/serial_port.h"

#include <QString>
#include <vector>

namespace rt {
struct Language;
}

namespace rt::cli {

struct Places;

// A port as `ports` lists it.
struct ListedPort {
    QString port;         // the name --port takes: "COMn", or a device path where COMn does not reach
    QString device;
    QString description;  // what it is; empty when the system does not say
    std::vector<PortHolder> holders;
    QString usbSerial;    // the USB adapter's serial number; empty where the system does not know one
};

// The ports present now, as the window's port dialog shows them on this system.
std::vector<ListedPort> PresentPorts(const Places& places);

// The answer of `ports`: a line a port, or one JSON array; status 3 without a port.
CommandLineAnswer PortListAnswer(const std::vector<ListedPort>& ports, bool json, const Language& lang);

} // namespace rt::cli
