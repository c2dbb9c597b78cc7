// SPDX-License-Identifier: GPL-3.0-or-later
// The ports of Windows: those the port dialog offers that stand for a device. Windows does not say
// who holds a port, so none has holders.
#include "cli/port_list.h"

#include "serial/win_port.h"

namespace rt::cli {

std::vector<ListedPort> PresentPorts(const Places&)
{
    std::vector<ListedPort> ports;
    for (const WinPortEntry& p : presentWinPorts())
        ports.push_back({p.name, p.device, p.description, {}});
    return ports;
}

} // namespace rt::cli
