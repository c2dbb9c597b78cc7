#include "app/command_line.h"
#include "app/run_program.h"
#include "serial/posix_port.h"

int main(int argc, char** argv)
{
    if (const auto status = rt::ReadWindowCommandLine(
            argc, argv, QStringLiteral("radiotool"),
            QStringLiteral("Sets up and exercises a serial data radio: finds it on a serial port, reads and\n"
                           "writes its parameters, and uses it as a data link. Serial ports need the\n"
                           "'dialout' group: sudo adduser \"$USER\" dialout, then log in again.")))
        return *status;
    return rt::RunProgram(argc, argv, [] { return std::make_unique<rt::PosixPortOpener>(); });
}
