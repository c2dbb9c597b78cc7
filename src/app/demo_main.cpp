// SPDX-License-Identifier: GPL-3.0-or-later
// radiotool-demo: the program with COM1 bound to a simulated radio, so every feature can be tried
// without hardware (see DemoOpener).
#include "app/command_line.h"
#include "app/demo_opener.h"
#include "app/run_program.h"

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    if (const auto status = rt::ReadWindowCommandLine(
            argc, argv, QStringLiteral("radiotool-demo"),
            QStringLiteral("radiotool with COM1 bound to a simulated radio (4800 bit/s, even parity) whose far\n"
                           "station answers what the terminal sends, to try every feature without hardware.")))
        return *status;
    std::fprintf(stderr, "radiotool-demo: COM1 is a simulated radio at 4800 bit/s, even parity; "
                         "its far station answers what the terminal sends.\n");
    return rt::RunProgram(argc, argv, [] { return std::make_unique<rt::DemoOpener>(); });
}
