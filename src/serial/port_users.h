// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "serial/serial_port.h"

#include <QString>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <sys/types.h>
#include <vector>

namespace rt {

// The name of a device's UUCP lock file: "LCK.." and the device's path below /dev with '/' made '_'
// (LCK..ttyUSB0, LCK..pts_3), or its file name when it lies elsewhere.
QString lockFileName(const QString& devicePath);

// The process id a lock file's text names, for any bytes at all (a fuzz target feeds it):
// - text: the first line is optional blanks, 1 to 10 digits, optional blanks (or a '\r'), then a
//   newline or the end. That covers the FHS form ("      1234\n", what minicom and lockdev write and
//   read), a bare number, and Qt's QLockFile ("1234\nappname\nhostname\n" and more lines);
// - otherwise exactly 4 bytes: a native int, as old UUCP and Kermit wrote, taken only from 1 to
//   4194304 (the largest process id Linux gives), so that 4 bytes of text are not taken for one.
// The id is 1 .. 2^31-1; nullopt when the text names none (empty, not a number, 0, too large).
std::optional<qint64> lockFilePid(std::span<const std::uint8_t> text);

// The UUCP lock file of one device, kept while this object lives. The file holds this process's id as
// ten right-aligned digits and a newline, the form other serial programs write and read, then this
// program's path and the host name, one a line, which Qt's QLockFile reads to see that the process
// lives; it is kept open under flock() all the while, which QLockFile also honours (it takes any lock
// older than its stale time of 30 s unless it can flock it). It is made under a random private name in
// the directory (O_EXCL, never through a link) and then linked to its name, so nobody ever sees it
// without its text.
class DeviceLock {
public:
    DeviceLock() = default;
    ~DeviceLock();
    DeviceLock(DeviceLock&& other) noexcept;
    DeviceLock& operator=(DeviceLock&& other) noexcept;
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

    // Takes the lock of `devicePath` in lockDir, or returns who holds it (nothing taken then):
    // - a lock whose process lives (kill(pid, 0) does not say ESRCH) is that process's, named through
    //   procDir/<pid>/comm;
    // - what cannot be judged is held, by a holder that cannot be told (pid 0): a lock that is not a
    //   regular file (a FIFO, a link, a directory), cannot be read, names no process, is empty and
    //   younger than 5 s (its writer may be about to write), or is kept under flock by someone;
    // - a lock whose process is gone (or empty for 5 s or more) is removed, but only if it is still
    //   the file judged (same inode, same text) right before the removal, and then this one is made.
    // Where the directory cannot be written the device is used without a lock; so it is when this
    // process holds the lock already (through another port).
    std::optional<PortHolder> take(const QString& lockDir, const QString& devicePath, const QString& procDir);
    // Removes the lock file if this object made it and it is still that file (not one that another
    // program put in its place), and lets go of it.
    void release();
    // The file this object made, empty when none.
    const QString& file() const { return file_; }

    // For tests: called each time take() has judged a lock in the way stale, before it checks the
    // file again and removes it; a test replaces the file here to play a program racing this one.
    void setStaleJudgedHook(std::function<void()> hook) { staleJudged_ = std::move(hook); }

private:
    QString file_;
    int fd_ = -1;  // the lock file, open and under flock while held
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    std::function<void()> staleJudged_;
};

// What device a descriptor is open on. A device number names the same device in every file system
// that has a node for it (a container's own /dev node of ttyUSB0 is our ttyUSB0), except for a
// pseudo-terminal: each devpts instance numbers its own, so a container's pts/3 is another device than
// ours with the same number, and only the same instance (st_dev) makes it the same.
struct DeviceId {
    dev_t dev = 0;             // st_dev: the file system the node lies in
    dev_t rdev = 0;            // st_rdev: the device number
    bool perInstance = false;  // a pseudo-terminal: the same device only in the same devpts instance
};

// The device open on `fd`; nullopt when it is not a character device.
std::optional<DeviceId> deviceIdOf(int fd);

struct HolderScan {
    std::vector<PortHolder> holders;  // in order of their ids
    std::size_t processes = 0;        // processes whose descriptors were looked at
    bool timedOut = false;            // the time given ran out first: processes not looked at may hold it
};

// Looks through procDir/<pid>/fd for processes other than this one that have `device` open: a
// descriptor whose link names a path under /dev/ and which stat() (through the link: for /proc, the
// real file) shows as a character device with the st_rdev of `device` (and, for a pseudo-terminal,
// its st_dev: the same devpts instance). Other descriptors
// (sockets, pipes, files, which may lie on a network file system that would hang a stat) are only read
// as links. What cannot be read (processes of other users, processes that end meanwhile) is skipped.
// Stops once maxHolders are found, or once `budget` has passed (then timedOut).
HolderScan scanHolders(const QString& procDir, DeviceId device, std::size_t maxHolders,
                       std::chrono::milliseconds budget);

// All processes other than this one that have the character device at `devicePath` open (as
// scanHolders, the device as the path leads to it, without a time limit).
std::vector<PortHolder> findHolders(const QString& procDir, const QString& devicePath);

} // namespace rt
