// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <string>
#include <sys/types.h>
#include <vector>

namespace rt::test {

// A process of another program, started by a test and ended with it (killed if still running).
class OtherProgram {
public:
    // Runs argv (found on PATH) and returns once the program runs; with `input`, the program has that
    // file open as its standard input, as `cat < /dev/ttyUSB0` has.
    explicit OtherProgram(const std::vector<std::string>& argv, const QString& input = {});
    ~OtherProgram();
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    bool ok() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Waits until it has ended; its id then belongs to no process (until the system reuses it).
    void waitEnd();

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

} // namespace rt::test
