#include "serial/port_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace rt {

namespace {

// Group order of the scan; ttyS comes last because most of its nodes are placeholders.
const char* const Groups[] = {"ttyUSB", "ttyACM", "ttyAMA", "ttyS"};
constexpr int UartGroup = 3;

const QRegularExpression& ttyName()
{
    static const QRegularExpression re(QStringLiteral("^(ttyUSB|ttyACM|ttyAMA|ttyS)([0-9]+)$"));
    return re;
}

bool isCharDevice(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

// The kernel makes ttyS nodes for every possible legacy port; only those whose sysfs type is not 0
// (PORT_UNKNOWN) have a UART behind them.
bool hasUart(const QString& sysTtyDir, const QString& ttySName)
{
    QFile type(sysTtyDir + QLatin1Char('/') + ttySName + QStringLiteral("/type"));
    if (!type.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const int value = QString::fromLatin1(type.readAll()).trimmed().toInt(&ok);
    return ok && value != 0;
}

QStringList entryNames(const QString& dirPath)
{
    QStringList names;
    DIR* d = ::opendir(QFile::encodeName(dirPath).constData());
    if (!d)
        return names;
    while (const dirent* e = ::readdir(d))
        names << QFile::decodeName(e->d_name);
    ::closedir(d);
    return names;
}

struct Entry {
    int group;
    qulonglong number;
    QString name;
};

} // namespace

QStringList listSerialDevices(const QString& devDir, const QString& sysTtyDir)
{
    const QDir dir(devDir);
    std::vector<Entry> found;
    for (const QString& name : entryNames(devDir)) {
        const QRegularExpressionMatch m = ttyName().match(name);
        if (!m.hasMatch())
            continue;
        const QString path = dir.filePath(name);
        if (!isCharDevice(path))
            continue;
        const QString prefix = m.captured(1);
        int group = 0;
        while (prefix != QLatin1String(Groups[group]))
            ++group;
        if (group == UartGroup) {
            // A link that leads to another kind of device (an adapter under a fixed name) counts as it is.
            const QFileInfo info(path);
            const QString target = info.isSymLink() ? QFileInfo(info.canonicalFilePath()).fileName() : name;
            const QRegularExpressionMatch t = ttyName().match(target);
            if (t.hasMatch() && t.captured(1) == QLatin1String("ttyS") && !hasUart(sysTtyDir, target))
                continue;
        }
        found.push_back({group, m.captured(2).toULongLong(), name});
    }
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        if (a.group != b.group)
            return a.group < b.group;
        if (a.number != b.number)
            return a.number < b.number;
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

} // namespace rt
