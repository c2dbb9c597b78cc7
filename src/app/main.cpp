// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"
#include "app/run_program.h"
#ifdef _WIN32
#include "serial/win_port.h"
using PlatformPortOpener = rt::WinPortOpener;
#define RADIOTOOL_PORT_NOTE ""
#else
#include "serial/posix_port.h"
using PlatformPortOpener = rt::PosixPortOpener;
#define RADIOTOOL_PORT_NOTE \
    " Serial ports need the\n'dialout' group: sudo adduser \"$USER\" dialout, then log in again."
#endif

int main(int argc, char** argv)
{
    if (const auto status = rt::ReadWindowCommandLine(
            argc, argv, QStringLiteral("radiotool"),
            QStringLiteral("Sets up and exercises a serial data radio: finds it on a serial port, reads and\n"
                           "writes its parameters, and uses it as a data link." RADIOTOOL_PORT_NOTE)))
        return *status;
    return rt::RunProgram(argc, argv, [] { return std::make_unique<PlatformPortOpener>(); });
}
