// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/open_failure.h"

#include "core/language.h"
#include "serial/serial_port.h"

namespace rt {

namespace {

// This gives advice for three of the hints. Unknown gives an empty text, so the caller appends
// nothing.
QString permissionHint(const OpenFailure& f, const Language& lang)
{
    switch (f.hint) {
    case PermissionHint::JoinGroup:
        return lang.pick(QStringLiteral("Join the group '%1' that owns the device (sudo usermod -aG %1 $USER), "
                                        "then log in again.").arg(f.group),
                         QStringLiteral("请加入拥有该设备的用户组 '%1'（sudo usermod -aG %1 $USER），然后重新登录。")
                             .arg(f.group));
    case PermissionHint::RootGroup:
        return lang.pick(QStringLiteral("The device belongs to group 'root': joining a group would not help; "
                                        "a udev rule must give it a group such as 'dialout'."),
                         QStringLiteral("该设备属于用户组 'root'：加入用户组无济于事；"
                                        "需要由 udev 规则为它指定一个用户组（如 'dialout'）。"));
    case PermissionHint::GroupNoAccess:
        return lang.pick(QStringLiteral("Its group '%1' may not read and write it either: joining the group would "
                                        "not help; a udev rule must give the group access.").arg(f.group),
                         QStringLiteral("它的用户组 '%1' 也没有读写权限：加入该组无济于事；"
                                        "需要由 udev 规则给该组读写权限。").arg(f.group));
    case PermissionHint::Unknown:
        break;
    }
    return {};
}

} // namespace

// A non-empty device becomes a prefix, for example "ttyUSB0: ". ProbeFreePort clears it when the
// port label already shows the device.
QString OpenFailureText(const OpenResult& result, const Language& lang)
{
    const OpenFailure& f = result.failure;
    const QString device = f.device.isEmpty() ? QString() : f.device + QStringLiteral(": ");
    switch (f.why) {
    // With no classified problem, the open's own reason text is returned as it stands.
    case OpenProblem::None:
        return result.reason;
    case OpenProblem::NoDevice:
        return lang.pick(QStringLiteral("No serial device is present for %1.").arg(f.port),
                         QStringLiteral("没有与 %1 对应的串口设备。").arg(f.port));
    case OpenProblem::Missing:
        return device + lang.pick(QStringLiteral("the device is not there (unplugged?)"),
                                  QStringLiteral("设备不存在（已拔出？）"));
    // A pid of 0 gives the generic text, and a pid without a program name shows only the pid. For
    // example, "cat" with pid 1234 on "ttyUSB0" gives "ttyUSB0: in use by cat (pid 1234)".
    case OpenProblem::InUse:
        if (f.pid == 0)
            return device + lang.pick(QStringLiteral("in use by another program"), QStringLiteral("正被其他程序占用"));
        if (f.program.isEmpty())
            return device + lang.pick(QStringLiteral("in use by another program (pid %1)").arg(f.pid),
                                      QStringLiteral("正被其他程序 (pid %1) 占用").arg(f.pid));
        return device + lang.pick(QStringLiteral("in use by %1 (pid %2)").arg(f.program, QString::number(f.pid)),
                                  QStringLiteral("正被 %1 (pid %2) 占用").arg(f.program, QString::number(f.pid)));
    case OpenProblem::Permission: {
        const QString hint = permissionHint(f, lang);
        const QString denied = lang.pick(QStringLiteral("permission denied."), QStringLiteral("没有权限。"));
        if (hint.isEmpty())
            return device + denied;
        // The English text puts a space between the two sentences; the Chinese joins them
        // directly.
        return device + denied + lang.pick(QStringLiteral(" "), QString()) + hint;
    }
    case OpenProblem::NotSerial:
        return device + lang.pick(QStringLiteral("not a serial device"), QStringLiteral("不是串口设备"));
    case OpenProblem::Other:
        // The English form shows the reason as it is; the Chinese form wraps it in its own phrase.
        return device + lang.pick(result.reason, QStringLiteral("打开失败（%1）").arg(result.reason));
    }
    // A value outside the listed cases falls back to the open's own reason.
    return result.reason;
}

} // namespace rt
