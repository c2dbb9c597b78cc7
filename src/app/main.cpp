#include "app/run_program.h"
#include "serial/posix_port.h"

int main(int argc, char** argv)
{
    return rt::RunProgram(argc, argv, [] { return std::make_unique<rt::PosixPortOpener>(); });
}
