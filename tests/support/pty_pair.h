// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <cstddef>
#include <cstdint>
#include <termios.h>
#include <vector>

namespace rt::test {

// A pseudo-terminal pair for tests of the real serial backend: the test holds the master end and plays
// the far side of the line; the program under test opens the slave by its path (or a link to it).
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master_ >= 0; }
    const QString& error() const { return error_; }
    int master() const { return master_; }
    const QString& slavePath() const { return slavePath_; }

    // The slave's attributes as its user set them (on Linux the master reads the slave's).
    bool slaveAttributes(termios& out) const;
    // Makes linkPath a symbolic link to the slave, as udev links a device.
    bool linkAs(const QString& linkPath) const;
    // Puts bytes on the slave's input; false if the master would not take them all within a second.
    bool send(const std::vector<std::uint8_t>& bytes);
    // What the slave wrote: waits until n bytes came, the slave closed, or timeoutMs passed.
    std::vector<std::uint8_t> receive(std::size_t n, int timeoutMs = 2000);
    // Hangs the line up: the slave sees its far end gone.
    void closeMaster();

private:
    int master_ = -1;
    QString slavePath_;
    QString error_;
};

} // namespace rt::test
