// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "serial/port_users.h"
#include "serial/serial_port.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct termios;

namespace rt {

// What a scan of input received with PARMRK on holds. The line discipline marks a character received
// in error as \377 \0 c (a break as \377 \0 \0) and doubles a real \377.
struct MarkScan {
    std::vector<std::uint8_t> data;  // received characters; a marked one stays (it was received, in error)
    std::uint32_t marks = 0;         // error marks found
    std::size_t pending = 0;         // trailing bytes of a mark not yet complete: scan them again with what follows
};
MarkScan scanMarkedInput(std::span<const std::uint8_t> in);

// Why opening `device` failed with errno `err`; a refused permission says which group owns the device
// and whether joining it would help.
OpenFailure openFailureFor(int err, const QString& device);

// A serial device opened through termios: exclusive (flock and TIOCEXCL), raw, 8 data bits, one stop
// bit, no flow control, never blocking on input. Writes wait until the bytes are out, bounded in time;
// writeSome never waits.
// Closing restores the device's attributes and lets go of its lock file.
class PosixSerialPort : public SerialPort {
public:
    // Opens the device at `path` (no lock file, no look for other users).
    static OpenResult openPath(const QString& path);
    // Opens the device at `path` unless another process uses it: one that holds its lock file in
    // lockDir, or has it open (procDir/<pid>/fd). The device is opened first; its lock and the look
    // for holders are then about the device opened (its /proc/self/fd path, its st_dev and st_rdev).
    // The port keeps the lock file it made until closed.
    static OpenResult openUnused(const QString& path, const QString& lockDir, const QString& procDir);
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    bool getSettings(LineSettings& out) override;
    bool setSettings(const LineSettings& in) override;
    void purge(std::uint32_t mask) override;
    bool poll(std::uint32_t& errors, CommStatus& status) override;
    std::size_t read(std::uint8_t* buffer, std::size_t n) override;
    std::size_t write(const std::uint8_t* data, std::size_t n) override;
    std::size_t writeSome(const std::uint8_t* data, std::size_t n) override;
    bool gone() const override { return gone_; }

private:
    struct ErrorCounts {
        int frame = 0, overrun = 0, parity = 0, brk = 0, bufOverrun = 0;
    };

    PosixSerialPort(int fd, const ::termios& saved);
    static int openDevice(const QString& path);
    // Makes the open descriptor the port (exclusive, raw); closes it on failure.
    static OpenResult setUp(int fd, const QString& path);
    // True (and the port is gone from now on) when err says the device has gone away.
    bool vanished(int err);
    void markGone();
    void adoptMode(const ::termios& t);
    bool readCounts(ErrorCounts& out);
    void fillMarked();
    void waitDrained(std::int64_t deadlineMs);

    int fd_ = -1;
    DeviceLock lock_;
    std::unique_ptr<::termios> saved_;  // the attributes found at open, put back at close
    bool gone_ = false;
    bool marking_ = false;           // PARMRK on: input passes through rx_
    std::uint32_t rate_ = 0;
    unsigned bitsPerChar_ = 10;
    std::vector<std::uint8_t> rx_;   // received characters, marks removed
    std::vector<std::uint8_t> partial_;  // start of a mark not yet complete
    std::uint32_t marks_ = 0;        // marks seen since the last poll
    bool haveCounts_ = false;
    ErrorCounts counts_;
};

// Opens "COM1" ... "COM9" as the n-th serial device present under devDir at the moment of opening,
// unless another process uses it (its lock file in lockDir, its descriptors under procDir).
class PosixPortOpener : public PortOpener {
public:
    explicit PosixPortOpener(QString devDir = QStringLiteral("/dev"),
                             QString sysTtyDir = QStringLiteral("/sys/class/tty"),
                             QString lockDir = QStringLiteral("/run/lock"), QString procDir = QStringLiteral("/proc"));
    OpenResult open(const QString& name) override;
    QString describe(const QString& name) override;
    QString deviceName(const QString& name) override;
    QString adapterKey(const QString& name) override;
    // The devices present, each with what it is and its adapter's identity.
    QString presentPorts() override;
    // Hears of devices coming and going in devDir (inotify), without opening any.
    std::unique_ptr<PortWatch> watchPorts() override;

private:
    QString devDir_;
    QString sysTtyDir_;
    QString lockDir_;
    QString procDir_;
};

} // namespace rt
