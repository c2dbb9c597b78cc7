#include "serial/port_users.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace rt {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Reads the first bytes of a small file (a lock file, /proc/<pid>/comm); nullopt when it cannot be read.
std::optional<QByteArray> readSmall(const QString& path, int& err)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        err = errno;
        return std::nullopt;
    }
    char buf[128];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    err = errno;
    ::close(fd);
    if (n < 0)
        return std::nullopt;
    return QByteArray(buf, static_cast<int>(n));
}

QString programOf(const QString& procDir, qint64 pid)
{
    int err = 0;
    const auto comm = readSmall(procDir + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/comm"), err);
    return comm ? QString::fromLocal8Bit(comm->trimmed()) : QString();
}

bool alive(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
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

// Whether any descriptor in fdDir is the character device `rdev` (or the file `path`). `seen` keeps,
// for the paths under /dev met so far, whether they are the device: most descriptors are the same few
// (/dev/null, terminals), so each is looked at once a scan.
bool holds(const QString& fdDir, const QString& path, dev_t rdev, std::map<QByteArray, bool>& seen)
{
    DIR* d = ::opendir(native(fdDir).constData());
    if (!d)
        return false;
    bool found = false;
    const QByteArray wanted = native(path);
    while (!found) {
        const dirent* e = ::readdir(d);
        if (!e)
            break;
        if (e->d_name[0] == '.')
            continue;
        const QByteArray fdPath = native(fdDir) + '/' + e->d_name;
        char target[4096];
        const ssize_t n = ::readlink(fdPath.constData(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        const QByteArray text(target, static_cast<int>(n));
        // Sockets, pipes and files elsewhere are not looked at further.
        if (text != wanted && !text.startsWith("/dev/"))
            continue;
        if (const auto known = seen.find(text); known != seen.end()) {
            found = known->second;
            continue;
        }
        struct stat st {};
        if (::stat(fdPath.constData(), &st) != 0)
            continue;  // closed meanwhile
        found = S_ISCHR(st.st_mode) && st.st_rdev == rdev;
        seen.emplace(text, found);
    }
    ::closedir(d);
    return found;
}

} // namespace

QString lockFileName(const QString& devicePath)
{
    static const QString dev = QStringLiteral("/dev/");
    QString name = devicePath.startsWith(dev) ? devicePath.mid(dev.size()) : QFileInfo(devicePath).fileName();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

DeviceLock::~DeviceLock() { release(); }

DeviceLock::DeviceLock(DeviceLock&& other) noexcept : file_(std::move(other.file_)) { other.file_.clear(); }

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept
{
    if (this != &other) {
        release();
        file_ = std::move(other.file_);
        other.file_.clear();
    }
    return *this;
}

void DeviceLock::release()
{
    if (file_.isEmpty())
        return;
    ::unlink(native(file_).constData());
    file_.clear();
}

std::optional<PortHolder> DeviceLock::take(const QString& lockDir, const QString& devicePath, const QString& procDir)
{
    release();
    const qint64 self = ::getpid();
    const QString lockPath = lockDir + QLatin1Char('/') + lockFileName(devicePath);
    // Two programs may race for the lock: the one whose link() fails looks again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int err = 0;
        if (const auto content = readSmall(lockPath, err)) {
            bool ok = false;
            const qint64 pid = QString::fromLatin1(content->trimmed()).toLongLong(&ok);
            if (ok && pid == self)
                return std::nullopt;
            if (ok && pid > 0 && alive(pid))
                return PortHolder{pid, programOf(procDir, pid)};
            // Left by a process that is gone (or naming none): stale.
            if (::unlink(native(lockPath).constData()) != 0 && errno != ENOENT)
                return std::nullopt;
        } else if (err == EACCES) {
            // A lock file this user may not read: someone's, but whose cannot be told.
            return PortHolder{};
        }

        // Written under a private name first, so nobody ever reads a lock without its process id.
        const QString temp = lockDir + QStringLiteral("/LTMP.") + QString::number(self);
        const int fd = ::open(native(temp).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return std::nullopt;  // the directory cannot be written: go on without a lock
        char text[32];
        const int len = std::snprintf(text, sizeof text, "%10lld\n", static_cast<long long>(self));
        const bool written = ::write(fd, text, static_cast<size_t>(len)) == len;
        ::close(fd);
        const int linked = written ? ::link(native(temp).constData(), native(lockPath).constData()) : -1;
        const int linkErr = errno;
        ::unlink(native(temp).constData());
        if (linked == 0) {
            file_ = lockPath;
            return std::nullopt;
        }
        if (!written || linkErr != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

std::vector<PortHolder> findHolders(const QString& procDir, const QString& devicePath)
{
    std::vector<PortHolder> holders;
    struct stat dev {};
    if (::stat(native(devicePath).constData(), &dev) != 0 || !S_ISCHR(dev.st_mode))
        return holders;
    const QString path = QFileInfo(devicePath).canonicalFilePath();
    const qint64 self = ::getpid();
    DIR* d = ::opendir(native(procDir).constData());
    if (!d)
        return holders;
    std::map<QByteArray, bool> seen;
    while (const dirent* e = ::readdir(d)) {
        const auto pid = pidNumber(e->d_name);
        if (!pid || *pid == self)
            continue;
        const QString dir = procDir + QLatin1Char('/') + QString::fromLatin1(e->d_name);
        if (holds(dir + QStringLiteral("/fd"), path, dev.st_rdev, seen))
            holders.push_back({*pid, programOf(procDir, *pid)});
    }
    ::closedir(d);
    std::sort(holders.begin(), holders.end(), [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
    return holders;
}

} // namespace rt
