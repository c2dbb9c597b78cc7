// SPDX-License-Identifier: GPL-3.0-or-later
// The ports of a POSIX system: the serial devices as the port dialog numbers them, and who holds them.
#include "cli/port_list.h"

#include "cli/target.h"
#include "serial/link.h"
#include "serial/port_names.h"
#include "serial/port_users.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <optional>
#include <span>

namespace rt::cli {

namespace {

// Who holds the device's lock file, read without taking or judging it further than the window does
// when it opens: a living process other than this one.
std::optional<PortHolder> LockHolder(const Places& places, const QString& device)
{
    const QFileInfo lock(places.lockDir + QLatin1Char('/') + lockFileName(device));
    if (!lock.isFile() || lock.isSymLink())
        return std::nullopt;
    QFile f(lock.filePath());
    if (!f.open(QIODevice::ReadOnly))
        return PortHolder{};
    const QByteArray text = f.read(128);
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.constData()), static_cast<std::size_t>(text.size()));
    const std::optional<qint64> pid = lockFilePid(bytes);
    if (!pid || *pid == QCoreApplication::applicationPid())
        return std::nullopt;
    const QString procPid = places.procDir + QLatin1Char('/') + QString::number(*pid);
    if (!QFileInfo::exists(procPid))
        return std::nullopt;  // a dead process's lock: the window takes the port
    QFile comm(procPid + QStringLiteral("/comm"));
    QString program;
    if (comm.open(QIODevice::ReadOnly))
        program = QString::fromLocal8Bit(comm.read(256)).trimmed();
    return PortHolder{*pid, program};
}

} // namespace

std::vector<ListedPort> PresentPorts(const Places& places)
{
    const QStringList devices = listSerialDevices(places.devDir, places.sysTtyDir);
    std::vector<ListedPort> ports;
    for (int i = 0; i < devices.size(); ++i) {
        const QString& path = devices.at(i);
        // Beyond COM9 a port is reached by its path only.
        ListedPort p{i < 9 ? SerialLink::portName(i + 1) : path, path, describeSerialDevice(path, places.sysTtyDir),
                     findHolders(places.procDir, path), usbSerialNumber(path, places.sysTtyDir)};
        const QString real = QFileInfo(path).canonicalFilePath();
        if (const std::optional<PortHolder> locked = LockHolder(places, real.isEmpty() ? path : real)) {
            if (std::none_of(p.holders.begin(), p.holders.end(), [&](const PortHolder& h) { return h.pid == locked->pid; }))
                p.holders.insert(p.holders.begin(), *locked);
        }
        ports.push_back(std::move(p));
    }
    return ports;
}

} // namespace rt::cli
