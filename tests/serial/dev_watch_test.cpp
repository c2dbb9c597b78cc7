// SPDX-License-Identifier: GPL-3.0-or-later
// The watch on a device folder: told of what udev does there, by-id taken up once it exists.
#include "serial/dev_watch.h"
#include "serial/posix_port.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <cstdio>
#include <functional>

using namespace rt;

namespace {

// Generous for a loaded machine; the watch tells within a fraction of a second.
constexpr int ToldWithinMs = 10000;

bool makeLink(const QString& target, const QString& path) { return QFile::link(target, path); }

bool makeFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

// The inotify instances this process holds.
int inotifyDescriptors()
{
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
        n += QFile::symLinkTarget(fds.filePath(fd)).contains(QLatin1String("inotify")) ? 1 : 0;
    return n;
}

class DevWatchTest : public ::testing::Test {
protected:
    QTemporaryDir dev;
    PosixPortOpener opener{dev.path(), dev.filePath(QStringLiteral("sys"))};

};

// One thing udev does in the device folder `d`.
struct Step {
    const char* what;
    std::function<bool(const QDir& d)> act;
};

std::function<bool(const QDir&)> linkIn(const char* path, const char* target)
{
    return [=](const QDir& d) { return makeLink(QLatin1String(target), d.filePath(QLatin1String(path))); };
}

bool renameOver(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

const Step UdevSteps[] = {
    {"a link made", linkIn("ttyUSB0", "/dev/null")},
    {"a node made", [](const QDir& d) { return makeFile(d.filePath("ttyS4")); }},
    {"its mode changed",
     [](const QDir& d) {
         return QFile::setPermissions(d.filePath("ttyS4"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
     }},
    {"a link renamed", [](const QDir& d) { return QFile::rename(d.filePath("ttyUSB0"), d.filePath("ttyUSB1")); }},
    {"a link removed", [](const QDir& d) { return QFile::remove(d.filePath("ttyUSB1")); }},
    {"serial made", [](const QDir& d) { return d.mkdir("serial"); }},
    {"by-id made in serial", [](const QDir& d) { return d.mkdir("serial/by-id"); }},
    {"a name in by-id", linkIn("serial/by-id/usb-FTDI_A1-if00-port0", "../../ttyS4")},
    // udev replaces a link by renaming a new one over it.
    {"the name moved onto another device",
     [](const QDir& d) {
         return makeLink("../../ttyUSB9", d.filePath("serial/by-id/.tmp"))
             && renameOver(d.filePath("serial/by-id/.tmp"), d.filePath("serial/by-id/usb-FTDI_A1-if00-port0"));
     }},
    {"the name removed",
     [](const QDir& d) { return QFile::remove(d.filePath("serial/by-id/usb-FTDI_A1-if00-port0")); }},
    {"by-id removed with the last adapter", [](const QDir& d) { return d.rmdir("serial/by-id"); }},
    {"by-id made again", [](const QDir& d) { return d.mkdir("serial/by-id"); }},
    {"a name in the new by-id", linkIn("serial/by-id/usb-CP_B2-if00-port0", "../../ttyS4")},
    // Gone and made again before the watch reads of it: the new by-id is another folder to watch.
    {"by-id made anew at once",
     [](const QDir& d) { return QDir(d.filePath("serial/by-id")).removeRecursively() && d.mkdir("serial/by-id"); }},
    {"a name in the by-id made anew", linkIn("serial/by-id/usb-CP_B2-if00-port0", "../../ttyS4")},
    {"serial removed whole", [](const QDir& d) { return QDir(d.filePath("serial")).removeRecursively(); }},
    {"serial and by-id made at once", [](const QDir& d) { return d.mkpath("serial/by-id"); }},
    {"a name in that by-id", linkIn("serial/by-id/usb-PL_C3-if00-port0", "../../ttyS4")},
};

} // namespace

// Each step is what udev does on a plug or an unplug; the watch must tell of every one. The steps in
// serial/by-id are seen only if the watch moved to by-id when it was made, and back to serial when it
// went, so they run in this order.
TEST_F(DevWatchTest, ToldOfEveryChangeInTheDeviceFolderAndInSerialById)
{
    ASSERT_TRUE(dev.isValid());
    std::unique_ptr<PortWatch> watch = opener.watchPorts();
    QSignalSpy told(watch.get(), &PortWatch::portsChanged);
    watch->start();
    ASSERT_TRUE(watch->watching());
    const QDir d(dev.path());
    for (const Step& s : UdevSteps) {
        SCOPED_TRACE(s.what);
        const qsizetype before = told.count();
        ASSERT_TRUE(s.act(d));
        EXPECT_TRUE(QTest::qWaitFor([&] { return told.count() > before; }, ToldWithinMs));
    }
}

// Between start and stop only: the inotify instance is let go with the watch, not kept for the run.
TEST_F(DevWatchTest, HoldsItsInotifyInstanceOnlyWhileStarted)
{
    ASSERT_TRUE(dev.isValid());
    std::unique_ptr<PortWatch> watch = opener.watchPorts();
    const int before = inotifyDescriptors();
    for (int round = 0; round < 2; ++round) {
        watch->start();
        watch->start();  // a second start watches nothing twice
        EXPECT_TRUE(watch->watching());
        EXPECT_EQ(inotifyDescriptors(), before + 1);
        watch->stop();
        EXPECT_FALSE(watch->watching());
        EXPECT_EQ(inotifyDescriptors(), before);
    }
}

// A device folder that cannot be watched (here: not there yet) is looked at once a second instead.
TEST_F(DevWatchTest, WithoutInotifyTheListIsComparedOnceASecond)
{
    ASSERT_TRUE(dev.isValid());
    PosixPortOpener elsewhere(dev.filePath("later"), dev.filePath("sys"));
    std::unique_ptr<PortWatch> watch = elsewhere.watchPorts();
    QSignalSpy told(watch.get(), &PortWatch::portsChanged);
    watch->start();
    EXPECT_TRUE(watch->watching());
    ASSERT_TRUE(QDir(dev.path()).mkdir("later"));
    ASSERT_TRUE(makeLink("/dev/null", dev.filePath("later/ttyACM0")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return told.count() > 0; }, ToldWithinMs));
    watch->stop();
    EXPECT_FALSE(watch->watching());
}
