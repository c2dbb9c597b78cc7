// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/dev_watch.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace rt {

namespace {

// Made, removed, renamed in or out, owner or mode changed (udev gives a new node its group after making it).
constexpr std::uint32_t EntryEvents = IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO;
// The watched folder itself went away (by-id goes with the last adapter).
constexpr std::uint32_t FolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

bool isDir(const QString& path) { return QFileInfo(path).isDir(); }

} // namespace

DevWatch::DevWatch(QString devDir, std::function<QString()> presentPorts, int settleMs)
    : devDir_(std::move(devDir)), fallback_(std::move(presentPorts))
{
    settle_.setSingleShot(true);
    settle_.setInterval(settleMs);
    connect(&settle_, &QTimer::timeout, this, &PortWatch::portsChanged);
    connect(&fallback_, &PortWatch::portsChanged, this, &PortWatch::portsChanged);
}

DevWatch::~DevWatch() { stop(); }

void DevWatch::start()
{
    if (watching())
        return;
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && ::inotify_add_watch(fd_, QFile::encodeName(devDir_).constData(), EntryEvents) < 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0) {
        // Out of inotify instances or watches (a desktop full of file watchers): look once a second.
        fallback_.start();
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &DevWatch::readEvents);
    followSerialFolder();
}

void DevWatch::stop()
{
    fallback_.stop();
    settle_.stop();
    notifier_.reset();
    if (fd_ >= 0)
        ::close(fd_);  // takes every watch with it
    fd_ = -1;
    serialWd_ = -1;
    serialWatched_.clear();
}

void DevWatch::followSerialFolder()
{
    const QString serial = devDir_ + QStringLiteral("/serial");
    const QString byId = serial + QStringLiteral("/by-id");
    // Again until it holds still: by-id may be made between the look and the watch on serial.
    for (;;) {
        const QString wanted = isDir(byId) ? byId : isDir(serial) ? serial : QString();
        if (wanted == serialWatched_)
            return;
        if (serialWd_ >= 0)
            ::inotify_rm_watch(fd_, serialWd_);
        serialWd_ = -1;
        serialWatched_.clear();
        if (wanted.isEmpty())
            return;
        const int wd = ::inotify_add_watch(fd_, QFile::encodeName(wanted).constData(),
                                           EntryEvents | IN_DELETE_SELF | IN_MOVE_SELF);
        if (wd < 0) {
            if (errno == ENOENT)
                continue;  // gone again already: look once more
            return;        // out of watches: devDir's own events still tell of every plug
        }
        serialWd_ = wd;
        serialWatched_ = wanted;
    }
}

void DevWatch::readEvents()
{
    alignas(inotify_event) char buffer[4096];
    bool any = false;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (e->wd == serialWd_ && (e->mask & FolderGone)) {
                // Removed, the kernel drops the watch; moved away, it would follow it there.
                if (e->mask & IN_MOVE_SELF)
                    ::inotify_rm_watch(fd_, serialWd_);
                serialWd_ = -1;
                serialWatched_.clear();
            } else if (e->mask & IN_IGNORED) {
                continue;  // the end of a watch given up here, when by-id took serial's place
            }
            any = true;
        }
    }
    if (!any)
        return;
    followSerialFolder();
    // Told once for a burst (a plug makes the node, its links and their by-id names within moments).
    if (!settle_.isActive())
        settle_.start();
}

} // namespace rt
