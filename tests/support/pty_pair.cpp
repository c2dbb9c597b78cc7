// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/pty_pair.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace rt::test {

namespace {

int msLeft(std::chrono::steady_clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // Clamped at 0, so once the deadline has passed poll returns at once instead of being given a
    // negative, endless timeout.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

PtyPair::PtyPair()
{
    // O_NOCTTY keeps the master from becoming the test's controlling terminal; O_CLOEXEC closes it
    // in programs started later, so they do not hold the line open.
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error_ = QStringLiteral("posix_openpt: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    char name[128] = {};
    // grantpt and unlockpt make the slave openable, and ptsname_r gives its path; on failure the
    // descriptor is closed and master_ stays -1, so ok() is false.
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof name) != 0) {
        error_ = QStringLiteral("pty setup: ") + QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    master_ = fd;
    slavePath_ = QFile::decodeName(name);
}

PtyPair::~PtyPair() { closeMaster(); }

bool PtyPair::slaveAttributes(termios& out) const
{
    return master_ >= 0 && ::tcgetattr(master_, &out) == 0;
}

bool PtyPair::linkAs(const QString& linkPath) const
{
    return ::symlink(QFile::encodeName(slavePath_).constData(), QFile::encodeName(linkPath).constData()) == 0;
}

bool PtyPair::send(const std::vector<std::uint8_t>& bytes)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::size_t done = 0;
    // Partial writes continue from done; EAGAIN, EINTR or a zero write waits in poll for room, and
    // a poll timeout gives up.
    while (master_ >= 0 && done < bytes.size()) {
        const ssize_t w = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd p{master_, POLLOUT, 0};
        if (::poll(&p, 1, msLeft(end)) == 0)
            return false;
    }
    // An empty vector succeeds at once; with a closed master, a nonempty one fails.
    return done == bytes.size();
}

std::vector<std::uint8_t> PtyPair::receive(std::size_t n, int timeoutMs)
{
    std::vector<std::uint8_t> got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::uint8_t chunk[4096];
    while (master_ >= 0 && got.size() < n) {
        // Asks for no more than is still missing, so at most n bytes are returned.
        const ssize_t r = ::read(master_, chunk, std::min(sizeof chunk, n - got.size()));
        if (r > 0) {
            got.insert(got.end(), chunk, chunk + r);
            continue;
        }
        if (r == 0 || (errno != EAGAIN && errno != EINTR))
            break;  // EIO: the slave is closed and everything it wrote has been read
        pollfd p{master_, POLLIN, 0};
        // On timeout it returns what came so far, which may be fewer than n bytes.
        if (::poll(&p, 1, msLeft(end)) == 0)
            break;
    }
    return got;
}

void PtyPair::closeMaster()
{
    if (master_ >= 0)
        ::close(master_);
    // Calling again does nothing; with master_ at -1, ok() is false and send and receive return at
    // once.
    master_ = -1;
}

} // namespace rt::test
