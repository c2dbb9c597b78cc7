#include "serial/port_users.h"
#include "support/pty_pair.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace rt;
using namespace rt::test;

namespace {

TEST(LockFileNameTest, NamesTheDeviceBelowDev)
{
    const struct {
        const char* device;
        const char* lock;
    } cases[] = {
        {"/dev/ttyUSB0", "LCK..ttyUSB0"},
        {"/dev/ttyCH343USB1", "LCK..ttyCH343USB1"},
        {"/dev/pts/3", "LCK..pts_3"},
        {"/tmp/devices/ttyS1", "LCK..ttyS1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lockFileName(QLatin1String(c.device)), QLatin1String(c.lock)) << c.device;
}

// A second port of this process on the same device does not take the first one's lock, and does
// not remove it when it goes.
TEST(DeviceLockTest, ThisProcessesLockIsNotTakenTwice)
{
    QTemporaryDir lockDir;
    ASSERT_TRUE(lockDir.isValid());
    const QString device = QStringLiteral("/dev/ttyUSB0");
    const QString file = lockDir.filePath(QStringLiteral("LCK..ttyUSB0"));
    DeviceLock first;
    EXPECT_FALSE(first.take(lockDir.path(), device, QStringLiteral("/proc")));
    EXPECT_EQ(first.file(), file);
    {
        DeviceLock second;
        EXPECT_FALSE(second.take(lockDir.path(), device, QStringLiteral("/proc")));
        EXPECT_TRUE(second.file().isEmpty());
    }
    EXPECT_TRUE(QFile::exists(file));
    DeviceLock moved = std::move(first);
    EXPECT_TRUE(first.file().isEmpty());
    moved.release();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QDir(lockDir.path()).isEmpty()) << "no temporary file left";
}

// The look through /proc on a tree made for the test: descriptors that are links to the device
// count; this process, other files, and what cannot be read do not.
TEST(FindHoldersTest, ReadsTheDescriptorsOfOtherProcesses)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error().toStdString();
    QTemporaryDir proc;
    ASSERT_TRUE(proc.isValid());
    const QString self = QString::number(::getpid());
    struct Fd {
        QString pid;
        const char* fd;
        QString target;
    };
    const Fd fds[] = {
        {self, "3", pty.slavePath()},               // this process: never a holder
        {"300", "4", pty.slavePath()},              // a holder with a name
        {"300", "5", "/dev/null"},
        {"42", "0", "/dev/null"},                   // holds other devices only
        {"42", "1", "socket:[1234]"},
        {"7000", "9", pty.slavePath()},             // a holder whose name cannot be read
        {"abc", "1", pty.slavePath()},              // not a process
    };
    for (const Fd& f : fds) {
        const QString dir = proc.filePath(f.pid + QStringLiteral("/fd"));
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(QFile::link(f.target, dir + QLatin1Char('/') + QLatin1String(f.fd)));
    }
    for (const char* pid : {"300", "42"}) {
        QFile comm(proc.filePath(QLatin1String(pid) + QStringLiteral("/comm")));
        ASSERT_TRUE(comm.open(QIODevice::WriteOnly));
        comm.write(pid == QLatin1String("300") ? "minicom\n" : "bash\n");
    }
    // A process whose descriptors cannot be listed.
    ASSERT_TRUE(QDir().mkpath(proc.filePath(QStringLiteral("55"))));
    QFile notADir(proc.filePath(QStringLiteral("55/fd")));
    ASSERT_TRUE(notADir.open(QIODevice::WriteOnly));

    const std::vector<PortHolder> holders = findHolders(proc.path(), pty.slavePath());
    ASSERT_EQ(holders.size(), 2u);
    EXPECT_EQ(holders[0].pid, 300);
    EXPECT_EQ(holders[0].program, "minicom");
    EXPECT_EQ(holders[1].pid, 7000);
    EXPECT_EQ(holders[1].program, "");

    EXPECT_TRUE(findHolders(proc.path(), proc.filePath(QStringLiteral("missing"))).empty());
    EXPECT_TRUE(findHolders(proc.filePath(QStringLiteral("missing")), pty.slavePath()).empty());
}

} // namespace
