// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The test's end of the station (tests/serial/wine_com_station.py) that holds, under Wine, the far
// sides of the COM ports: pseudo-terminals, or the simulated radio of this machine on one.
#include "support/port_checks.h"

#include <cstdint>
#include <map>
#include <string>

namespace rt::test {

class Station {
public:
    Station();  // connects to RADIOTOOL_STATION
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Empty once connected.
    const std::string& error() const { return error_; }

    // One request, its answer without "ok "; throws on an error answer.
    std::string ask(const std::string& request);

    void plug(int com) { ask("plug " + std::to_string(com)); }
    void hangup(int com) { ask("hangup " + std::to_string(com)); }
    // Nothing behind COMcom: Wine still has the name, and opens it as no serial device.
    void unplug(int com) { ask("unplug " + std::to_string(com)); }
    // A plain file behind COMcom: an open of it with share mode 0 makes it busy for every other, which
    // Wine does for files only (on Windows a port is busy so).
    void file(int com) { ask("file " + std::to_string(com)); }
    // The simulated radio behind COMcom, started with radiotool-sim's options `args`.
    void radio(int com, const std::string& args) { ask("radio " + std::to_string(com) + " " + args); }
    std::map<std::string, int> attrs(int com);
    void send(int com, const Bytes& bytes);
    Bytes receive(int com, std::size_t n, int ms = 3000);

private:
    std::uintptr_t socket_;
    std::string error_;
};

} // namespace rt::test
