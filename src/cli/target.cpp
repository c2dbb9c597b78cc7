// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/target.h"

#include "serial/port_names.h"
#include "serial/posix_port.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace rt::cli {

PortTarget TargetOf(const QString& port)
{
    // Only COM1 to COM9, in either case, get a number here: "com3" gives comNo 3 and no path,
    // while "COM10" or "/dev/ttyUSB0" becomes a path target with comNo 0.
    static const QRegularExpression com(QStringLiteral("^COM([1-9])$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(port);
    if (m.hasMatch())
        return {port, m.captured(1).toInt(), {}};
    return {port, 0, port};
}

// The system opener is made for every target, path or COMn, because describe, deviceName and label
// of a COMn target are answered by it.
TargetOpener::TargetOpener(PortTarget target, const Places& places)
    : system_(std::make_unique<PosixPortOpener>(places.devDir, places.sysTtyDir, places.lockDir, places.procDir)),
      target_(std::move(target)), places_(places)
{
}

TargetOpener::~TargetOpener() = default;

OpenResult TargetOpener::open(const QString& name)
{
    if (name != linkName()) {
        OpenResult none;
        none.failure.why = OpenProblem::NoDevice;
        none.failure.port = name;
        return none;
    }
    OpenResult r;
    if (target_.comNo > 0) {
        r = system_->open(name);
    } else {
        // A path target skips the system opener and is opened directly, using the lock and proc
        // folders; the failure then names the path the user gave, not the COM1 the link asked for.
        r = PosixSerialPort::openUnused(target_.path, places_.lockDir, places_.procDir);
        r.failure.port = target_.given;
    }
    // Only the target's own name reaches this line, so a successful open clears any earlier
    // problem.
    lastProblem_ = r.port ? OpenProblem::None : r.failure.why;
    return r;
}

QString TargetOpener::describe(const QString& name)
{
    return name == linkName() && target_.comNo > 0 ? system_->describe(name) : QString();
}

QString TargetOpener::deviceName(const QString& name)
{
    return name == linkName() && target_.comNo > 0 ? system_->deviceName(name) : QString();
}

QString TargetOpener::device()
{
    if (target_.comNo == 0) {
        // canonicalFilePath follows links and is empty when the path does not exist, so a missing
        // device still reports the path as given.
        const QString real = QFileInfo(target_.path).canonicalFilePath();
        return real.isEmpty() ? target_.path : real;
    }
    return deviceForPortName(linkName(), listSerialDevices(places_.devDir, places_.sysTtyDir));
}

QString TargetOpener::label()
{
    if (target_.comNo == 0)
        return target_.given;
    const QString device = system_->deviceName(linkName());
    return device.isEmpty() ? linkName() : linkName() + QStringLiteral(" (") + device + QLatin1Char(')');
}

QString TargetOpener::usbSerial() { return usbSerialNumber(device(), places_.sysTtyDir); }

} // namespace rt::cli
