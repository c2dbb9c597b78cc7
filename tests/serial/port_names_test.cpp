// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/port_names.h"
#include "serial/posix_port.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    LinkDev,    // a link to another entry of the same folder, named `target`
    Dangling,   // a link to nothing
    File,
    Dir,
};

struct Entry {
    const char* name;
    Kind kind;
    const char* target = nullptr;
};

// What sysfs says of a tty: the device behind it, if any (a path below the fake devices folder;
// below a folder with idVendor it is on USB), and the UART type of a ttyS.
struct SysTty {
    const char* name;
    const char* device = nullptr;
    const char* type = nullptr;
};

struct Layout {
    const char* what;
    std::vector<Entry> entries;
    std::vector<SysTty> sys;
    std::vector<const char*> expected;  // names in devDir, in COM order
};

// A USB device at usb1/1-1 (with idVendor) and a platform device.
constexpr const char* UsbPort = "usb1/1-1/1-1:1.0/port0";
constexpr const char* UsbIf = "usb1/1-1/1-1:1.1";
constexpr const char* Platform = "platform/soc/serial0";

const Layout Layouts[] = {
    {"groups in order: USB (ttyUSB, then other USB names), ACM, AMA, then the rest by name",
     {{"ttyS1", Kind::Node}, {"ttyAMA0", Kind::Node}, {"ttyACM0", Kind::Node}, {"ttyXRUSB1", Kind::Node},
      {"ttyUSB0", Kind::Node}, {"ttyCH343USB0", Kind::Node}, {"ttymxc0", Kind::Node}, {"ttyTHS2", Kind::Node},
      {"rfcomm0", Kind::Node}},
     {{"ttyS1", Platform, "4"}, {"ttyAMA0", Platform}, {"ttyACM0", UsbIf}, {"ttyXRUSB1", UsbIf}, {"ttyUSB0", UsbPort},
      {"ttyCH343USB0", UsbIf}, {"ttymxc0", Platform}, {"ttyTHS2", Platform}, {"rfcomm0"}},
     {"ttyUSB0", "ttyCH343USB0", "ttyXRUSB1", "ttyACM0", "ttyAMA0", "rfcomm0", "ttyS1", "ttyTHS2", "ttymxc0"}},
    {"an adapter on USB under a driver's own name is USB serial",
     {{"ttyACM0", Kind::Node}, {"ttyHS0", Kind::Node}, {"ttyAMA0", Kind::Node}},
     {{"ttyACM0", UsbIf}, {"ttyHS0", UsbPort}, {"ttyAMA0", Platform}},
     {"ttyHS0", "ttyACM0", "ttyAMA0"}},
    {"numeric order within a name",
     {{"ttyUSB10", Kind::LinkNull}, {"ttyUSB2", Kind::LinkNull}, {"ttyUSB1", Kind::LinkNull},
      {"ttyACM11", Kind::LinkNull}, {"ttyACM3", Kind::LinkNull}},
     {},
     {"ttyUSB1", "ttyUSB2", "ttyUSB10", "ttyACM3", "ttyACM11"}},
    {"placeholder ttyS nodes are skipped",
     {{"ttyS0", Kind::Node}, {"ttyS1", Kind::Node}, {"ttyS2", Kind::Node}, {"ttyS3", Kind::Node},
      {"ttyS10", Kind::Node}},
     {{"ttyS0", Platform, "0\n"}, {"ttyS1", Platform, "4\n"}, {"ttyS3", Platform, "0"}, {"ttyS10", Platform, "1"}},
     {"ttyS1", "ttyS10"}},  // ttyS2: not known to the kernel
    {"nodes the kernel lists without a device are no serial ports",
     {{"tty0", Kind::Node}, {"console", Kind::Node}, {"ttyprintk", Kind::Node}, {"ttyUSB3", Kind::Node},
      {"ttyGS0", Kind::Node}},
     {{"tty0"}, {"console"}, {"ttyprintk"}, {"ttyGS0", Platform}},  // ttyUSB3: not known to the kernel
     {"ttyGS0"}},
    {"links count like the devices, other entries do not",
     {{"ttyUSB0", Kind::LinkNull}, {"ttyUSB1", Kind::Dangling}, {"ttyACM0", Kind::File}, {"ttyACM1", Kind::Dir},
      {"ttyAMA2", Kind::LinkNull}},
     {},
     {"ttyUSB0", "ttyAMA2"}},
    {"a ttyS link is judged by the device it leads to",
     {{"ttyS4", Kind::LinkNull}, {"ttyS5", Kind::LinkSide, "ttyS7"}, {"ttyS6", Kind::LinkSide, "ttyS8"}},
     {{"ttyS4", Platform, "0"}, {"ttyS5", Platform, "4"}, {"ttyS7", Platform, "0"}, {"ttyS8", Platform, "4"}},
     {"ttyS4", "ttyS6"}},
    {"a second name for a listed device is not listed again; a link to a console is no port",
     {{"ttyUSB0", Kind::Node}, {"ttyUSB7", Kind::LinkDev, "ttyUSB0"}, {"ttyUSB8", Kind::LinkSide, "tty3"}},
     {{"ttyUSB0", UsbPort}, {"tty3"}},
     {"ttyUSB0"}},
    {"links are taken by the form of a serial device's name",
     {{"tty0", Kind::LinkNull}, {"ttyUSB", Kind::LinkNull}, {"ttyUSBx", Kind::LinkNull}, {"console", Kind::LinkNull},
      {"ttyS1a", Kind::LinkNull}, {"ttyACM0.old", Kind::LinkNull}, {"gps0", Kind::LinkNull},
      {"ttymxc3", Kind::LinkNull}, {"ttyACM0", Kind::LinkNull}},
     {},
     {"ttyACM0", "ttymxc3"}},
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

void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

bool needsNodes(const Layout& l)
{
    for (const Entry& e : l.entries) {
        if (e.kind == Kind::Node || e.kind == Kind::LinkSide)
            return true;
    }
    return false;
}

// A sysfs tree made for a test: root/class/tty/<name> with a `device` link into root/devices.
class FakeSysfs {
public:
    explicit FakeSysfs(const QString& root) : root_(root) { EXPECT_TRUE(QDir().mkpath(ttyDir())); }

    QString ttyDir() const { return root_ + QStringLiteral("/class/tty"); }
    QString devices() const { return root_ + QStringLiteral("/devices"); }

    void add(const SysTty& t)
    {
        const QString dir = ttyDir() + QLatin1Char('/') + QLatin1String(t.name);
        ASSERT_TRUE(QDir().mkpath(dir));
        if (t.device) {
            const QString device = devices() + QLatin1Char('/') + QLatin1String(t.device);
            ASSERT_TRUE(QDir().mkpath(device));
            ASSERT_TRUE(makeLink(device, dir + QStringLiteral("/device")));
        }
        if (t.type)
            writeFile(dir + QStringLiteral("/type"), t.type);
    }

    // Writes a file below the devices folder.
    void file(const QString& path, const QByteArray& content)
    {
        const QString full = devices() + QLatin1Char('/') + path;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path()));
        writeFile(full, content);
    }

private:
    QString root_;
};

// Builds the layout; false when this machine cannot make device nodes.
bool build(const Layout& l, const QString& devDir, const QString& sideDir, FakeSysfs& sys)
{
    sys.file(QStringLiteral("usb1/1-1/idVendor"), "0403\n");
    for (const SysTty& t : l.sys)
        sys.add(t);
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
        case Kind::LinkDev:
            EXPECT_TRUE(makeLink(devDir + QLatin1Char('/') + QLatin1String(e.target), path));
            break;
        case Kind::Dangling: EXPECT_TRUE(makeLink(devDir + QStringLiteral("/missing"), path)); break;
        case Kind::File: writeFile(path, {}); break;
        case Kind::Dir: EXPECT_TRUE(QDir(devDir).mkdir(QLatin1String(e.name))); break;
        }
    }
    return true;
}

TEST(PortNamesTest, ListsTheDevicesPresentInComOrder)
{
    int skipped = 0;
    for (const Layout& l : Layouts) {
        SCOPED_TRACE(l.what);
        QTemporaryDir dev, side, sysRoot;
        ASSERT_TRUE(dev.isValid() && side.isValid() && sysRoot.isValid());
        FakeSysfs sys(sysRoot.path());
        if (!build(l, dev.path(), side.path(), sys)) {
            ASSERT_TRUE(needsNodes(l));
            ++skipped;
            continue;
        }
        QStringList expected;
        for (const char* name : l.expected)
            expected << dev.filePath(QLatin1String(name));
        EXPECT_EQ(listSerialDevices(dev.path(), sys.ttyDir()), expected);
    }
    if (skipped > 0)
        GTEST_SKIP() << skipped << " layouts need device nodes, which this machine does not let a test make";
}

// What the port list shows beside COMn: the name the user knows, what sysfs says the device is, and
// the USB serial number that tells one adapter from another.
TEST(PortNamesTest, DescribesEachDeviceAsTheUserKnowsIt)
{
    QTemporaryDir dev, sysRoot;
    ASSERT_TRUE(dev.isValid() && sysRoot.isValid());
    FakeSysfs sys(sysRoot.path());
    const std::pair<const char*, const char*> usbStrings[] = {
        // An FT232R: its port below the interface, the product string on the device.
        {"usb1/1-1/idVendor", "0403\n"},
        {"usb1/1-1/product", "FT232R USB UART\n"},
        {"usb1/1-1/serial", "A50285BI\n"},
        // A dual bridge whose interfaces have strings of their own.
        {"usb1/1-2/idVendor", "10c4\n"},
        {"usb1/1-2/product", "CP2105 Dual USB to UART Bridge Controller\n"},
        {"usb1/1-2/1-2:1.1/interface", "Enhanced Com Port\n"},
        // cdc-acm: the tty's device is the interface itself.
        {"usb1/1-3/idVendor", "2e8a\n"},
        {"usb1/1-3/product", "Pico\n"},
        // Without a product string: the maker, else the ids.
        {"usb1/1-4/idVendor", "0403\n"},
        {"usb1/1-4/manufacturer", "FTDI\n"},
        {"usb1/1-5/idVendor", "1a86\n"},
        {"usb1/1-5/idProduct", "55d3\n"},
    };
    for (const auto& [path, content] : usbStrings)
        sys.file(QLatin1String(path), content);
    const SysTty ttys[] = {
        {"ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0"}, {"ttyUSB1", "usb1/1-2/1-2:1.1/ttyUSB1"}, {"ttyACM0", "usb1/1-3/1-3:1.0"},
        {"ttyUSB2", "usb1/1-4/1-4:1.0/ttyUSB2"}, {"ttyCH343USB0", "usb1/1-5/1-5:1.0"},
        // Not on USB: the UART's type, else the driver.
        {"ttyS0", "pnp0/00:01", "4\n"}, {"ttyS5", "pnp0/00:02", "17\n"}, {"ttyAMA0", "platform/fe201000.serial"},
        {"rfcomm0"},
    };
    for (const SysTty& t : ttys)
        sys.add(t);
    for (const auto& [device, driver] : {std::pair{"pnp0/00:02", "serial"}, {"platform/fe201000.serial", "uart-pl011"}})
        ASSERT_TRUE(makeLink(sys.devices() + QStringLiteral("/bus/drivers/") + QLatin1String(driver),
                             sys.devices() + QLatin1Char('/') + QLatin1String(device) + QStringLiteral("/driver")));

    const struct {
        const char* path;  // in devDir
        const char* link;  // what it is a link to (in devDir, or a full path); nullptr: a plain entry
        const char* shown;
        const char* serial = "";  // the USB serial number
    } cases[] = {
        {"ttyUSB0", nullptr, "ttyUSB0 - FT232R USB UART", "A50285BI"},
        {"ttyUSB1", nullptr, "ttyUSB1 - CP2105 Dual USB to UART Bridge Controller (Enhanced Com Port)"},
        {"ttyACM0", nullptr, "ttyACM0 - Pico"},
        {"ttyUSB2", nullptr, "ttyUSB2 - FTDI"},
        {"ttyCH343USB0", nullptr, "ttyCH343USB0 - USB 1a86:55d3"},
        {"ttyS0", nullptr, "ttyS0 - 16550A"},
        {"ttyS5", nullptr, "ttyS5 - serial"},
        {"ttyAMA0", nullptr, "ttyAMA0 - uart-pl011"},
        {"rfcomm0", nullptr, "rfcomm0 - Bluetooth RFCOMM"},
        {"ttyX9", nullptr, "ttyX9"},
        {"ttyUSB9", "ttyUSB0", "ttyUSB9 - FT232R USB UART", "A50285BI"},  // a link is what it leads to
        {"ttyUSB8", "/dev/null", "ttyUSB8 -> /dev/null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = dev.filePath(QLatin1String(c.path));
        if (c.link) {
            const QString target = c.link[0] == '/' ? QLatin1String(c.link) : dev.filePath(QLatin1String(c.link));
            ASSERT_TRUE(makeLink(target, path));
        } else {
            writeFile(path, {});
        }
        EXPECT_EQ(describeSerialDevice(path, sys.ttyDir()), QLatin1String(c.shown));
        EXPECT_EQ(usbSerialNumber(path, sys.ttyDir()), QLatin1String(c.serial));
    }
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
    QTemporaryDir dev, sys, lock, proc;
    ASSERT_TRUE(dev.isValid() && sys.isValid() && lock.isValid() && proc.isValid());
    ASSERT_TRUE(makeLink(QStringLiteral("/dev/null"), dev.filePath(QStringLiteral("ttyACM0"))));
    // /dev/null is open in many processes: an empty /proc keeps them out of this test.
    PosixPortOpener opener(dev.path(), sys.path(), lock.path(), proc.path());
    EXPECT_EQ(opener.describe(QStringLiteral("COM1")), QStringLiteral("ttyACM0 -> /dev/null"));
    EXPECT_EQ(opener.describe(QStringLiteral("COM2")), QString());

    ASSERT_TRUE(makeLink(QStringLiteral("/dev/null"), dev.filePath(QStringLiteral("ttyUSB0"))));
    EXPECT_EQ(opener.describe(QStringLiteral("COM1")), QStringLiteral("ttyUSB0 -> /dev/null"));
    EXPECT_EQ(opener.describe(QStringLiteral("COM2")), QStringLiteral("ttyACM0 -> /dev/null"));

    for (const char* name : {"COM0", "COM3", "COM10", "ttyUSB0"}) {
        SCOPED_TRACE(name);
        const OpenResult r = opener.open(QLatin1String(name));
        EXPECT_FALSE(r.port);
        EXPECT_EQ(r.failure.why, OpenProblem::NoDevice);
        EXPECT_EQ(r.failure.port, QLatin1String(name));
    }
    // A mapped name that is no terminal fails with the device's path.
    const OpenResult r = opener.open(QStringLiteral("COM2"));
    EXPECT_FALSE(r.port);
    EXPECT_EQ(r.failure.why, OpenProblem::NotSerial);
    EXPECT_EQ(r.failure.device, dev.filePath(QStringLiteral("ttyACM0")));
    EXPECT_EQ(r.failure.port, "COM2");
    EXPECT_TRUE(QDir(lock.path()).isEmpty()) << "a failed open leaves no lock file";
}

} // namespace
