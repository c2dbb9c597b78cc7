// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of the look for other holders of a device through /proc, which runs at every open on the
// window's thread: on a fake /proc tree of many processes with many descriptors each (--pids, --fds),
// and optionally on the real /proc with that many real processes started for it (--real).
#include "serial/port_users.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    int pids = 5000;
    int fds = 40;
    int runs = 5;
    int real = 0;  // real processes to start, 0: none
};

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (key == "--pids")
            o.pids = value;
        else if (key == "--fds")
            o.fds = value;
        else if (key == "--runs")
            o.runs = value;
        else if (key == "--real")
            o.real = value;
    }
    return o;
}

// What a process's descriptors typically are: a few terminals and /dev files, many sockets and pipes,
// some event and timer descriptors, some files.
std::string targetOf(int fd, const QString& otherPty)
{
    static const char* const files[] = {"/usr/lib/x86_64-linux-gnu/libc.so.6", "/var/log/syslog",
                                        "/home/user/.local/share/recently-used.xbel", "/etc/passwd"};
    if (fd < 3)
        return otherPty.toStdString();
    switch (fd % 10) {
    case 0: return "/dev/null";
    case 1: return "/dev/urandom";
    case 2: case 3: case 4: return "socket:[" + std::to_string(100000 + fd) + "]";
    case 5: case 6: return "pipe:[" + std::to_string(200000 + fd) + "]";
    case 7: return "anon_inode:[eventfd]";
    default: return files[fd % 4];
    }
}

bool makeFakeProc(const QString& root, const Options& o, const QString& otherPty)
{
    for (int p = 0; p < o.pids; ++p) {
        const QString dir = root + QStringLiteral("/%1").arg(1000 + p);
        if (!QDir().mkpath(dir + QStringLiteral("/fd")) || !QDir().mkpath(dir + QStringLiteral("/ns")))
            return false;
        const QByteArray native = QFile::encodeName(dir);
        for (int fd = 0; fd < o.fds; ++fd) {
            const std::string link = native.toStdString() + "/fd/" + std::to_string(fd);
            if (::symlink(targetOf(fd, otherPty).c_str(), link.c_str()) != 0)
                return false;
        }
        (void)::symlink("mnt:[4026531841]", (native + "/ns/mnt").constData());
        QFile comm(dir + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::WriteOnly))
            return false;
        comm.write("someprogram\n");
    }
    return true;
}

// Real processes that each hold `fds` descriptors of the kinds above and wait until killed.
std::vector<pid_t> startReal(const Options& o, const QString& otherPty)
{
    std::vector<pid_t> pids;
    for (int p = 0; p < o.real; ++p) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // gone with the bench, however it ends
            const int tty = ::open(QFile::encodeName(otherPty).constData(), O_RDWR | O_NOCTTY);
            for (int fd = 3; fd < o.fds;) {
                int two[2];
                switch (fd % 4) {
                case 0: (void)::open("/dev/null", O_RDONLY); ++fd; break;
                case 1: if (::socketpair(AF_UNIX, SOCK_STREAM, 0, two) == 0) fd += 2; else ++fd; break;
                case 2: if (::pipe(two) == 0) fd += 2; else ++fd; break;
                default: (void)::open("/etc/passwd", O_RDONLY); if (tty >= 0) (void)::dup(tty); fd += 2; break;
                }
            }
            ::pause();
            ::_exit(0);
        }
        if (pid < 0)
            break;
        pids.push_back(pid);
    }
    return pids;
}

// Runs `scan` (which returns the holders found, and whether it ran out of time) and prints the times.
template <class F>
void measure(const char* what, int runs, F&& scan)
{
    std::vector<double> ms;
    std::size_t found = 0;
    int timedOut = 0;
    std::size_t processes = 0;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const rt::HolderScan s = scan();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        found = s.holders.size();
        processes = s.processes;
        timedOut += s.timedOut ? 1 : 0;
    }
    std::sort(ms.begin(), ms.end());
    const std::string seen = processes ? std::to_string(processes) : std::string("all");
    std::printf("  %-46s median %7.1f ms  min %7.1f ms  max %7.1f ms  (holders found: %zu, processes looked at: %s, "
                "out of time: %d of %d)\n",
                what, ms[ms.size() / 2], ms.front(), ms.back(), found, seen.c_str(), timedOut, runs);
}

// Both ways the program scans: every holder without a time limit (findHolders), and as an open does
// (the first holder, within the open's time limit).
void measureBoth(const QString& procDir, const QString& device, int runs)
{
    measure("findHolders: all holders, no time limit", runs, [&] {
        return rt::HolderScan{rt::findHolders(procDir, device), 0, false};
    });
    const int fd = ::open(QFile::encodeName(device).constData(), O_PATH | O_CLOEXEC);
    const std::optional<rt::DeviceId> id = fd >= 0 ? rt::deviceIdOf(fd) : std::nullopt;
    if (fd >= 0)
        ::close(fd);
    if (!id)
        return;
    measure("scanHolders: first holder, 250 ms (as an open)", runs, [&] {
        return rt::scanHolders(procDir, *id, 1, std::chrono::milliseconds(250));
    });
}

int openPty(QString& path)
{
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof name) != 0)
        return -1;
    path = QFile::decodeName(name);
    return fd;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options o = parse(argc, argv);
    QString device;
    QString otherPty;
    const int deviceMaster = openPty(device);
    const int otherMaster = openPty(otherPty);
    if (deviceMaster < 0 || otherMaster < 0) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    std::printf("device %s; the processes hold %s among their descriptors, never the device\n",
                qPrintable(device), qPrintable(otherPty));

    QTemporaryDir fake;
    if (o.pids > 0) {
        const auto start = std::chrono::steady_clock::now();
        if (!fake.isValid() || !makeFakeProc(fake.path(), o, otherPty)) {
            std::fprintf(stderr, "cannot make the fake /proc tree\n");
            return 1;
        }
        std::printf("fake /proc: %d processes x %d descriptors (made in %.0f ms)\n", o.pids, o.fds,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        measureBoth(fake.path(), device, o.runs);
    }

    if (o.real > 0) {
        const std::vector<pid_t> pids = startReal(o, otherPty);
        ::sleep(2);  // let them open their descriptors
        std::printf("real /proc: %zu processes started with about %d descriptors each\n", pids.size(), o.fds);
        measureBoth(QStringLiteral("/proc"), device, o.runs);
        for (pid_t pid : pids)
            ::kill(pid, SIGKILL);
        for (pid_t pid : pids)
            ::waitpid(pid, nullptr, 0);
    }
    return 0;
}
