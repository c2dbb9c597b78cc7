// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/port_users.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace rt {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// At most this much of a lock file is read: the first line is all that is judged.
constexpr std::size_t LockReadMax = 128;
// An empty lock younger than this may be one whose writer has not written yet.
constexpr std::time_t EmptyLockGraceSeconds = 5;
// The largest process id Linux gives (PID_MAX_LIMIT on 64-bit systems).
constexpr std::int32_t MaxBinaryPid = 4 * 1024 * 1024;

// Reads up to `max` bytes from the start of an open file; false on a read error.
bool readStart(int fd, std::size_t max, QByteArray& out)
{
    out.resize(static_cast<qsizetype>(max));
    std::size_t got = 0;
    while (got < max) {
        const ssize_t n = ::pread(fd, out.data() + got, max - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(static_cast<qsizetype>(got));
    return true;
}

// The first bytes of a small regular file (a /proc/<pid>/comm), without following a link or waiting.
std::optional<QByteArray> readSmall(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    QByteArray text;
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && readStart(fd, 64, text);
    ::close(fd);
    return ok ? std::optional<QByteArray>(text) : std::nullopt;
}

QString programOf(const QString& procDir, qint64 pid)
{
    const auto comm = readSmall(procDir + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/comm"));
    return comm ? QString::fromLocal8Bit(comm->trimmed()) : QString();
}

// A process is gone only when the system says there is no such process: EPERM means it lives.
bool alive(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

std::optional<qint64> pidNumber(const char* name)
{
    qint64 pid = 0;
    if (!*name)
        return std::nullopt;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9' || pid > 0x7fffffff)
            return std::nullopt;
        pid = pid * 10 + (*c - '0');
    }
    return pid;
}

// What this process writes into its lock files: the FHS line, then what QLockFile needs to see the
// process live: a path whose file name is that of /proc/<pid>/exe, and the host name.
QByteArray lockText()
{
    QByteArray text = QByteArray::number(static_cast<qint64>(::getpid())).rightJustified(10, ' ') + '\n';
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
    QByteArray program = n > 0 && static_cast<std::size_t>(n) < sizeof exe ? QByteArray(exe, static_cast<int>(n)) : QByteArray();
    QByteArray host = QSysInfo::machineHostName().toUtf8();
    // A newline inside would shift the lines QLockFile reads: better none.
    if (program.contains('\n'))
        program.clear();
    if (host.contains('\n'))
        host.clear();
    return text + program + '\n' + host + '\n';
}

// A lock file found at a device's lock name, judged.
struct Judged {
    enum Verdict { Absent, Ours, Held, Stale } verdict = Absent;
    PortHolder holder;  // Held: who
    // Stale: the file judged, still open, as it was when judged.
    int fd = -1;
    struct stat st {};
    QByteArray text;

    Judged() = default;
    Judged(const Judged&) = delete;
    Judged& operator=(const Judged&) = delete;
    ~Judged()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

void judge(const QString& lockPath, const QString& procDir, Judged& j)
{
    const QByteArray path = native(lockPath);
    j.verdict = Judged::Held;  // whatever cannot be judged
    struct stat link {};
    if (::lstat(path.constData(), &link) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            j.verdict = Judged::Absent;
        return;
    }
    if (!S_ISREG(link.st_mode))
        return;  // a FIFO, a link, a directory, a device: someone's, never opened or removed
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            j.verdict = Judged::Absent;  // removed meanwhile
        return;
    }
    j.fd = fd;
    if (::fstat(fd, &j.st) != 0 || !S_ISREG(j.st.st_mode) || !readStart(fd, LockReadMax, j.text))
        return;
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(j.text.constData()), static_cast<std::size_t>(j.text.size()));
    if (const std::optional<qint64> pid = lockFilePid(bytes)) {
        if (*pid == ::getpid()) {
            j.verdict = Judged::Ours;
        } else if (alive(*pid)) {
            j.holder = {*pid, programOf(procDir, *pid)};
        } else {
            j.verdict = Judged::Stale;
        }
        return;
    }
    if (j.text.isEmpty() && ::time(nullptr) - j.st.st_mtim.tv_sec >= EmptyLockGraceSeconds)
        j.verdict = Judged::Stale;  // its writer died between making and writing it
}

enum class Removal { Removed, Changed, Kept, CannotWrite };

// Removes the stale lock judged, if the name still is that file with that text: under flock (as
// QLockFile removes a stale lock; a holder that keeps its lock under flock is alive whatever its text
// says), then the name's inode and the file's text are checked again right before the unlink.
Removal removeStale(const QString& lockPath, const Judged& j)
{
    if (::flock(j.fd, LOCK_EX | LOCK_NB) != 0)
        return Removal::Kept;
    const QByteArray path = native(lockPath);
    struct stat now {};
    struct stat still {};
    QByteArray text;
    if (::lstat(path.constData(), &now) != 0 || now.st_dev != j.st.st_dev || now.st_ino != j.st.st_ino)
        return Removal::Changed;
    if (::fstat(j.fd, &still) != 0 || still.st_size != j.st.st_size || still.st_mtim.tv_sec != j.st.st_mtim.tv_sec
        || still.st_mtim.tv_nsec != j.st.st_mtim.tv_nsec || !readStart(j.fd, LockReadMax, text) || text != j.text)
        return Removal::Changed;
    if (::unlink(path.constData()) == 0)
        return Removal::Removed;
    return errno == ENOENT ? Removal::Changed : Removal::CannotWrite;
}

} // namespace

std::optional<qint64> lockFilePid(std::span<const std::uint8_t> text)
{
    const auto blank = [](std::uint8_t c) { return c == ' ' || c == '\t'; };
    std::size_t i = 0;
    while (i < text.size() && blank(text[i]))
        ++i;
    const std::size_t first = i;
    qint64 pid = 0;
    while (i < text.size() && i - first < 10 && text[i] >= '0' && text[i] <= '9')
        pid = pid * 10 + (text[i++] - '0');
    if (i > first) {
        while (i < text.size() && (blank(text[i]) || text[i] == '\r'))
            ++i;
        if ((i == text.size() || text[i] == '\n') && pid > 0 && pid <= 0x7fffffff)
            return pid;
    }
    if (text.size() == sizeof(std::int32_t)) {
        std::int32_t n = 0;
        std::memcpy(&n, text.data(), sizeof n);
        if (n > 0 && n <= MaxBinaryPid)
            return n;
    }
    return std::nullopt;
}

QString lockFileName(const QString& devicePath)
{
    static const QString dev = QStringLiteral("/dev/");
    QString name = devicePath.startsWith(dev) ? devicePath.mid(dev.size()) : QFileInfo(devicePath).fileName();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

DeviceLock::~DeviceLock() { release(); }

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : file_(std::move(other.file_)), fd_(other.fd_), dev_(other.dev_), ino_(other.ino_),
      staleJudged_(std::move(other.staleJudged_))
{
    other.file_.clear();
    other.fd_ = -1;
}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept
{
    if (this != &other) {
        release();
        file_ = std::move(other.file_);
        fd_ = other.fd_;
        dev_ = other.dev_;
        ino_ = other.ino_;
        staleJudged_ = std::move(other.staleJudged_);
        other.file_.clear();
        other.fd_ = -1;
    }
    return *this;
}

void DeviceLock::release()
{
    if (!file_.isEmpty()) {
        // Only while the name is still the file made here: another program may have put its own there.
        const QByteArray path = native(file_);
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_)
            ::unlink(path.constData());
        file_.clear();
    }
    if (fd_ >= 0)
        ::close(fd_);  // and with it the flock
    fd_ = -1;
}

std::optional<PortHolder> DeviceLock::take(const QString& lockDir, const QString& devicePath, const QString& procDir)
{
    release();
    const QString lockPath = lockDir + QLatin1Char('/') + lockFileName(devicePath);
    const QByteArray text = lockText();
    // Two programs may race for the lock: the one whose link() fails looks again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        {
            Judged found;
            judge(lockPath, procDir, found);
            switch (found.verdict) {
            case Judged::Ours:
                return std::nullopt;
            case Judged::Held:
                return found.holder;
            case Judged::Stale:
                if (staleJudged_)
                    staleJudged_();
                switch (removeStale(lockPath, found)) {
                case Removal::Removed:
                    break;
                case Removal::CannotWrite:
                    return std::nullopt;  // nor could a lock be made: go on without one
                case Removal::Changed:
                case Removal::Kept:
                    continue;  // look again at what is there now
                }
                break;
            case Judged::Absent:
                break;
            }
        }

        // Made under a random private name first (O_EXCL: never through a planted link), so nobody ever
        // reads this lock without its text.
        QByteArray temp = native(lockDir) + "/LTMP.XXXXXX";
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;  // the directory cannot be written: go on without a lock
        struct stat st {};
        const bool made = ::fchmod(fd, 0644) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::write(fd, text.constData(), static_cast<std::size_t>(text.size())) == text.size() && ::fstat(fd, &st) == 0;
        const int linked = made ? ::link(temp.constData(), native(lockPath).constData()) : -1;
        const int linkErr = errno;
        ::unlink(temp.constData());
        if (linked == 0) {
            file_ = lockPath;
            fd_ = fd;
            dev_ = st.st_dev;
            ino_ = st.st_ino;
            return std::nullopt;
        }
        ::close(fd);
        if (!made || linkErr != EEXIST)
            return std::nullopt;
    }
    // The name changed under each look: someone is taking it.
    return PortHolder{};
}

HolderScan scanHolders(const QString& procDir, DeviceId device, std::size_t maxHolders, std::chrono::milliseconds budget)
{
    HolderScan scan;
    if (maxHolders == 0)
        return scan;
    DIR* proc = ::opendir(native(procDir).constData());
    if (!proc)
        return scan;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    const qint64 self = ::getpid();
    while (const dirent* e = ::readdir(proc)) {
        const auto pid = pidNumber(e->d_name);
        if (!pid || *pid == self)
            continue;
        if (std::chrono::steady_clock::now() > deadline) {
            scan.timedOut = true;
            break;
        }
        char fdDir[sizeof e->d_name + 4];
        std::snprintf(fdDir, sizeof fdDir, "%s/fd", e->d_name);
        const int dirFd = ::openat(::dirfd(proc), fdDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0)
            continue;  // another user's, or ended
        DIR* fds = ::fdopendir(dirFd);
        if (!fds) {
            ::close(dirFd);
            continue;
        }
        ++scan.processes;
        bool holds = false;
        while (!holds) {
            const dirent* f = ::readdir(fds);
            if (!f)
                break;
            if (f->d_name[0] == '.')
                continue;
            // The link's text is enough to pass over sockets, pipes and files; only what lies under
            // /dev is looked at, through the link, and compared as a device.
            char target[8];
            const ssize_t n = ::readlinkat(dirFd, f->d_name, target, sizeof target);
            if (n < 5 || std::memcmp(target, "/dev/", 5) != 0)
                continue;
            struct stat st {};
            holds = ::fstatat(dirFd, f->d_name, &st, 0) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device.rdev
                && (!device.perInstance || st.st_dev == device.dev);
        }
        ::closedir(fds);
        if (holds) {
            scan.holders.push_back({*pid, programOf(procDir, *pid)});
            if (scan.holders.size() >= maxHolders)
                break;
        }
    }
    ::closedir(proc);
    std::sort(scan.holders.begin(), scan.holders.end(), [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
    return scan;
}

std::optional<DeviceId> deviceIdOf(int fd)
{
    struct stat st {};
    struct statfs fs {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || ::fstatfs(fd, &fs) != 0)
        return std::nullopt;
    return DeviceId{st.st_dev, st.st_rdev, fs.f_type == DEVPTS_SUPER_MAGIC};
}

std::vector<PortHolder> findHolders(const QString& procDir, const QString& devicePath)
{
    const int fd = ::open(native(devicePath).constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return {};
    const std::optional<DeviceId> device = deviceIdOf(fd);
    ::close(fd);
    if (!device)
        return {};
    return scanHolders(procDir, *device, SIZE_MAX, std::chrono::hours(24)).holders;
}

} // namespace rt
