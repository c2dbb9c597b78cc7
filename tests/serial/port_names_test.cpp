#include "serial/port_names.h"
#include "serial/posix_port.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace rt;

namespace {

enum class Kind {
    Node,       // a character device node
    LinkNull,   // a link to a character device of another kind
    LinkSide,   // a link to a node elsewhere, named `target`
    Dangling,   // a link to nothing
    File,
    Dir,
};

struct Entry {
    const char* name;
    Kind kind;
    const char* target = nullptr;
};

struct Layout {
    const char* what;
    std::vector<Entry> entries;
    std::vector<std::pair<const char*, const char*>> sysTypes;  // ttySn -> content of its type file
    std::vector<const char*> expected;                         // names in devDir, in COM order
};

const Layout Layouts[] = {
    {"groups in order: USB, ACM, AMA, then UARTs",
     {{"ttyS1", Kind::Node}, {"ttyAMA0", Kind::Node}, {"ttyACM0", Kind::Node}, {"ttyUSB0", Kind::Node}},
     {{"ttyS1", "4"}},
     {"ttyUSB0", "ttyACM0", "ttyAMA0", "ttyS1"}},
    {"numeric order within a group",
     {{"ttyUSB10", Kind::LinkNull}, {"ttyUSB2", Kind::LinkNull}, {"ttyUSB1", Kind::LinkNull},
      {"ttyACM11", Kind::LinkNull}, {"ttyACM3", Kind::LinkNull}},
     {},
     {"ttyUSB1", "ttyUSB2", "ttyUSB10", "ttyACM3", "ttyACM11"}},
    {"placeholder ttyS nodes are skipped",
     {{"ttyS0", Kind::Node}, {"ttyS1", Kind::Node}, {"ttyS2", Kind::Node}, {"ttyS3", Kind::Node},
      {"ttyS10", Kind::Node}},
     {{"ttyS0", "0\n"}, {"ttyS1", "4\n"}, {"ttyS3", "0"}, {"ttyS10", "1"}},  // ttyS2: not known to the kernel
     {"ttyS1", "ttyS10"}},
    {"links count like the devices, other entries do not",
     {{"ttyUSB0", Kind::LinkNull}, {"ttyUSB1", Kind::Dangling}, {"ttyACM0", Kind::File}, {"ttyACM1", Kind::Dir},
      {"ttyAMA2", Kind::LinkNull}},
     {},
     {"ttyUSB0", "ttyAMA2"}},
    {"a ttyS link is judged by the device it leads to",
     {{"ttyS4", Kind::LinkNull}, {"ttyS5", Kind::LinkSide, "ttyS7"}, {"ttyS6", Kind::LinkSide, "ttyS8"}},
     {{"ttyS4", "0"}, {"ttyS5", "4"}, {"ttyS7", "0"}, {"ttyS8", "4"}},
     {"ttyS4", "ttyS6"}},
    {"other names are ignored",
     {{"tty0", Kind::Node}, {"ttyUSB", Kind::LinkNull}, {"ttyUSBx", Kind::LinkNull}, {"console", Kind::LinkNull},
      {"ttyS1a", Kind::LinkNull}, {"ttyACM0.old", Kind::LinkNull}, {"ttyusb3", Kind::LinkNull},
      {"ttyACM0", Kind::LinkNull}},
     {},
     {"ttyACM0"}},
    {"nothing there", {}, {}, {}},
};

bool makeNode(const QString& path)
{
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
}

bool makeLink(const QString& target, const QString& path)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0;
}

bool needsNodes(const Layout& l)
{
    for (const Entry& e : l.entries) {
        if (e.kind == Kind::Node || e.kind == Kind::LinkSide)
            return true;
    }
    return false;
}

// Builds the layout; false when this machine cannot make device nodes.
bool build(const Layout& l, const QString& devDir, const QString& sideDir, const QString& sysDir)
{
    for (const Entry& e : l.entries) {
        const QString path = devDir + QLatin1Char('/') + QLatin1String(e.name);
        switch (e.kind) {
        case Kind::Node:
            if (!makeNode(path))
                return false;
            break;
        case Kind::LinkNull: EXPECT_TRUE(makeLink(QStringLiteral("/dev/null"), path)); break;
        case Kind::LinkSide: {
            const QString target = sideDir + QLatin1Char('/') + QLatin1String(e.target);
            if (!makeNode(target))
                return false;
            EXPECT_TRUE(makeLink(target, path));
            break;
        }
        case Kind::Dangling: EXPECT_TRUE(makeLink(devDir + QStringLiteral("/missing"), path)); break;
        case Kind::File: {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            break;
        }
        case Kind::Dir: EXPECT_TRUE(QDir(devDir).mkdir(QLatin1String(e.name))); break;
        }
    }
    for (const auto& [name, type] : l.sysTypes) {
        const QString dir = sysDir + QLatin1Char('/') + QLatin1String(name);
        EXPECT_TRUE(QDir().mkpath(dir));
        QFile f(dir + QStringLiteral("/type"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(type);
    }
    return true;
}

TEST(PortNamesTest, ListsTheDevicesPresentInComOrder)
{
    int skipped = 0;
    for (const Layout& l : Layouts) {
        SCOPED_TRACE(l.what);
        QTemporaryDir dev, side, sys;
        ASSERT_TRUE(dev.isValid() && side.isValid() && sys.isValid());
        if (!build(l, dev.path(), side.path(), sys.path())) {
            ASSERT_TRUE(needsNodes(l));
            ++skipped;
            continue;
        }
        QStringList expected;
        for (const char* name : l.expected)
            expected << dev.filePath(QLatin1String(name));
        EXPECT_EQ(listSerialDevices(dev.path(), sys.path()), expected);
    }
    if (skipped > 0)
        GTEST_SKIP() << skipped << " layouts need device nodes, which this machine does not let a test make";
}

TEST(PortNamesTest, MissingDevDirListsNothing)
{
    EXPECT_TRUE(listSerialDevices(QStringLiteral("/nonexistent/dev"), QStringLiteral("/nonexistent/sys")).isEmpty());
}

TEST(PortNamesTest, ComNumberPicksTheNthDevice)
{
    const QStringList devices = {QStringLiteral("/dev/ttyUSB3"), QStringLiteral("/dev/ttyACM0"), QStringLiteral("/dev/ttyS0")};
    struct Case {
        const char* name;
        const char* device;
    };
    const Case cases[] = {
        {"COM1", "/dev/ttyUSB3"}, {"COM2", "/dev/ttyACM0"}, {"COM3", "/dev/ttyS0"}, {"COM4", ""},
        {"COM9", ""},             {"COM0", ""},             {"COM10", ""},          {"com1", ""},
        {"COM", ""},              {"/dev/ttyUSB3", ""},     {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(deviceForPortName(QLatin1String(c.name), devices), QLatin1String(c.device));
    }
    QStringList nine;
    for (int i = 0; i < 10; ++i)
        nine << QStringLiteral("/dev/ttyUSB%1").arg(i);
    EXPECT_EQ(deviceForPortName(QStringLiteral("COM9"), nine), QStringLiteral("/dev/ttyUSB8"));
}

// The names follow the devices present at the moment of asking: a device plugged in later moves the others.
TEST(PortNamesTest, OpenerMapsNamesAtTheMomentOfOpening)
{
    QTemporaryDir dev, sys;
    ASSERT_TRUE(dev.isValid() && sys.isValid());
    ASSERT_TRUE(makeLink(QStringLiteral("/dev/null"), dev.filePath(QStringLiteral("ttyACM0"))));
    PosixPortOpener opener(dev.path(), sys.path());
    EXPECT_EQ(opener.describe(QStringLiteral("COM1")), dev.filePath(QStringLiteral("ttyACM0")));
    EXPECT_EQ(opener.describe(QStringLiteral("COM2")), QString());

    ASSERT_TRUE(makeLink(QStringLiteral("/dev/null"), dev.filePath(QStringLiteral("ttyUSB0"))));
    EXPECT_EQ(opener.describe(QStringLiteral("COM1")), dev.filePath(QStringLiteral("ttyUSB0")));
    EXPECT_EQ(opener.describe(QStringLiteral("COM2")), dev.filePath(QStringLiteral("ttyACM0")));

    for (const char* name : {"COM0", "COM3", "COM10", "ttyUSB0"}) {
        SCOPED_TRACE(name);
        const OpenResult r = opener.open(QLatin1String(name));
        EXPECT_FALSE(r.port);
        EXPECT_EQ(r.reason, QStringLiteral("no serial device for ") + QLatin1String(name));
    }
    // A mapped name that is no terminal fails with the device's path and the system's reason.
    const OpenResult r = opener.open(QStringLiteral("COM2"));
    EXPECT_FALSE(r.port);
    EXPECT_TRUE(r.reason.startsWith(dev.filePath(QStringLiteral("ttyACM0")) + QStringLiteral(": "))) << r.reason.toStdString();
    EXPECT_TRUE(r.reason.contains(QStringLiteral("not a serial device"))) << r.reason.toStdString();
}

} // namespace
