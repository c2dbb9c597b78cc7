// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/port_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace rt {

namespace {

QString readTrimmed(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(256)).trimmed();
}

bool exists(const QString& path) { return QFileInfo::exists(path); }

bool isCharDevice(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool isLink(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QStringList entryNames(const QString& dirPath)
{
    QStringList names;
    DIR* d = ::opendir(QFile::encodeName(dirPath).constData());
    if (!d)
        return names;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] != '.')
            names << QFile::decodeName(e->d_name);
    }
    ::closedir(d);
    return names;
}

// A name as its prefix and its trailing number: ttyCH343USB10 is ttyCH343USB and 10.
struct SplitName {
    QString prefix;
    qulonglong number = 0;
};

SplitName split(const QString& name)
{
    qsizetype i = name.size();
    while (i > 0 && name.at(i - 1).isDigit())
        --i;
    return {name.left(i), name.mid(i).toULongLong()};
}

bool isRfcomm(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^rfcomm[0-9]+$"));
    return re.match(name).hasMatch();
}

// How serial devices are named: tty, letters, maybe more, a number (ttyS0, ttyUSB1, ttymxc2,
// ttyCH343USB0), or rfcomm and a number. Links are taken by this form.
bool serialLikeName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^tty[A-Za-z][A-Za-z0-9]*[0-9]$"));
    return re.match(name).hasMatch() || isRfcomm(name);
}

enum class Known { NotInSysfs, NoSerial, Serial };

// What the kernel says of the tty `name`. The kernel makes ttyS nodes for every possible legacy port;
// only those whose type is not 0 (PORT_UNKNOWN) have a UART behind them.
Known sysfsKnows(const QString& sysTtyDir, const QString& name)
{
    const QString dir = sysTtyDir + QLatin1Char('/') + name;
    if (name.isEmpty() || !exists(dir))
        return Known::NotInSysfs;
    if (isRfcomm(name))
        return Known::Serial;  // bound to a Bluetooth link, with no device of its own in sysfs
    if (!exists(dir + QStringLiteral("/device")))
        return Known::NoSerial;
    if (split(name).prefix == QLatin1String("ttyS")) {
        bool ok = false;
        const int type = readTrimmed(dir + QStringLiteral("/type")).toInt(&ok);
        if (!ok || type == 0)
            return Known::NoSerial;
    }
    return Known::Serial;
}

// The sysfs directory of the USB device that the tty's device belongs to, empty when it is not on USB.
// The tty's device is the interface (cdc-acm) or a port below it (usb-serial drivers).
QString usbDeviceDir(const QString& deviceDir, QString* interfaceText = nullptr)
{
    QString dir = deviceDir;
    for (int up = 0; up < 4 && dir.size() > 1; ++up) {
        if (interfaceText && interfaceText->isEmpty())
            *interfaceText = readTrimmed(dir + QStringLiteral("/interface"));
        if (exists(dir + QStringLiteral("/idVendor")))
            return dir;
        dir = QFileInfo(dir).path();
    }
    return {};
}

QString sysDevice(const QString& sysTtyDir, const QString& name)
{
    return QFileInfo(sysTtyDir + QLatin1Char('/') + name + QStringLiteral("/device")).canonicalFilePath();
}

bool onUsb(const QString& sysTtyDir, const QString& name)
{
    const QString device = sysDevice(sysTtyDir, name);
    return !device.isEmpty() && !usbDeviceDir(device).isEmpty();
}

// What the tty `name` is, by sysfs: empty when sysfs does not say.
QString whatIs(const QString& sysTtyDir, const QString& name)
{
    if (name.isEmpty() || !exists(sysTtyDir + QLatin1Char('/') + name))
        return {};
    const QString device = sysDevice(sysTtyDir, name);
    if (device.isEmpty())
        return isRfcomm(name) ? QStringLiteral("Bluetooth RFCOMM") : QString();
    QString interfaceText;
    const QString usb = usbDeviceDir(device, &interfaceText);
    if (!usb.isEmpty()) {
        QString product = readTrimmed(usb + QStringLiteral("/product"));
        if (product.isEmpty())
            product = readTrimmed(usb + QStringLiteral("/manufacturer"));
        if (product.isEmpty())
            product = QStringLiteral("USB %1:%2").arg(readTrimmed(usb + QStringLiteral("/idVendor")),
                                                     readTrimmed(usb + QStringLiteral("/idProduct")));
        if (!interfaceText.isEmpty() && interfaceText != product)
            product += QStringLiteral(" (") + interfaceText + QLatin1Char(')');
        return product;
    }
    if (split(name).prefix == QLatin1String("ttyS")) {
        static const char* const Uarts[] = {nullptr, "8250", "16450", "16550", "16550A"};
        const int type = readTrimmed(sysTtyDir + QLatin1Char('/') + name + QStringLiteral("/type")).toInt();
        if (type > 0 && type < int(std::size(Uarts)))
            return QString::fromLatin1(Uarts[type]);
    }
    return QFileInfo(QFile::symLinkTarget(device + QStringLiteral("/driver"))).fileName();
}

struct Entry {
    int group;
    int rank;  // within the USB group, ttyUSB leads
    SplitName split;
    QString name;
};

enum Group { UsbGroup, AcmGroup, AmaGroup, OtherGroup };

Entry entryFor(const QString& name, bool usb)
{
    const SplitName s = split(name);
    int group = OtherGroup;
    if (s.prefix == QLatin1String("ttyACM"))
        group = AcmGroup;
    else if (s.prefix.endsWith(QLatin1String("USB")) || usb)
        group = UsbGroup;
    else if (s.prefix == QLatin1String("ttyAMA"))
        group = AmaGroup;
    return {group, s.prefix == QLatin1String("ttyUSB") ? 0 : 1, s, name};
}

} // namespace

QStringList listSerialDevices(const QString& devDir, const QString& sysTtyDir)
{
    const QDir dir(devDir);
    std::vector<Entry> found;
    QSet<QString> devices;  // what the devices listed under their own names are
    QStringList links;
    for (const QString& name : entryNames(devDir)) {
        const QString path = dir.filePath(name);
        if (!isCharDevice(path))
            continue;
        if (isLink(path)) {
            if (serialLikeName(name))
                links << name;
        } else if (sysfsKnows(sysTtyDir, name) == Known::Serial) {
            found.push_back(entryFor(name, onUsb(sysTtyDir, name)));
            devices.insert(QFileInfo(path).canonicalFilePath());
        }
    }
    // A link counts like the device it leads to, under its own name: judged by that device, and not
    // when it is a second name for a device listed under its own.
    for (const QString& name : links) {
        const QString target = QFileInfo(dir.filePath(name)).canonicalFilePath();
        const QString targetName = QFileInfo(target).fileName();
        if (devices.contains(target) || sysfsKnows(sysTtyDir, targetName) == Known::NoSerial)
            continue;
        found.push_back(entryFor(name, onUsb(sysTtyDir, targetName)));
    }
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        if (a.group != b.group)
            return a.group < b.group;
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.split.prefix != b.split.prefix)
            return a.split.prefix < b.split.prefix;
        if (a.split.number != b.split.number)
            return a.split.number < b.split.number;
        return a.name < b.name;
    });
    QStringList paths;
    for (const Entry& e : found)
        paths << dir.filePath(e.name);
    return paths;
}

QString deviceForPortName(const QString& name, const QStringList& devices)
{
    static const QRegularExpression com(QStringLiteral("^COM([1-9])$"));
    const QRegularExpressionMatch m = com.match(name);
    if (!m.hasMatch())
        return {};
    const int n = m.captured(1).toInt();
    return n <= devices.size() ? devices.at(n - 1) : QString();
}

QString describeSerialDevice(const QString& path, const QString& sysTtyDir)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const bool link = isLink(path);
    const QString target = link ? info.canonicalFilePath() : path;
    const QString targetName = QFileInfo(target).fileName();
    QString what = whatIs(sysTtyDir, targetName);
    if (what.isEmpty() && targetName != name)
        what = whatIs(sysTtyDir, name);
    if (!what.isEmpty())
        return name + QStringLiteral(" - ") + what;
    if (link && !target.isEmpty())
        return name + QStringLiteral(" -> ") + target;
    return name;
}

QString usbSerialNumber(const QString& path, const QString& sysTtyDir)
{
    const QString target = isLink(path) ? QFileInfo(path).canonicalFilePath() : path;
    const QString device = sysDevice(sysTtyDir, QFileInfo(target).fileName());
    if (device.isEmpty())
        return {};
    const QString usb = usbDeviceDir(device);
    return usb.isEmpty() ? QString() : readTrimmed(usb + QStringLiteral("/serial"));
}

QString adapterIdentity(const QString& path, const QString& devDir, const QString& sysTtyDir)
{
    if (path.isEmpty())
        return {};
    const QString real = QFileInfo(path).canonicalFilePath();
    const QString device = real.isEmpty() ? path : real;
    const QDir byId(devDir + QStringLiteral("/serial/by-id"));
    const QFileInfoList links = byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& link : links) {
        if (link.isSymLink() && link.canonicalFilePath() == device)
            return QStringLiteral("by-id:") + link.fileName();
    }
    const QString serial = usbSerialNumber(path, sysTtyDir);
    if (!serial.isEmpty())
        return QStringLiteral("usb-serial:") + serial;
    return QStringLiteral("device:") + device;
}

} // namespace rt
