// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/port_users.h"
#include "serial/posix_port.h"
#include "support/other_program.h"
#include "support/pty_pair.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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

// Outside devpts a device number names one device wherever its node lies: a process that has the
// device open through another node (as a container has, through a /dev of its own) holds it.
TEST(FindHoldersTest, ADeviceOutsideDevptsIsItsNumberWhateverTheNode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct stat null {};
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    const QString node = dir.filePath(QStringLiteral("null-elsewhere"));
    if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, null.st_rdev) != 0)
        GTEST_SKIP() << "no device node can be made here: " << std::strerror(errno);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(node).constData(), &st), 0);
    ASSERT_NE(st.st_dev, null.st_dev) << "the node lies in another file system than /dev";
    const QString fd = dir.filePath(QStringLiteral("proc/300/fd"));
    ASSERT_TRUE(QDir().mkpath(fd));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), fd + QStringLiteral("/0")));

    const std::vector<PortHolder> holders = findHolders(dir.filePath(QStringLiteral("proc")), node);
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].pid, 300);
}

// ---- Lock files of other programs, and other things found at a lock's name -----------------------

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

void writeBytes(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(content), content.size());
}

// Sets a file's times `seconds` into the past (without following a link).
void makeOld(const QString& path, int seconds)
{
    const timespec then{::time(nullptr) - seconds, 0};
    const timespec times[2] = {then, then};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

QByteArray fhsText(qint64 pid) { return QByteArray::number(pid).rightJustified(10, ' ') + '\n'; }

// A 4-byte native int, as old UUCP and Kermit wrote their locks.
QByteArray binaryText(qint64 pid)
{
    const std::int32_t n = static_cast<std::int32_t>(pid);
    return QByteArray(reinterpret_cast<const char*>(&n), sizeof n);
}

// What Qt's QLockFile writes: pid, application name, host name, and in newer versions machine and boot id.
QByteArray qtText(qint64 pid, bool withIds)
{
    QByteArray t = QByteArray::number(pid) + "\nminicom\nsomehost\n";
    if (withIds)
        t += "3d1219c7c4c5404aaa1f6d2a48adfda4\nd7eb5896-5739-4fa5-a7fc-2864d39fd422\n";
    return t;
}

// A process id that belongs to no process (until the system reuses it).
qint64 endedPid()
{
    OtherProgram ended({"true"});
    ended.waitEnd();
    return ended.pid();
}

class LockDirTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    const QString device = QStringLiteral("/dev/ttyUSB0");
    QString lockPath;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        lockPath = dir.filePath(QStringLiteral("LCK..ttyUSB0"));
    }

    QStringList entries() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

// A link planted at the name the temporary lock used to have must not be followed: the file it
// points at (or would create) stays as it was.
TEST_F(LockDirTest, PlantedLinkAtTheTemporaryNameIsNotFollowed)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    for (bool victimExists : {true, false}) {
        SCOPED_TRACE(victimExists ? "link to a file" : "dangling link");
        const QString victim = elsewhere.filePath(victimExists ? QStringLiteral("precious") : QStringLiteral("absent"));
        if (victimExists)
            writeBytes(victim, "precious data\n");
        const QString planted = dir.filePath(QStringLiteral("LTMP.") + QString::number(::getpid()));
        ASSERT_TRUE(QFile::link(victim, planted));

        DeviceLock lock;
        EXPECT_FALSE(lock.take(dir.path(), device, QStringLiteral("/proc")));
        EXPECT_EQ(lock.file(), lockPath);
        if (victimExists) {
            EXPECT_EQ(readBytes(victim), "precious data\n");
        } else {
            EXPECT_FALSE(QFileInfo::exists(victim)) << "the link made a file elsewhere";
        }
        EXPECT_TRUE(readBytes(lockPath).startsWith(fhsText(::getpid())));
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(lockPath).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0644u) << "FHS readers of other users read it";
        EXPECT_EQ(entries(), (QStringList{QStringLiteral("LCK..ttyUSB0"), QFileInfo(planted).fileName()}))
            << "no temporary file left, the planted link not touched";
        lock.release();
        ASSERT_TRUE(QFile::remove(planted));
    }
}

// take() on a thread of its own, so that a take() that blocks fails the test instead of hanging it:
// nullopt when it has not returned within a few seconds (`unblock` then lets it go on).
struct TakeResult {
    std::optional<PortHolder> holder;
    QString file;
};
std::optional<TakeResult> takeWithin(const QString& lockDir, const QString& device, const std::function<void()>& unblock)
{
    auto done = std::make_shared<std::promise<TakeResult>>();
    std::future<TakeResult> result = done->get_future();
    std::thread([done, lockDir, device] {
        DeviceLock lock;
        TakeResult r;
        r.holder = lock.take(lockDir, device, QStringLiteral("/proc"));
        r.file = lock.file();
        done->set_value(r);
    }).detach();
    if (result.wait_for(std::chrono::seconds(3)) == std::future_status::ready)
        return result.get();
    for (int i = 0; i < 50 && result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready; ++i)
        unblock();
    return std::nullopt;
}

// What stands at the lock's name and is not a regular file (a FIFO, a link, a directory) is someone's
// lock, whose holder cannot be told; it is neither waited on nor removed.
TEST_F(LockDirTest, LockThatIsNotARegularFileIsHeldAndLeftAlone)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString staleText = elsewhere.filePath(QStringLiteral("stale"));
    const QByteArray staleContent = fhsText(endedPid());
    writeBytes(staleText, staleContent);
    const QByteArray native = QFile::encodeName(lockPath);
    const struct {
        const char* what;
        std::function<bool()> make;
        mode_t type;
    } cases[] = {
        {"FIFO", [&] { return ::mkfifo(native.constData(), 0644) == 0; }, S_IFIFO},
        {"link to a stale lock", [&] { return QFile::link(staleText, lockPath); }, S_IFLNK},
        {"dangling link", [&] { return QFile::link(elsewhere.filePath(QStringLiteral("none")), lockPath); }, S_IFLNK},
        {"directory", [&] { return QDir().mkdir(lockPath); }, S_IFDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.make());
        const auto taken = takeWithin(dir.path(), device, [&] {
            // A reader blocked on the FIFO goes on once a writer came and went.
            const int w = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (w >= 0)
                ::close(w);
        });
        ASSERT_TRUE(taken) << "take() blocked";
        ASSERT_TRUE(taken->holder) << "the device must count as held";
        EXPECT_EQ(taken->holder->pid, 0);
        EXPECT_TRUE(taken->file.isEmpty());
        struct stat st {};
        ASSERT_EQ(::lstat(native.constData(), &st), 0) << "removed";
        EXPECT_EQ(st.st_mode & S_IFMT, c.type);
        EXPECT_EQ(readBytes(staleText), staleContent) << "a link's target is not touched";
        EXPECT_EQ(entries(), QStringList{QStringLiteral("LCK..ttyUSB0")});
        if (c.type == S_IFDIR)
            ASSERT_TRUE(QDir().rmdir(lockPath));
        else
            ASSERT_TRUE(QFile::remove(lockPath));
    }
}

// The locks of other programs whose processes live are theirs, whatever form they have: the device is
// busy and the file stays exactly as it was. One whose holder cannot be told counts as held too.
TEST_F(LockDirTest, LocksOfLiveProcessesAreHonouredInEveryForm)
{
    OtherProgram sleeper({"sleep", "60"});
    ASSERT_TRUE(sleeper.ok());
    const qint64 pid = sleeper.pid();
    const struct {
        const char* what;
        QByteArray text;
        qint64 holder;  // 0: held, holder unknown
    } cases[] = {
        {"FHS: ten digits and a newline", fhsText(pid), pid},
        {"number alone", QByteArray::number(pid), pid},
        {"QLockFile of Qt 5", qtText(pid, false), pid},
        {"QLockFile of Qt 6", qtText(pid, true), pid},
        {"binary int of old UUCP", binaryText(pid), pid},
        {"empty: written next", QByteArray(), 0},
        {"not a number", "garbage\n", 0},
        {"two numbers", QByteArray::number(pid) + " 12\n", 0},
        {"pid 0", "         0\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(lockPath, c.text);
        DeviceLock lock;
        const std::optional<PortHolder> holder = lock.take(dir.path(), device, QStringLiteral("/proc"));
        EXPECT_TRUE(holder);
        if (holder) {
            EXPECT_EQ(holder->pid, c.holder);
            EXPECT_EQ(holder->program, c.holder ? QStringLiteral("sleep") : QString());
        }
        EXPECT_TRUE(lock.file().isEmpty());
        EXPECT_EQ(readBytes(lockPath), c.text);
        EXPECT_EQ(entries(), QStringList{QStringLiteral("LCK..ttyUSB0")});
    }
}

// A lock whose process has ended, in any of those forms, or one left empty for long, is replaced.
TEST_F(LockDirTest, LocksOfEndedProcessesAreReplaced)
{
    const qint64 pid = endedPid();
    const struct {
        const char* what;
        QByteArray text;
        int age;
    } cases[] = {
        {"FHS", fhsText(pid), 0},
        {"QLockFile of Qt 5", qtText(pid, false), 0},
        {"QLockFile of Qt 6", qtText(pid, true), 0},
        {"binary int", binaryText(pid), 0},
        {"empty for a minute", QByteArray(), 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(lockPath, c.text);
        if (c.age)
            makeOld(lockPath, c.age);
        DeviceLock lock;
        EXPECT_FALSE(lock.take(dir.path(), device, QStringLiteral("/proc")));
        EXPECT_EQ(lock.file(), lockPath);
        EXPECT_TRUE(readBytes(lockPath).startsWith(fhsText(::getpid())));
        lock.release();
        EXPECT_TRUE(entries().isEmpty());
    }
}

// The process id in a lock's text: the first line as FHS programs and QLockFile write it, or the
// 4-byte int of old programs; nothing for what names no process.
TEST(LockFilePidTest, ReadsTheFirstLineOrAnOldBinaryInt)
{
    const auto bytes = [](std::initializer_list<int> b) {
        QByteArray a;
        for (int c : b)
            a.append(static_cast<char>(c));
        return a;
    };
    const struct {
        const char* what;
        QByteArray text;
        std::optional<qint64> pid;
    } cases[] = {
        {"FHS", "      1234\n", 1234},
        {"FHS, ten digits", "2147483647\n", 2147483647},
        {"bare number", "1234", 1234},
        {"number and newline", "1234\n", 1234},
        {"blanks after the number", "1234  \n", 1234},
        {"CR LF", "1234\r\n", 1234},
        {"tab before", "\t1234\n", 1234},
        {"leading zeros", "0000001234\n", 1234},
        {"QLockFile of Qt 5", "1234\nminicom\nhost\n", 1234},
        {"QLockFile of Qt 6", "1234\nminicom\nhost\n3d1219c7\nd7eb5896-5739\n", 1234},
        {"binary int", binaryText(1234), 1234},
        {"binary int, largest pid", binaryText(4194304), 4194304},
        {"binary: one digit and a newline is read as text", bytes({'7', '\n', 0, 0}), 7},
        {"empty", "", std::nullopt},
        {"not a number", "garbage\n", std::nullopt},
        {"first line empty", "\n1234\n", std::nullopt},
        {"two numbers", "12 34\n", std::nullopt},
        {"number then text", "1234abc\n", std::nullopt},
        {"negative", "-1234\n", std::nullopt},
        {"plus sign", "+1234\n", std::nullopt},
        {"zero", "         0\n", std::nullopt},
        {"eleven digits", "12345678901\n", std::nullopt},
        {"beyond a pid", "2147483648\n", std::nullopt},
        {"blanks only", "          \n", std::nullopt},
        {"binary zero", bytes({0, 0, 0, 0}), std::nullopt},
        {"binary negative", binaryText(-5), std::nullopt},
        {"binary beyond the largest pid", binaryText(4194305), std::nullopt},
        {"four bytes of text", "abc\n", std::nullopt},
        {"three bytes", bytes({0xD2, 0x04, 0}), std::nullopt},
        {"five bytes", bytes({0xD2, 0x04, 0, 0, 0}), std::nullopt},
        {"NUL inside", bytes({'1', 0, '2', '\n'}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.text.constData());
        EXPECT_EQ(lockFilePid({data, static_cast<std::size_t>(c.text.size())}), c.pid);
    }
}

// Two programs may both judge one stale lock stale: the one that removes it second must not remove
// the lock the first has made meanwhile. What stands at the name is checked again right before the
// removal: a file replaced, or rewritten, since the judging stays, and is then judged as it is now.
TEST_F(LockDirTest, LockReplacedAfterItWasJudgedStaleStays)
{
    OtherProgram sleeper({"sleep", "60"});
    ASSERT_TRUE(sleeper.ok());
    const QByteArray stale = fhsText(endedPid());
    const QByteArray theirs = fhsText(sleeper.pid());
    const struct {
        const char* what;
        std::function<void()> replace;
    } cases[] = {
        {"replaced by another file", [&] {
             const QString temp = dir.filePath(QStringLiteral("theirs.tmp"));
             writeBytes(temp, theirs);
             ASSERT_EQ(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(lockPath).constData()), 0);
         }},
        {"rewritten in place", [&] { writeBytes(lockPath, theirs); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(lockPath, stale);
        DeviceLock lock;
        int judged = 0;
        lock.setStaleJudgedHook([&] {
            if (judged++ == 0)
                c.replace();
        });
        const std::optional<PortHolder> holder = lock.take(dir.path(), device, QStringLiteral("/proc"));
        EXPECT_EQ(judged, 1);
        EXPECT_TRUE(holder);
        if (holder) {
            EXPECT_EQ(holder->pid, sleeper.pid());
        }
        EXPECT_TRUE(lock.file().isEmpty());
        EXPECT_EQ(readBytes(lockPath), theirs);
        EXPECT_EQ(entries(), QStringList{QStringLiteral("LCK..ttyUSB0")});
    }
}

// release() removes the lock only while it is still the file this object made: once another program
// has put its own in its place (after judging ours stale, say), that one stays.
TEST_F(LockDirTest, ReleaseLeavesALockThatIsNoLongerOurs)
{
    OtherProgram sleeper({"sleep", "60"});
    ASSERT_TRUE(sleeper.ok());
    const QByteArray theirs = fhsText(sleeper.pid());
    const struct {
        const char* what;
        std::function<void()> replace;
    } cases[] = {
        {"removed and made again", [&] {
             ASSERT_TRUE(QFile::remove(lockPath));
             writeBytes(lockPath, theirs);
         }},
        {"renamed over", [&] {
             const QString temp = dir.filePath(QStringLiteral("theirs.tmp"));
             writeBytes(temp, theirs);
             ASSERT_EQ(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(lockPath).constData()), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceLock lock;
        ASSERT_FALSE(lock.take(dir.path(), device, QStringLiteral("/proc")));
        ASSERT_EQ(lock.file(), lockPath);
        c.replace();
        lock.release();
        EXPECT_EQ(readBytes(lockPath), theirs);
        EXPECT_TRUE(lock.file().isEmpty());
        ASSERT_TRUE(QFile::remove(lockPath));
    }
}

// ---- Qt's QLockFile and this program honour each other's locks ------------------------------------

// While this program holds a device, QLockFile finds the lock live: by its text (pid, program, host),
// and, once the lock is older than QLockFile's stale time (30 s), by the flock this program keeps on it.
TEST_F(LockDirTest, QLockFileHonoursOurLock)
{
    DeviceLock lock;
    ASSERT_FALSE(lock.take(dir.path(), device, QStringLiteral("/proc")));
    ASSERT_EQ(lock.file(), lockPath);
    const QByteArray ours = readBytes(lockPath);
    const QString copy = dir.filePath(QStringLiteral("copy"));
    writeBytes(copy, ours);
    const struct {
        const char* what;
        QString path;
        int age;
    } cases[] = {
        {"the lock as written", lockPath, 0},
        {"its text alone (a copy, no flock)", copy, 0},
        {"held for an hour", lockPath, 3600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.age)
            makeOld(c.path, c.age);
        QLockFile qt(c.path);
        const bool took = qt.tryLock(0);
        EXPECT_FALSE(took) << "QLockFile took it as stale";
        if (took)
            qt.unlock();
        EXPECT_EQ(qt.error(), QLockFile::LockFailedError);
    }
    EXPECT_EQ(readBytes(lockPath), ours);
    lock.release();
    EXPECT_FALSE(QFile::exists(lockPath));
}

// A live QLockFile lock of another process makes the device busy, named by that process, and its
// file stays.
TEST_F(LockDirTest, LiveQLockFileMakesTheDeviceBusy)
{
    int ready[2];
    int hold[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(hold, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other program: takes the lock with QLockFile and keeps it until told to stop.
        ::close(ready[0]);
        ::close(hold[1]);
        QLockFile qt(lockPath);
        const char ok = qt.tryLock(0) ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        char c;
        (void)!::read(hold[0], &c, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(ok, 'y');
    const QByteArray theirs = readBytes(lockPath);

    DeviceLock lock;
    const std::optional<PortHolder> holder = lock.take(dir.path(), device, QStringLiteral("/proc"));
    EXPECT_TRUE(holder);
    if (holder) {
        EXPECT_EQ(holder->pid, child);
    }
    EXPECT_TRUE(lock.file().isEmpty());
    EXPECT_EQ(readBytes(lockPath), theirs);

    ::close(hold[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
}

// ---- Pseudo-terminals of other devpts instances ------------------------------------------------

// A process that holds a pseudo-terminal: this process's `slavePath`, or (ownInstance) the one of the
// same number in a devpts instance of its own, in a mount namespace of its own, as a container has.
class PtyHolder {
public:
    PtyHolder(const QString& slavePath, bool ownInstance)
    {
        const int index = QFileInfo(slavePath).fileName().toInt();
        const QByteArray path = QFile::encodeName(slavePath);
        int ready[2];
        int hold[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0) {
            error_ = QStringLiteral("pipe");
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            int report[2] = {-1, 0};  // descriptor, or -1 and the errno of the step that failed
            auto fail = [&](int step) {
                report[1] = step * 1000 + errno;
                (void)!::write(ready[1], report, sizeof report);
                ::_exit(1);
            };
            if (ownInstance) {
                if (::unshare(CLONE_NEWNS) != 0)
                    fail(1);
                if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                    fail(2);
                if (::mount("devpts", "/dev/pts", "devpts", 0, "newinstance,ptmxmode=0666,mode=0620") != 0)
                    fail(3);
                // Masters of the new instance are numbered from 0: open them up to the number wanted.
                for (;;) {
                    const int master = ::open("/dev/pts/ptmx", O_RDWR | O_NOCTTY);
                    unsigned n = 0;
                    if (master < 0 || ::ioctl(master, TIOCGPTN, &n) != 0)
                        fail(4);
                    if (static_cast<int>(n) > index)
                        fail(5);
                    if (static_cast<int>(n) == index) {
                        int unlock = 0;
                        if (::ioctl(master, TIOCSPTLCK, &unlock) != 0)
                            fail(6);
                        break;
                    }
                }
            }
            report[0] = ::open(path.constData(), O_RDWR | O_NOCTTY);
            if (report[0] < 0)
                fail(7);
            (void)!::write(ready[1], report, sizeof report);
            char c;
            (void)!::read(hold[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        hold_ = hold[1];
        int report[2] = {-1, 0};
        if (pid_ < 0 || ::read(ready[0], report, sizeof report) != sizeof report || report[0] < 0)
            error_ = QStringLiteral("step %1: %2").arg(report[1] / 1000).arg(QString::fromLocal8Bit(std::strerror(report[1] % 1000)));
        fd_ = report[0];
        ::close(ready[0]);
    }
    ~PtyHolder()
    {
        if (hold_ >= 0)
            ::close(hold_);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    PtyHolder(const PtyHolder&) = delete;
    PtyHolder& operator=(const PtyHolder&) = delete;

    const QString& error() const { return error_; }
    pid_t pid() const { return pid_; }
    // What the holder has open, as this process sees it through /proc.
    bool stat(struct stat& st) const
    {
        return ::stat(QFile::encodeName(QStringLiteral("/proc/%1/fd/%2").arg(pid_).arg(fd_)).constData(), &st) == 0;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    int hold_ = -1;
    QString error_;
};

// A pseudo-terminal is held by another process only when that process has the same device of the same
// devpts instance open: pts/N of a container's own instance is another device with the same number.
TEST(FindHoldersTest, APtyOfAnotherDevptsInstanceIsAnotherDevice)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error().toStdString();
    struct stat ours {};
    ASSERT_EQ(::stat(QFile::encodeName(pty.slavePath()).constData(), &ours), 0);
    const struct {
        const char* what;
        bool otherInstance;
        bool sameInstance;
    } cases[] = {
        {"the same number in another instance", true, false},
        {"this instance", false, true},
        {"both", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<PtyHolder> other;
        std::unique_ptr<PtyHolder> same;
        if (c.otherInstance) {
            other = std::make_unique<PtyHolder>(pty.slavePath(), true);
            if (!other->error().isEmpty())
                GTEST_SKIP() << "no devpts instance of its own can be made here: " << other->error().toStdString();
            struct stat theirs {};
            ASSERT_TRUE(other->stat(theirs));
            ASSERT_EQ(theirs.st_rdev, ours.st_rdev) << "the same device number";
            ASSERT_NE(theirs.st_dev, ours.st_dev) << "in another devpts instance";
        }
        if (c.sameInstance) {
            same = std::make_unique<PtyHolder>(pty.slavePath(), false);
            ASSERT_TRUE(same->error().isEmpty()) << same->error().toStdString();
        }
        std::vector<qint64> expected;
        if (same)
            expected.push_back(same->pid());
        std::vector<qint64> found;
        for (const PortHolder& h : findHolders(QStringLiteral("/proc"), pty.slavePath()))
            found.push_back(h.pid);
        EXPECT_EQ(found, expected);

        QTemporaryDir lockDir;
        ASSERT_TRUE(lockDir.isValid());
        OpenResult r = PosixSerialPort::openUnused(pty.slavePath(), lockDir.path(), QStringLiteral("/proc"));
        EXPECT_EQ(r.port != nullptr, !same) << r.reason.toStdString();
        if (same) {
            EXPECT_EQ(r.failure.why, OpenProblem::InUse);
            EXPECT_EQ(r.failure.pid, same->pid());
        }
    }
}

} // namespace
