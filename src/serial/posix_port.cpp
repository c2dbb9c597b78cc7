// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/posix_port.h"

#include "serial/dev_watch.h"
#include "serial/port_names.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace rt {

namespace {

// Received input is buffered here only while PARMRK is on; past this much, the rest waits in the driver.
constexpr std::size_t MaxBuffered = 16384;
// Flag word reported for every device: binary mode, as the program's records expect.
constexpr std::uint32_t fBinaryMask = 1;

struct Speed {
    speed_t code;
    std::uint32_t rate;
};
constexpr Speed Speeds[] = {
    {B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},         {B150, 150},
    {B200, 200},         {B300, 300},         {B600, 600},         {B1200, 1200},       {B1800, 1800},
    {B2400, 2400},       {B4800, 4800},       {B9600, 9600},       {B19200, 19200},     {B38400, 38400},
    {B57600, 57600},     {B115200, 115200},   {B230400, 230400},   {B460800, 460800},   {B500000, 500000},
    {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000}, {B1500000, 1500000},
    {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000}, {B3500000, 3500000}, {B4000000, 4000000},
};

bool speedCode(std::uint32_t rate, speed_t& code)
{
    for (const Speed& s : Speeds) {
        if (s.rate == rate) {
            code = s.code;
            return true;
        }
    }
    return false;
}

std::uint32_t rateOf(speed_t code)
{
    for (const Speed& s : Speeds) {
        if (s.code == code)
            return s.rate;
    }
    return 0;
}

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void sleepMs(std::int64_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

QString systemText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

MarkScan scanMarkedInput(std::span<const std::uint8_t> in)
{
    MarkScan s;
    s.data.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        const std::uint8_t c = in[i];
        if (c != 0xFF) {
            s.data.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 == in.size()) {
            s.pending = 1;
            break;
        }
        const std::uint8_t next = in[i + 1];
        if (next == 0xFF) {  // an escaped data byte 0xFF
            s.data.push_back(0xFF);
            i += 2;
        } else if (next == 0x00) {
            if (i + 2 == in.size()) {
                s.pending = 2;
                break;
            }
            s.data.push_back(in[i + 2]);
            ++s.marks;
            i += 3;
        } else {  // not something the line discipline makes: take the byte as it stands
            s.data.push_back(c);
            ++i;
        }
    }
    return s;
}

OpenFailure openFailureFor(int err, const QString& device)
{
    OpenFailure f;
    f.device = device;
    switch (err) {
    case EACCES:
    case EPERM: {
        f.why = OpenProblem::Permission;
        struct stat st {};
        if (::stat(QFile::encodeName(device).constData(), &st) != 0)
            break;
        if (st.st_gid == 0) {
            f.group = QStringLiteral("root");
            f.hint = PermissionHint::RootGroup;
            break;
        }
        std::vector<char> buf(16384);
        group g{};
        group* found = nullptr;
        if (::getgrgid_r(st.st_gid, &g, buf.data(), buf.size(), &found) == 0 && found)
            f.group = QString::fromLocal8Bit(found->gr_name);
        else
            f.group = QString::number(st.st_gid);
        f.hint = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP) ? PermissionHint::JoinGroup
                                                                          : PermissionHint::GroupNoAccess;
        break;
    }
    case EBUSY:
    case EWOULDBLOCK:
        f.why = OpenProblem::InUse;
        break;
    case ENOTTY:
        f.why = OpenProblem::NotSerial;
        break;
    case ENOENT:
    case ENXIO:
    case ENODEV:
        f.why = OpenProblem::Missing;
        break;
    default:
        f.why = OpenProblem::Other;
        break;
    }
    return f;
}

namespace {

OpenResult failedOpen(int err, const QString& device)
{
    return {nullptr, systemText(err == EWOULDBLOCK ? EBUSY : err), openFailureFor(err, device)};
}

} // namespace

// ---------------------------------------------------------------------------------------------------

PosixSerialPort::PosixSerialPort(int fd, const ::termios& saved)
    : fd_(fd), saved_(std::make_unique<::termios>(saved))
{
    ::termios now{};
    if (::tcgetattr(fd_, &now) == 0)
        adoptMode(now);
    ErrorCounts c;
    haveCounts_ = readCounts(c);
    if (haveCounts_)
        counts_ = c;
}

OpenResult PosixSerialPort::openPath(const QString& path)
{
    const int fd = openDevice(path);
    if (fd < 0)
        return failedOpen(errno, path);
    return setUp(fd, path);
}

int PosixSerialPort::openDevice(const QString& path)
{
    // Non-blocking so that the open does not wait for a carrier; CLOCAL is set in setUp().
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

OpenResult PosixSerialPort::setUp(int fd, const QString& path)
{
    bool exclusive = false;
    auto fail = [&](int err) {
        if (exclusive)
            ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return failedOpen(err, path);
    };
    // TIOCEXCL does not stop root; the lock stops every program that takes it, root or not.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno);
    // A device some other program made exclusive is that program's, even where root may open it
    // (and clearing the flag at close would take it from that program).
    int excl = 0;
    if (::ioctl(fd, TIOCGEXCL, &excl) == 0 && excl != 0)
        return fail(EBUSY);
    if (::ioctl(fd, TIOCEXCL) != 0)
        return fail(errno);
    exclusive = true;

    ::termios saved{};
    if (::tcgetattr(fd, &saved) != 0)
        return fail(errno);
    ::termios raw = saved;
    ::cfmakeraw(&raw);
    raw.c_iflag &= ~(INPCK | IGNPAR | IXON | IXOFF | IXANY);
    // 8 data bits, one stop bit and no flow control whatever another program left: a line left with
    // CRTSCTS or IXON would stall output silently.
    raw.c_cflag &= ~(CSTOPB | CRTSCTS | PARODD | CMSPAR);
    raw.c_cflag |= CS8 | CLOCAL | CREAD;
    // A read returns what is there at once, never waits.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &raw) != 0)
        return fail(errno);

    return {std::unique_ptr<SerialPort>(new PosixSerialPort(fd, saved)), {}, {}};
}

namespace {

// The look for other holders runs on the window's thread at every open: past this, the processes not
// yet looked at are left out, and the exclusive open (flock, TIOCEXCL) and the lock file are what
// keep other programs off the device.
constexpr std::chrono::milliseconds HolderScanBudget{250};

// The path of the device open on `fd` (the device actually opened, whatever link led to it): as
// /proc/self/fd shows it, or else the path's target if that is still the same device; empty when it
// cannot be told.
QString openedPath(int fd, const QString& path, DeviceId opened)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof target && target[0] == '/') {
        const QByteArray shown(target, static_cast<int>(n));
        return shown.endsWith(" (deleted)") ? QString() : QFile::decodeName(shown);  // unplugged already
    }
    const QString canonical = QFileInfo(path).canonicalFilePath();
    struct stat st {};
    if (canonical.isEmpty() || ::stat(QFile::encodeName(canonical).constData(), &st) != 0 || st.st_rdev != opened.rdev
        || st.st_dev != opened.dev)
        return {};
    return canonical;
}

OpenResult busyBy(const QString& path, const std::optional<PortHolder>& holder)
{
    OpenResult busy = failedOpen(EBUSY, path);
    if (holder) {
        busy.failure.pid = holder->pid;
        busy.failure.program = holder->program;
    }
    return busy;
}

} // namespace

OpenResult PosixSerialPort::openUnused(const QString& path, const QString& lockDir, const QString& procDir)
{
    // The device is opened first, and everything after is about what was opened: a link that is made
    // anew meanwhile (a replug) cannot make the lock or the look for holders about another device.
    const int fd = openDevice(path);
    if (fd < 0) {
        const int err = errno;
        if (err != EBUSY)
            return failedOpen(err, path);
        // Made exclusive by another program: name it if it can be found.
        std::optional<PortHolder> holder;
        const int node = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
        const std::optional<DeviceId> device = node >= 0 ? deviceIdOf(node) : std::nullopt;
        if (node >= 0)
            ::close(node);
        if (device) {
            const HolderScan scan = scanHolders(procDir, *device, 1, HolderScanBudget);
            if (!scan.holders.empty())
                holder = scan.holders.front();
        }
        return busyBy(path, holder);
    }
    const std::optional<DeviceId> opened = deviceIdOf(fd);
    if (!opened) {
        struct stat st {};
        const int err = ::fstat(fd, &st) != 0 ? errno : ENOTTY;
        ::close(fd);
        return failedOpen(err, path);
    }
    DeviceLock lock;
    std::optional<PortHolder> holder;
    const QString device = openedPath(fd, path, *opened);
    if (!device.isEmpty())
        holder = lock.take(lockDir, device, procDir);
    if (!holder) {
        const HolderScan scan = scanHolders(procDir, *opened, 1, HolderScanBudget);
        if (!scan.holders.empty())
            holder = scan.holders.front();
    }
    if (holder) {
        ::close(fd);
        return busyBy(path, holder);
    }
    OpenResult result = setUp(fd, path);
    if (result.port)
        static_cast<PosixSerialPort&>(*result.port).lock_ = std::move(lock);
    return result;
}

PosixSerialPort::~PosixSerialPort()
{
    if (fd_ < 0)
        return;
    ::ioctl(fd_, TIOCNXCL);
    // Output still queued here belongs to a device that stopped taking it; closing would wait for it.
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0)
        ::tcflush(fd_, TCOFLUSH);
    ::tcsetattr(fd_, TCSANOW, saved_.get());
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

bool PosixSerialPort::vanished(int err)
{
    if (err != EIO && err != ENXIO && err != ENODEV)
        return false;
    markGone();
    return true;
}

void PosixSerialPort::markGone()
{
    if (gone_)
        return;
    gone_ = true;
    // Nothing can be restored on a device that is gone; let go of it now so it can come back.
    ::close(fd_);
    fd_ = -1;
    lock_.release();
    rx_.clear();
    partial_.clear();
}

void PosixSerialPort::adoptMode(const ::termios& t)
{
    const bool marking = (t.c_iflag & PARMRK) != 0;
    if (marking_ && !marking) {
        // The start of a mark that will never be completed was data after all.
        rx_.insert(rx_.end(), partial_.begin(), partial_.end());
        partial_.clear();
    }
    marking_ = marking;
    rate_ = rateOf(::cfgetospeed(&t));
    unsigned dataBits = 8;
    switch (t.c_cflag & CSIZE) {
    case CS5: dataBits = 5; break;
    case CS6: dataBits = 6; break;
    case CS7: dataBits = 7; break;
    default: break;
    }
    bitsPerChar_ = 1 + dataBits + ((t.c_cflag & PARENB) ? 1 : 0) + ((t.c_cflag & CSTOPB) ? 2 : 1);
}

bool PosixSerialPort::readCounts(ErrorCounts& out)
{
    serial_icounter_struct ic{};
    if (::ioctl(fd_, TIOCGICOUNT, &ic) != 0) {
        vanished(errno);
        return false;
    }
    out = {ic.frame, ic.overrun, ic.parity, ic.brk, ic.buf_overrun};
    return true;
}

bool PosixSerialPort::getSettings(LineSettings& out)
{
    if (gone_)
        return false;
    ::termios t{};
    if (::tcgetattr(fd_, &t) != 0) {
        vanished(errno);
        return false;
    }
    out.BaudRate = rateOf(::cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
    case CS5: out.ByteSize = 5; break;
    case CS6: out.ByteSize = 6; break;
    case CS7: out.ByteSize = 7; break;
    default: out.ByteSize = 8; break;
    }
    out.Parity = 0;
    if (t.c_cflag & PARENB) {
        const bool odd = (t.c_cflag & PARODD) != 0;
        if (t.c_cflag & CMSPAR)
            out.Parity = odd ? 3 : 4;  // mark, space
        else
            out.Parity = odd ? 1 : 2;
    }
    out.StopBits = (t.c_cflag & CSTOPB) ? TwoStopBits : OneStopBit;
    out.Flags = fBinaryMask | ((t.c_iflag & INPCK) ? fParityMask : 0);
    return true;
}

bool PosixSerialPort::setSettings(const LineSettings& in)
{
    if (gone_)
        return false;
    ::termios before{};
    if (::tcgetattr(fd_, &before) != 0) {
        vanished(errno);
        return false;
    }
    speed_t speed{};
    if (!speedCode(in.BaudRate, speed))
        return false;
    tcflag_t size = 0;
    switch (in.ByteSize) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return false;
    }
    tcflag_t parity = 0;
    switch (in.Parity) {
    case 0: break;
    case 1: parity = PARENB | PARODD; break;
    case 2: parity = PARENB; break;
    case 3: parity = PARENB | PARODD | CMSPAR; break;
    case 4: parity = PARENB | CMSPAR; break;
    default: return false;
    }
    tcflag_t stop = 0;
    switch (in.StopBits) {
    case OneStopBit: break;
    case TwoStopBits: stop = CSTOPB; break;
    default: return false;
    }

    ::termios t = before;
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    t.c_cflag |= size | parity | stop;
    // While parity is checked, errors are marked in the stream so that a poll can report them.
    t.c_iflag &= ~(INPCK | PARMRK);
    if (parity != 0 && (in.Flags & fParityMask))
        t.c_iflag |= INPCK | PARMRK;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) {
        vanished(errno);
        return false;
    }
    // tcsetattr succeeds when any part took; the rate is what must have. (A pseudo-terminal drops parity.)
    ::termios after{};
    if (::tcgetattr(fd_, &after) != 0) {
        vanished(errno);
        return false;
    }
    if (::cfgetospeed(&after) != speed) {
        ::tcsetattr(fd_, TCSANOW, &before);
        return false;
    }
    adoptMode(after);
    return true;
}

void PosixSerialPort::purge(std::uint32_t mask)
{
    if (gone_)
        return;
    const bool input = (mask & (PURGE_RXCLEAR | PURGE_RXABORT)) != 0;
    const bool output = (mask & (PURGE_TXCLEAR | PURGE_TXABORT)) != 0;
    if (input) {
        rx_.clear();
        partial_.clear();
    }
    if (!input && !output)
        return;
    const int queue = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    if (::tcflush(fd_, queue) != 0)
        vanished(errno);
}

void PosixSerialPort::fillMarked()
{
    std::uint8_t chunk[2 + 1024];
    while (!gone_ && rx_.size() < MaxBuffered) {
        const std::size_t carried = partial_.size();
        std::copy(partial_.begin(), partial_.end(), chunk);
        const ssize_t got = ::read(fd_, chunk + carried, sizeof chunk - carried);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            vanished(errno);
            return;
        }
        if (got == 0)
            return;
        const std::size_t total = carried + static_cast<std::size_t>(got);
        MarkScan s = scanMarkedInput(std::span<const std::uint8_t>(chunk, total));
        rx_.insert(rx_.end(), s.data.begin(), s.data.end());
        marks_ += s.marks;
        partial_.assign(chunk + total - s.pending, chunk + total);
    }
}

bool PosixSerialPort::poll(std::uint32_t& errors, CommStatus& status)
{
    if (gone_)
        return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLNVAL))) {
        markGone();
        return false;
    }

    std::size_t waiting = rx_.size();
    if (marking_) {
        fillMarked();
        waiting = rx_.size();
    } else {
        int queued = 0;
        if (::ioctl(fd_, FIONREAD, &queued) != 0)
            vanished(errno);
        else
            waiting += static_cast<std::size_t>(std::max(queued, 0));
    }
    if (gone_)
        return false;

    std::uint32_t flags = 0;
    ErrorCounts now;
    LineErrorCounts counted;
    if (haveCounts_ && readCounts(now)) {
        // The kernel's counters wrap as unsigned ints: the difference stays right across a wrap.
        const auto since = [](int later, int earlier) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(later) - static_cast<unsigned>(earlier));
        };
        counted.parity = since(now.parity, counts_.parity);
        counted.framing = since(now.frame, counts_.frame);
        counted.overrun = since(now.overrun, counts_.overrun) + since(now.bufOverrun, counts_.bufOverrun);
        counted.brk = since(now.brk, counts_.brk);
        if (now.parity != counts_.parity)
            flags |= CE_RXPARITY;
        if (now.frame != counts_.frame)
            flags |= CE_FRAME;
        if (now.overrun != counts_.overrun)
            flags |= CE_OVERRUN;
        if (now.brk != counts_.brk)
            flags |= CE_BREAK;
        if (now.bufOverrun != counts_.bufOverrun)
            flags |= CE_RXOVER;
        counts_ = now;
    }
    // A mark the counters do not explain (or a driver without counters) is taken as a parity error.
    if (marks_ > 0 && !(flags & (CE_RXPARITY | CE_FRAME | CE_BREAK))) {
        flags |= CE_RXPARITY;
        counted.parity += marks_;
    }
    marks_ = 0;

    int outQueued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &outQueued) != 0 && vanished(errno))
        return false;
    if (gone_)
        return false;

    errors = flags;
    status.cbInQue = static_cast<std::uint32_t>(std::min<std::size_t>(waiting, UINT32_MAX));
    status.cbOutQue = static_cast<std::uint32_t>(std::max(outQueued, 0));
    status.counted = counted;
    return true;
}

std::size_t PosixSerialPort::read(std::uint8_t* buffer, std::size_t n)
{
    if (gone_ || n == 0)
        return 0;
    if (marking_ && rx_.size() < n)
        fillMarked();
    std::size_t got = std::min(n, rx_.size());
    std::copy_n(rx_.begin(), got, buffer);
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(got));
    if (marking_)
        return got;
    while (got < n && !gone_) {
        const ssize_t r = ::read(fd_, buffer + got, n - got);
        if (r > 0) {
            got += static_cast<std::size_t>(r);
        } else if (r < 0 && errno == EINTR) {
            continue;
        } else {
            if (r < 0)
                vanished(errno);
            break;
        }
    }
    return got;
}

std::size_t PosixSerialPort::write(const std::uint8_t* data, std::size_t n)
{
    if (gone_ || n == 0)
        return 0;
    // Twice the time on the wire plus half a second: a device that takes longer is stuck.
    const std::uint32_t rate = rate_ != 0 ? rate_ : 300;
    const std::int64_t wireMs = static_cast<std::int64_t>((n * bitsPerChar_ * 1000 + rate - 1) / rate);
    const std::int64_t deadline = nowMs() + 2 * wireMs + 500;

    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd_, data + done, n - done);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            vanished(errno);
            return done;
        }
        const std::int64_t left = deadline - nowMs();
        if (left <= 0)
            return done;
        pollfd p{fd_, POLLOUT, 0};
        const int r = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, INT_MAX)));
        if (r < 0 && errno != EINTR)
            return done;
        if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            markGone();
            return done;
        }
    }
    waitDrained(deadline);
    return done;
}

std::size_t PosixSerialPort::writeSome(const std::uint8_t* data, std::size_t n)
{
    if (gone_ || n == 0)
        return 0;
    for (;;) {
        const ssize_t w = ::write(fd_, data, n);
        if (w >= 0)
            return static_cast<std::size_t>(w);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            vanished(errno);
        return 0;
    }
}

void PosixSerialPort::waitDrained(std::int64_t deadline)
{
    const std::uint32_t rate = rate_ != 0 ? rate_ : 300;
    for (;;) {
        int queued = 0;
        if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) {
            vanished(errno);
            return;
        }
        if (queued <= 0)
            break;
        const std::int64_t left = deadline - nowMs();
        if (left <= 0)
            return;
        const std::int64_t queueMs = static_cast<std::int64_t>(queued) * bitsPerChar_ * 1000 / rate;
        sleepMs(std::min({std::max<std::int64_t>(queueMs, 1), std::int64_t{50}, left}));
    }
    // The last characters may still be in the UART; where the driver says, wait for its transmitter.
    const std::int64_t charMs = std::max<std::int64_t>(bitsPerChar_ * 1000 / rate, 1);
    for (;;) {
        unsigned lsr = 0;
        if (::ioctl(fd_, TIOCSERGETLSR, &lsr) != 0 || (lsr & TIOCSER_TEMT))
            return;
        const std::int64_t left = deadline - nowMs();
        if (left <= 0)
            return;
        sleepMs(std::min(charMs, left));
    }
}

// ---------------------------------------------------------------------------------------------------

PosixPortOpener::PosixPortOpener(QString devDir, QString sysTtyDir, QString lockDir, QString procDir)
    : devDir_(std::move(devDir)), sysTtyDir_(std::move(sysTtyDir)), lockDir_(std::move(lockDir)),
      procDir_(std::move(procDir))
{
}

OpenResult PosixPortOpener::open(const QString& name)
{
    const QString path = deviceForPortName(name, listSerialDevices(devDir_, sysTtyDir_));
    OpenResult result;
    if (path.isEmpty()) {
        result.reason = QStringLiteral("no serial device for ") + name;
        result.failure.why = OpenProblem::NoDevice;
    } else {
        result = PosixSerialPort::openUnused(path, lockDir_, procDir_);
    }
    result.failure.port = name;
    return result;
}

QString PosixPortOpener::describe(const QString& name)
{
    const QString path = deviceForPortName(name, listSerialDevices(devDir_, sysTtyDir_));
    return path.isEmpty() ? QString() : describeSerialDevice(path, sysTtyDir_);
}

QString PosixPortOpener::deviceName(const QString& name)
{
    QString path = deviceForPortName(name, listSerialDevices(devDir_, sysTtyDir_));
    if (path.startsWith(devDir_ + QLatin1Char('/')))
        path.remove(0, devDir_.size() + 1);
    return path;
}

QString PosixPortOpener::adapterKey(const QString& name)
{
    return adapterIdentity(deviceForPortName(name, listSerialDevices(devDir_, sysTtyDir_)), devDir_, sysTtyDir_);
}

QString PosixPortOpener::presentPorts()
{
    QStringList lines;
    for (const QString& path : listSerialDevices(devDir_, sysTtyDir_))
        lines << describeSerialDevice(path, sysTtyDir_) + QLatin1Char('\t')
                     + adapterIdentity(path, devDir_, sysTtyDir_);
    return lines.join(QLatin1Char('\n'));
}

std::unique_ptr<PortWatch> PosixPortOpener::watchPorts()
{
    return std::make_unique<DevWatch>(devDir_, [this] { return presentPorts(); });
}

} // namespace rt
