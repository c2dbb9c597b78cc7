// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/language.h"
#include "serial/link.h"
#include "serial/open_failure.h"
#include "serial/posix_port.h"
#include "support/fake_link_view.h"
#include "support/other_program.h"
#include "support/port_checks.h"
#include "support/pty_pair.h"
#include "support/qstring_print.h"
#include "support/recording_dialogs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <numeric>
#include <string>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace rt;
using namespace rt::test;

namespace {

// ---- PARMRK stream scanning ----------------------------------------------------------------------

struct MarkCase {
    const char* what;
    Bytes in;
    Bytes data;
    std::uint32_t marks;
    std::size_t pending;
};

const MarkCase MarkCases[] = {
    {"plain bytes pass", {0x41, 0x00, 0x42, 0xFE}, {0x41, 0x00, 0x42, 0xFE}, 0, 0},
    {"escaped 0xFF is one data byte", {0x41, 0xFF, 0xFF, 0x42}, {0x41, 0xFF, 0x42}, 0, 0},
    {"two escaped 0xFF", {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF}, 0, 0},
    {"mark keeps the character received in error", {0x41, 0xFF, 0x00, 0x55, 0x42}, {0x41, 0x55, 0x42}, 1, 0},
    {"break mark", {0xFF, 0x00, 0x00}, {0x00}, 1, 0},
    {"marked 0xFF is not doubled", {0xFF, 0x00, 0xFF, 0x07}, {0xFF, 0x07}, 1, 0},
    {"adjacent marks", {0xFF, 0x00, 0x01, 0xFF, 0x00, 0x02}, {0x01, 0x02}, 2, 0},
    {"escaped 0xFF then mark", {0xFF, 0xFF, 0xFF, 0x00, 0x07}, {0xFF, 0x07}, 1, 0},
    {"lone 0xFF at the end waits", {0x41, 0xFF}, {0x41}, 0, 1},
    {"0xFF 0x00 at the end waits", {0x41, 0xFF, 0x00}, {0x41}, 0, 2},
    {"escaped 0xFF at the end is complete", {0x41, 0xFF, 0xFF}, {0x41, 0xFF}, 0, 0},
    {"mark then partial mark", {0xFF, 0x00, 0x09, 0xFF}, {0x09}, 1, 1},
    {"0xFF before another byte is taken as data", {0xFF, 0x41}, {0xFF, 0x41}, 0, 0},
    {"empty", {}, {}, 0, 0},
};

TEST(MarkScanTest, StripsMarksAndEscapes)
{
    for (const MarkCase& c : MarkCases) {
        SCOPED_TRACE(c.what);
        const MarkScan s = scanMarkedInput(c.in);
        EXPECT_EQ(s.data, c.data);
        EXPECT_EQ(s.marks, c.marks);
        EXPECT_EQ(s.pending, c.pending);
    }
}

// The driver hands input over in arbitrary pieces: carrying the pending tail into the next scan must give
// what one scan of the whole gives, wherever the stream is cut.
TEST(MarkScanTest, ResultDoesNotDependOnWhereTheStreamIsCut)
{
    const Bytes stream = {0x10, 0xFF, 0xFF, 0xFF, 0x00, 0x33, 0xFF, 0x00, 0x00, 0x20, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x30};
    const Bytes wholeData = {0x10, 0xFF, 0x33, 0x00, 0x20, 0xFF, 0xFF, 0x30};
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        Bytes first(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
        const MarkScan a = scanMarkedInput(first);
        Bytes second(first.end() - static_cast<std::ptrdiff_t>(a.pending), first.end());
        second.insert(second.end(), stream.begin() + static_cast<std::ptrdiff_t>(cut), stream.end());
        const MarkScan b = scanMarkedInput(second);
        Bytes data = a.data;
        data.insert(data.end(), b.data.begin(), b.data.end());
        EXPECT_EQ(data, wholeData);
        EXPECT_EQ(a.marks + b.marks, 3u);
        EXPECT_EQ(b.pending, 0u);
    }
}

TEST(OpenFailureForTest, SaysWhatStoodInTheWay)
{
    const struct {
        int err;
        OpenProblem why;
    } cases[] = {
        {EACCES, OpenProblem::Permission}, {EPERM, OpenProblem::Permission}, {EBUSY, OpenProblem::InUse},
        {EWOULDBLOCK, OpenProblem::InUse}, {ENOENT, OpenProblem::Missing},  {ENXIO, OpenProblem::Missing},
        {ENODEV, OpenProblem::Missing},    {ENOTTY, OpenProblem::NotSerial}, {EIO, OpenProblem::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        const OpenFailure f = openFailureFor(c.err, QStringLiteral("/dev/ttyUSB0"));
        EXPECT_EQ(f.why, c.why);
        EXPECT_EQ(f.device, "/dev/ttyUSB0");
        EXPECT_EQ(f.pid, 0);
    }
}

// The permission hint names the group that owns the device, and says when no group would help.
TEST(OpenFailureForTest, PermissionNamesTheDevicesGroup)
{
    const group* dialout = ::getgrnam("dialout");
    if (!dialout)
        GTEST_SKIP() << "no group dialout on this machine";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString node = dir.filePath(QStringLiteral("ttyUSB0"));
    QFile file(node);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray path = QFile::encodeName(node);
    if (::chown(path.constData(), static_cast<uid_t>(-1), dialout->gr_gid) != 0)
        GTEST_SKIP() << "this user may not give a file to the group dialout";

    const struct {
        gid_t gid;
        mode_t mode;
        PermissionHint hint;
        const char* group;
    } cases[] = {
        {dialout->gr_gid, 0660, PermissionHint::JoinGroup, "dialout"},
        {dialout->gr_gid, 0640, PermissionHint::GroupNoAccess, "dialout"},
        {dialout->gr_gid, 0600, PermissionHint::GroupNoAccess, "dialout"},
        {0, 0660, PermissionHint::RootGroup, "root"},
        {0, 0600, PermissionHint::RootGroup, "root"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.gid) + " " + std::to_string(c.mode));
        ASSERT_EQ(::chown(path.constData(), static_cast<uid_t>(-1), c.gid), 0);
        ASSERT_EQ(::chmod(path.constData(), c.mode), 0);
        const OpenFailure f = openFailureFor(EACCES, node);
        EXPECT_EQ(f.why, OpenProblem::Permission);
        EXPECT_EQ(f.hint, c.hint);
        EXPECT_EQ(f.group, c.group);
    }
    // A device that cannot be looked at gives no hint.
    const OpenFailure gone = openFailureFor(EACCES, dir.filePath(QStringLiteral("missing")));
    EXPECT_EQ(gone.hint, PermissionHint::Unknown);
    EXPECT_TRUE(gone.group.isEmpty());
}

// ---- On a pseudo-terminal ------------------------------------------------------------------------

int openDescriptors()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot).size());
}

class PtyPortTest : public ::testing::Test {
protected:
    PtyPair pty;
    QTemporaryDir dev;
    QTemporaryDir sys;
    QTemporaryDir lock;  // the lock directory, so that tests leave nothing in the real one

    void SetUp() override
    {
        ASSERT_TRUE(pty.ok()) << pty.error().toStdString();
        ASSERT_TRUE(dev.isValid() && sys.isValid() && lock.isValid());
        ASSERT_TRUE(pty.linkAs(dev.filePath(QStringLiteral("ttyUSB0"))));
    }

    PosixPortOpener opener() const { return PosixPortOpener(dev.path(), sys.path(), lock.path()); }

    std::unique_ptr<SerialPort> openCom1()
    {
        OpenResult r = opener().open(QStringLiteral("COM1"));
        EXPECT_TRUE(r.port) << r.reason.toStdString();
        return std::move(r.port);
    }

    // The master end of the pty as the far end of the line.
    FarEnd farEnd()
    {
        return {[this](const Bytes& b) { ASSERT_TRUE(pty.send(b)); },
                [this](std::size_t n) { return pty.receive(n); },
                [](std::size_t written, std::size_t asked) { EXPECT_EQ(written, asked); }};
    }
};

TEST_F(PtyPortTest, OpensByComNameThroughALink)
{
    PosixPortOpener opener = this->opener();
    EXPECT_EQ(opener.describe(QStringLiteral("COM1")), QStringLiteral("ttyUSB0 -> ") + pty.slavePath());
    auto port = openCom1();
    ASSERT_TRUE(port);
    EXPECT_FALSE(port->gone());
    CommStatus st;
    std::uint32_t errors = 99;
    ASSERT_TRUE(port->poll(errors, st));
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(st.cbInQue, 0u);
    Bytes buf(16);
    EXPECT_EQ(port->read(buf.data(), buf.size()), 0u);  // nothing waiting: returns at once

    const OpenResult none = opener.open(QStringLiteral("COM2"));
    EXPECT_FALSE(none.port);
    EXPECT_EQ(none.failure.why, OpenProblem::NoDevice);
    EXPECT_EQ(none.failure.port, "COM2");
}

TEST_F(PtyPortTest, SecondOpenIsRefusedEvenForRoot)
{
    auto first = openCom1();
    ASSERT_TRUE(first);
    const QString lockFile = lock.filePath(lockFileName(pty.slavePath()));
    ASSERT_TRUE(QFile::exists(lockFile));
    for (const OpenResult& again : {opener().open(QStringLiteral("COM1")), PosixSerialPort::openPath(pty.slavePath())}) {
        EXPECT_FALSE(again.port);
        EXPECT_EQ(again.failure.why, OpenProblem::InUse) << again.reason.toStdString();
        EXPECT_EQ(again.failure.pid, 0) << "this process is not named as the holder";
    }
    // The refused opens did not disturb the first, nor take away its lock file.
    EXPECT_TRUE(QFile::exists(lockFile));
    ASSERT_TRUE(pty.send({1, 2, 3}));
    EXPECT_EQ(waitForInput(*first, 3).cbInQue, 3u);
    first.reset();
    EXPECT_FALSE(QFile::exists(lockFile));
    EXPECT_TRUE(openCom1());
}

// A program that made the device exclusive (TIOCEXCL) without flock holds it for root too: the open is
// refused, and the program's exclusive flag stays set (closing would have cleared it).
TEST_F(PtyPortTest, DeviceMadeExclusiveByAnotherIsInUseEvenForRoot)
{
    const int other = ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::ioctl(other, TIOCEXCL), 0);
    for (const OpenResult& r : {opener().open(QStringLiteral("COM1")), PosixSerialPort::openPath(pty.slavePath())}) {
        EXPECT_FALSE(r.port);
        EXPECT_EQ(r.failure.why, OpenProblem::InUse) << r.reason.toStdString();
    }
    int excl = 0;
    ASSERT_EQ(::ioctl(other, TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 1);
    EXPECT_TRUE(QDir(lock.path()).isEmpty(QDir::Files | QDir::System)) << "no lock file left behind";
    ::ioctl(other, TIOCNXCL);  // (a pseudo-terminal keeps the flag past the last close of its slave)
    ::close(other);
    EXPECT_TRUE(openCom1());
}

TEST_F(PtyPortTest, FailedOpensLeaveNoDescriptorBehind)
{
    auto held = openCom1();
    ASSERT_TRUE(held);
    QFile plain(dev.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    const int before = openDescriptors();
    const OpenResult busy = PosixSerialPort::openPath(pty.slavePath());
    const OpenResult notTty = PosixSerialPort::openPath(plain.fileName());
    const OpenResult missing = PosixSerialPort::openPath(dev.filePath(QStringLiteral("ttyUSB9")));
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_FALSE(busy.port);
    EXPECT_EQ(busy.failure.why, OpenProblem::InUse);
    EXPECT_FALSE(notTty.port);
    EXPECT_EQ(notTty.failure.why, OpenProblem::NotSerial);
    EXPECT_EQ(notTty.failure.device, plain.fileName());
    EXPECT_FALSE(missing.port);
    EXPECT_EQ(missing.failure.why, OpenProblem::Missing);
    EXPECT_EQ(missing.reason, QString::fromLocal8Bit(std::strerror(ENOENT)));
}

// Whatever another program left on the line, opening gives 8 data bits, one stop bit and no flow
// control, so that output cannot stall while the status bar says "-1".
TEST_F(PtyPortTest, OpeningSetsEightDataBitsOneStopBitNoFlowControl)
{
    termios t{};
    ASSERT_TRUE(pty.slaveAttributes(t));
    t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | CSTOPB | CRTSCTS | PARENB | PARODD;
    t.c_iflag |= IXON | IXOFF | IXANY;
    ASSERT_EQ(tcsetattr(pty.master(), TCSANOW, &t), 0);
    ASSERT_TRUE(pty.slaveAttributes(t));
    ASSERT_EQ(t.c_cflag & (CSTOPB | CRTSCTS), static_cast<tcflag_t>(CSTOPB | CRTSCTS));  // (a pty keeps 8 bits)
    ASSERT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), static_cast<tcflag_t>(IXON | IXOFF | IXANY));

    auto port = openCom1();
    ASSERT_TRUE(port);
    ASSERT_TRUE(pty.slaveAttributes(t));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (CSTOPB | CRTSCTS | PARENB), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), 0u);
    LineSettings s;
    ASSERT_TRUE(port->getSettings(s));
    EXPECT_EQ(s.ByteSize, 8);
    EXPECT_EQ(s.StopBits, OneStopBit);
    EXPECT_EQ(s.Parity, 0);
}

TEST_F(PtyPortTest, SettingsReachTheDeviceAndReadBack)
{
    auto port = openCom1();
    ASSERT_TRUE(port);
    struct Case {
        std::uint32_t rate;
        speed_t code;
        std::uint8_t parity;
        std::uint8_t stop;
    };
    const Case cases[] = {
        {19200, B19200, 0, OneStopBit}, {9600, B9600, 1, OneStopBit}, {4800, B4800, 2, OneStopBit},
        {2400, B2400, 0, TwoStopBits},  {1200, B1200, 2, TwoStopBits}, {600, B600, 1, OneStopBit},
        {300, B300, 0, OneStopBit},     {115200, B115200, 0, OneStopBit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        ASSERT_TRUE(port->setSettings(line(c.rate, c.parity, c.stop)));
        termios far{};
        ASSERT_TRUE(pty.slaveAttributes(far));
        EXPECT_EQ(cfgetospeed(&far), c.code);
        EXPECT_EQ(cfgetispeed(&far), c.code);
        EXPECT_EQ(far.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ((far.c_cflag & CSTOPB) != 0, c.stop == TwoStopBits);
        // Parity errors are marked in the stream exactly while parity is on.
        const tcflag_t marking = far.c_iflag & (INPCK | PARMRK);
        EXPECT_EQ(marking, c.parity != 0 ? static_cast<tcflag_t>(INPCK | PARMRK) : tcflag_t{0});
        // Raw line.
        EXPECT_EQ(far.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(far.c_oflag & OPOST, 0u);
        EXPECT_EQ(far.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));

        LineSettings back;
        ASSERT_TRUE(port->getSettings(back));
        EXPECT_EQ(back.BaudRate, c.rate);
        EXPECT_EQ(back.ByteSize, 8);
        EXPECT_EQ(back.StopBits, c.stop);
        EXPECT_EQ((back.Flags & fParityMask) != 0, c.parity != 0);
        // The rest of the flag word stays put from one read to the next.
        LineSettings again;
        ASSERT_TRUE(port->getSettings(again));
        EXPECT_EQ(again.Flags, back.Flags);
    }
}

TEST_F(PtyPortTest, SettingsKeepTheDevicesOtherAttributes)
{
    auto port = openCom1();
    ASSERT_TRUE(port);
    termios t{};
    ASSERT_TRUE(pty.slaveAttributes(t));
    t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = 0x05;
    ASSERT_EQ(tcsetattr(pty.master(), TCSANOW, &t), 0);

    ASSERT_TRUE(port->setSettings(line(4800, 2)));
    ASSERT_TRUE(pty.slaveAttributes(t));
    EXPECT_NE(t.c_iflag & IXOFF, 0u);
    EXPECT_EQ(t.c_cc[VSTART], 0x05);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B4800));
}

TEST_F(PtyPortTest, RefusedSettingsChangeNothing)
{
    auto port = openCom1();
    ASSERT_TRUE(port);
    ASSERT_TRUE(port->setSettings(line(2400, 0)));
    LineSettings badRate = line(12345, 2);
    LineSettings badSize = line(9600, 2);
    badSize.ByteSize = 9;
    for (const LineSettings& bad : {badRate, badSize}) {
        EXPECT_FALSE(port->setSettings(bad));
        termios far{};
        ASSERT_TRUE(pty.slaveAttributes(far));
        EXPECT_EQ(cfgetospeed(&far), static_cast<speed_t>(B2400));
        EXPECT_EQ(far.c_iflag & (INPCK | PARMRK), 0u);
        EXPECT_FALSE(port->gone());
    }
}

// Every byte value crosses the line unchanged both ways, with and without parity (with parity on, the
// line discipline doubles 0xFF and the port must undo it, counting each data byte once).
TEST_F(PtyPortTest, AllByteValuesBothWays)
{
    auto port = openCom1();
    ASSERT_TRUE(port);
    checkAllByteValuesBothWays(*port, farEnd());
}

TEST_F(PtyPortTest, BytesWaitingAndDiscard)
{
    auto port = openCom1();
    ASSERT_TRUE(port);
    checkWaitingReadingAndDiscard(*port, farEnd());
}

// The far end hangs up: the port says so on the next poll, lets go of the device, and from then on
// every call returns at once.
TEST_F(PtyPortTest, HangUpIsAVanishedDevice)
{
    for (bool byWrite : {false, true}) {
        SCOPED_TRACE(byWrite ? "seen by a write" : "seen by a poll");
        PtyPair far;
        ASSERT_TRUE(far.ok());
        auto opened = PosixSerialPort::openPath(far.slavePath());
        ASSERT_TRUE(opened.port) << opened.reason.toStdString();
        SerialPort& port = *opened.port;
        ASSERT_TRUE(port.setSettings(line(9600, byWrite ? 2 : 0)));
        far.closeMaster();
        const int before = openDescriptors();

        std::uint32_t errors = 0;
        CommStatus st;
        const Bytes data = {1, 2, 3};
        if (byWrite)
            EXPECT_EQ(port.write(data.data(), data.size()), 0u);
        else
            EXPECT_FALSE(port.poll(errors, st));
        EXPECT_TRUE(port.gone());
        EXPECT_EQ(openDescriptors(), before - 1);  // the descriptor is gone: no call can reach it
        checkGonePortAnswersNothing(port);
    }
}

// writeSome hands the device what it takes at once: a far end that does not read fills the line's
// buffer, after which it takes nothing (and returns at once); what the far end reads makes room again;
// a hang-up is a vanished device.
TEST_F(PtyPortTest, WriteSomeNeverWaitsAndTakesMoreAsTheFarEndReads)
{
    auto port = openCom1();
    ASSERT_TRUE(port);
    ASSERT_TRUE(port->setSettings(line(9600, 0)));
    const Bytes block(1 << 20, 0x5A);
    // The line discipline moves bytes on to the far end in a worker of its own: the line is full once
    // nothing more has been taken for a while.
    std::size_t taken = 0;
    for (int idle = 0; idle < 20 && taken < block.size();) {
        const std::size_t got = port->writeSome(block.data(), block.size() - taken);
        taken += got;
        idle = got == 0 ? idle + 1 : 0;
        if (got == 0)
            QThread::msleep(5);
    }
    ASSERT_GT(taken, 0u);
    ASSERT_LT(taken, block.size());  // full: the writes returned instead of waiting
    EXPECT_FALSE(port->gone());

    EXPECT_EQ(pty.receive(taken).size(), taken);
    std::size_t more = 0;
    for (int i = 0; i < 200 && more == 0; ++i) {
        more = port->writeSome(block.data(), 100);
        if (more == 0)
            QThread::msleep(5);
    }
    EXPECT_EQ(more, 100u);
    EXPECT_EQ(pty.receive(100).size(), 100u);

    pty.closeMaster();
    EXPECT_EQ(port->writeSome(block.data(), 10), 0u);
    EXPECT_TRUE(port->gone());
}

TEST_F(PtyPortTest, ClosingRestoresTheAttributesAndReleasesTheDevice)
{
    termios before{};
    ASSERT_TRUE(pty.slaveAttributes(before));
    ASSERT_NE(before.c_lflag & ICANON, 0u);  // a fresh pty starts cooked: the raw mode must go away again

    const int watcher = ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(watcher, 0);
    int excl = 0;
    {
        auto port = openCom1();
        ASSERT_TRUE(port);
        ASSERT_TRUE(port->setSettings(line(4800, 2, TwoStopBits)));
        ASSERT_EQ(::ioctl(watcher, TIOCGEXCL, &excl), 0);
        EXPECT_EQ(excl, 1);
    }
    ASSERT_EQ(::ioctl(watcher, TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 0);
    ::close(watcher);

    termios after{};
    ASSERT_TRUE(pty.slaveAttributes(after));
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof before.c_cc), 0);
    EXPECT_TRUE(openCom1());  // and the lock is gone
}

// A device that stops taking bytes (nobody reads the far end) must not hang a write forever.
TEST_F(PtyPortTest, WriteToAStuckDeviceReturns)
{
    auto port = openCom1();
    ASSERT_TRUE(port);
    ASSERT_TRUE(port->setSettings(line(4000000, 0)));
    const Bytes lots(256 * 1024, 0x5A);
    const std::size_t written = port->write(lots.data(), lots.size());
    EXPECT_LT(written, lots.size());
    EXPECT_GT(written, 0u);
    EXPECT_FALSE(port->gone());
    EXPECT_EQ(pty.receive(written, 5000).size(), written);
    const Bytes more = {1, 2, 3};
    EXPECT_EQ(port->write(more.data(), more.size()), more.size());
    EXPECT_EQ(pty.receive(3), more);
}

// ---- Other programs using the port ---------------------------------------------------------------

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QStringLiteral("<none>");
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray lockText(qint64 pid) { return QByteArray::number(pid).rightJustified(10, ' ') + '\n'; }

// A program that opens the device without any lock (cat, a getty, a modem prober) holds it as much
// as one that locks it: the port is busy and the reason names the program.
TEST_F(PtyPortTest, DeviceHeldOpenByAnotherProgramIsInUse)
{
    auto cat = std::make_unique<OtherProgram>(std::vector<std::string>{"cat"}, pty.slavePath());
    ASSERT_TRUE(cat->ok());
    const OpenResult r = opener().open(QStringLiteral("COM1"));
    EXPECT_FALSE(r.port);
    EXPECT_EQ(r.failure.why, OpenProblem::InUse);
    EXPECT_EQ(r.failure.pid, cat->pid());
    EXPECT_EQ(r.failure.program, "cat");
    EXPECT_EQ(r.failure.device, dev.filePath(QStringLiteral("ttyUSB0")));
    EXPECT_TRUE(QDir(lock.path()).isEmpty(QDir::Files)) << "no lock file left behind";
    Language english{1};
    EXPECT_EQ(OpenFailureText(r, english),
              dev.filePath(QStringLiteral("ttyUSB0")) + QStringLiteral(": in use by cat (pid %1)").arg(cat->pid()));

    cat.reset();
    EXPECT_TRUE(openCom1()) << "free again once the program has ended";
}

TEST_F(PtyPortTest, LockFileOfARunningProgramIsHonoured)
{
    OtherProgram sleeper({"sleep", "60"});
    ASSERT_TRUE(sleeper.ok());
    const QString lockFile = lock.filePath(lockFileName(pty.slavePath()));
    writeFile(lockFile, lockText(sleeper.pid()));
    const OpenResult r = opener().open(QStringLiteral("COM1"));
    EXPECT_FALSE(r.port);
    EXPECT_EQ(r.failure.why, OpenProblem::InUse);
    EXPECT_EQ(r.failure.pid, sleeper.pid());
    EXPECT_EQ(r.failure.program, "sleep");
    EXPECT_EQ(readAll(lockFile), QString::fromLatin1(lockText(sleeper.pid())));
}

// A lock left by a process that has ended (or left empty for long) is removed and replaced by this one's,
// which goes when the port closes or its device goes away.
TEST_F(PtyPortTest, StaleLockIsReplacedAndOwnLockRemovedOnClose)
{
    OtherProgram ended({"true"});
    ASSERT_TRUE(ended.ok());
    ended.waitEnd();
    const QString lockFile = lock.filePath(lockFileName(pty.slavePath()));
    for (const QByteArray& stale : {lockText(ended.pid()), QByteArray()}) {
        SCOPED_TRACE(stale.toStdString());
        writeFile(lockFile, stale);
        const timespec minuteAgo[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(lockFile).constData(), minuteAgo, 0), 0);
        auto port = openCom1();
        ASSERT_TRUE(port);
        EXPECT_TRUE(readAll(lockFile).startsWith(QString::fromLatin1(lockText(::getpid()))));
        port.reset();
        EXPECT_FALSE(QFile::exists(lockFile));
    }

    auto port = openCom1();
    ASSERT_TRUE(port);
    ASSERT_TRUE(QFile::exists(lockFile));
    pty.closeMaster();
    std::uint32_t errors = 0;
    CommStatus st;
    EXPECT_FALSE(port->poll(errors, st));
    EXPECT_TRUE(port->gone());
    EXPECT_FALSE(QFile::exists(lockFile)) << "a vanished device leaves no lock behind";
}

// A refused open leaves no descriptor behind, whoever held the device.
TEST_F(PtyPortTest, BusyOpensLeaveNoDescriptorBehind)
{
    OtherProgram sleeper({"sleep", "60"});
    ASSERT_TRUE(sleeper.ok());
    const QString lockFile = lock.filePath(lockFileName(pty.slavePath()));
    const struct {
        const char* what;
        std::function<std::unique_ptr<OtherProgram>()> hold;
    } cases[] = {
        {"a lock file", [&] {
             writeFile(lockFile, lockText(sleeper.pid()));
             return std::unique_ptr<OtherProgram>();
         }},
        {"a program with the device open", [&] {
             return std::make_unique<OtherProgram>(std::vector<std::string>{"cat"}, pty.slavePath());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto holder = c.hold();
        const int before = openDescriptors();
        const OpenResult r = opener().open(QStringLiteral("COM1"));
        EXPECT_FALSE(r.port);
        EXPECT_EQ(r.failure.why, OpenProblem::InUse);
        EXPECT_EQ(r.failure.pid, holder ? holder->pid() : sleeper.pid());
        EXPECT_EQ(openDescriptors(), before);
        QFile::remove(lockFile);
    }
}

// The lock file, the look for other holders and the open are for one device: a link that is made
// anew meanwhile (the device unplugged and another plugged in) cannot leave the lock naming another
// device than the one opened.
TEST_F(PtyPortTest, LockNamesTheDeviceOpenedWhileTheLinkChanges)
{
    PtyPair other;
    ASSERT_TRUE(other.ok());
    const QString link = dev.filePath(QStringLiteral("ttyUSB0"));
    const QByteArray linkName = QFile::encodeName(link);
    const QByteArray tempName = QFile::encodeName(dev.filePath(QStringLiteral("ttyUSB0.new")));
    const QByteArray targets[2] = {QFile::encodeName(pty.slavePath()), QFile::encodeName(other.slavePath())};
    struct Replug {
        std::atomic<bool> stop{false};
        std::thread thread;
        ~Replug()
        {
            stop = true;
            thread.join();
        }
    } replug;
    replug.thread = std::thread([&] {
        for (unsigned i = 0; !replug.stop; ++i) {
            ::unlink(tempName.constData());
            if (::symlink(targets[i % 2].constData(), tempName.constData()) == 0)
                ::rename(tempName.constData(), linkName.constData());
        }
    });
    int opened = 0;
    int mismatched = 0;
    std::string example;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (opened < 150 && std::chrono::steady_clock::now() < end) {
        OpenResult r = PosixSerialPort::openUnused(link, lock.path(), QStringLiteral("/proc"));
        if (!r.port)
            continue;  // the link was being made anew
        ++opened;
        // Which device was opened: the one whose far end receives what the port writes.
        const std::uint8_t byte = 0x5A;
        ASSERT_EQ(r.port->write(&byte, 1), 1u);
        PtyPair* far = nullptr;
        for (int ms = 0; ms < 2000 && !far; ++ms) {
            if (pty.receive(1, 0) == Bytes{byte})
                far = &pty;
            else if (other.receive(1, 0) == Bytes{byte})
                far = &other;
            else
                QThread::msleep(1);
        }
        ASSERT_TRUE(far) << "the byte came out nowhere";
        const QStringList locks = QDir(lock.path()).entryList({QStringLiteral("LCK..*")}, QDir::Files | QDir::System);
        if (locks != QStringList{lockFileName(far->slavePath())} && mismatched++ == 0)
            example = "opened " + far->slavePath().toStdString() + ", locked " + locks.join(' ').toStdString();
        r.port.reset();
    }
    EXPECT_GE(opened, 20);
    EXPECT_EQ(mismatched, 0) << "of " << opened << " opens, first: " << example;
}

TEST_F(PtyPortTest, WithoutAWritableLockDirectoryThePortOpensWithoutALock)
{
    QFile notADir(lock.filePath(QStringLiteral("file")));
    ASSERT_TRUE(notADir.open(QIODevice::WriteOnly));
    notADir.close();
    for (const QString& dir : {notADir.fileName(), lock.filePath(QStringLiteral("missing"))}) {
        SCOPED_TRACE(dir.toStdString());
        PosixPortOpener opener(dev.path(), sys.path(), dir);
        OpenResult r = opener.open(QStringLiteral("COM1"));
        EXPECT_TRUE(r.port) << r.reason.toStdString();
    }
    EXPECT_EQ(QDir(lock.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"file"});
}

// Read's probe passes over a port another program holds and takes the next free one; the port
// dialog says who holds the port it could not open, in the window's language.
TEST_F(PtyPortTest, ProbePassesOverAHeldPortAndTheDialogNamesTheHolder)
{
    PtyPair second;
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(second.linkAs(dev.filePath(QStringLiteral("ttyUSB1"))));
    OtherProgram cat({"cat"}, pty.slavePath());
    ASSERT_TRUE(cat.ok());

    PosixPortOpener opener = this->opener();
    RecordingDialogs dialogs;
    Language lang;
    FakeLinkView view;
    SerialLink link(opener, dialogs, lang, view, view);
    ASSERT_TRUE(link.ProbeFreePort());
    EXPECT_EQ(link.ComNo, 2);
    const std::uint8_t byte = 0x42;
    EXPECT_EQ(link.Write(&byte, 1), 1u);
    EXPECT_EQ(second.receive(1), Bytes{byte}) << "COM2 is the free device";
    EXPECT_TRUE(dialogs.shown.empty());

    // The probe says what it passed over and where it searched.
    EXPECT_EQ(link.PortLabel(), QStringLiteral("COM2 (ttyUSB1)"));
    EXPECT_EQ(link.PassedOver(), QStringLiteral("COM1 (ttyUSB0): 正被 cat (pid %1) 占用").arg(cat.pid()));

    const QString device = dev.filePath(QStringLiteral("ttyUSB0"));
    for (std::uint8_t english : {0, 1}) {
        lang.IsEnglish = english;
        view.port = 0;
        link.OpenChosenPort();
        EXPECT_TRUE(link.isOpen()) << "COM2 stays open";
        EXPECT_EQ(link.ComNo, 2);
        ASSERT_FALSE(dialogs.shown.empty());
        EXPECT_EQ(dialogs.last().detail,
                  device + (english ? QStringLiteral(": in use by cat (pid %1)\nCOM2 stays open.")
                                    : QStringLiteral(": 正被 cat (pid %1) 占用\nCOM2 仍保持打开。"))
                               .arg(cat.pid()));
    }
}

} // namespace
