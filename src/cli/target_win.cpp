// SPDX-License-Identifier: GPL-3.0-or-later
// The port target on Windows: the system's COM ports by name, nothing else.
#include "cli/target.h"

#include "core/language.h"
#include "serial/win_port.h"

#include <QRegularExpression>

namespace rt::cli {

namespace {

QString ComName(int n) { return QStringLiteral("COM%1").arg(n); }

} // namespace

PortTarget TargetOf(const QString& port)
{
    // As Windows spells them, also with the device prefix (\\.\COM12) that the system's own tools show.
    static const QRegularExpression com(QStringLiteral(R"(^(?:\\\\\.\\)?COM([1-9][0-9]{0,2})$)"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(port);
    if (m.hasMatch() && m.captured(1).toInt() <= 255)
        return {port, m.captured(1).toInt(), {}};
    return {port, 0, port};
}

TargetOpener::TargetOpener(PortTarget target, const Places& places)
    : system_(std::make_unique<WinPortOpener>()), target_(std::move(target)), places_(places)
{
}

TargetOpener::~TargetOpener() = default;

OpenResult TargetOpener::open(const QString& name)
{
    OpenResult none;
    none.failure.port = name;
    none.failure.why = OpenProblem::NoDevice;
    if (name != linkName())
        return none;
    if (target_.comNo == 0) {
        // A device path, or a number past the system's: Windows reaches its ports by name alone.
        const Language english{1};
        none.failure.why = OpenProblem::None;
        none.failure.port = target_.given;
        none.reason = (lang_ ? *lang_ : english)
                          .pick(QStringLiteral("%1 is no port of this system: Windows names its ports COM1 ... COM255."),
                                QStringLiteral("%1 不是本系统的端口：Windows 的端口名为 COM1 ... COM255。"))
                          .arg(target_.given);
        return none;
    }
    OpenResult r = system_->open(ComName(target_.comNo));
    lastProblem_ = r.port ? OpenProblem::None : r.failure.why;
    return r;
}

QString TargetOpener::describe(const QString& name)
{
    return name == linkName() && target_.comNo > 0 ? system_->describe(ComName(target_.comNo)) : QString();
}

// The name is the device's own.
QString TargetOpener::deviceName(const QString&) { return {}; }

QString TargetOpener::device()
{
    if (target_.comNo == 0)
        return target_.given;
    const QString name = ComName(target_.comNo);
    const QString device = winPortDevice(name);
    return device.isEmpty() ? winDevicePath(name) : device;
}

QString TargetOpener::label()
{
    return target_.comNo == 0 ? target_.given : ComName(target_.comNo);
}

// Windows does not tell it through the names the program reads.
QString TargetOpener::usbSerial() { return {}; }

} // namespace rt::cli
