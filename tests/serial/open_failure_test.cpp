// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/language.h"
#include "serial/open_failure.h"
#include "serial/serial_port.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

using namespace rt;

namespace {

OpenFailure failure(OpenProblem why)
{
    OpenFailure f;
    f.why = why;
    if (why == OpenProblem::NoDevice)
        f.port = QStringLiteral("COM3");
    else
        f.device = QStringLiteral("/dev/ttyUSB0");
    return f;
}

OpenFailure heldBy(qint64 pid, const char* program)
{
    OpenFailure f = failure(OpenProblem::InUse);
    f.pid = pid;
    f.program = QString::fromUtf8(program);
    return f;
}

OpenFailure denied(PermissionHint hint, const char* group)
{
    OpenFailure f = failure(OpenProblem::Permission);
    f.hint = hint;
    f.group = QLatin1String(group);
    return f;
}

TEST(OpenFailureTextTest, SaysWhyInTheLanguageOfTheRun)
{
    const struct {
        OpenFailure failure;
        const char* en;
        const char* zh;
    } cases[] = {
        {failure(OpenProblem::None), "system words", "system words"},
        {failure(OpenProblem::NoDevice), "No serial device is present for COM3.", "没有与 COM3 对应的串口设备。"},
        {failure(OpenProblem::Missing), "/dev/ttyUSB0: the device is not there (unplugged?)",
         "/dev/ttyUSB0: 设备不存在（已拔出？）"},
        {heldBy(1234, "cat"), "/dev/ttyUSB0: in use by cat (pid 1234)", "/dev/ttyUSB0: 正被 cat (pid 1234) 占用"},
        {heldBy(1234, "100%2"), "/dev/ttyUSB0: in use by 100%2 (pid 1234)", "/dev/ttyUSB0: 正被 100%2 (pid 1234) 占用"},
        {heldBy(88, ""), "/dev/ttyUSB0: in use by another program (pid 88)", "/dev/ttyUSB0: 正被其他程序 (pid 88) 占用"},
        {heldBy(0, ""), "/dev/ttyUSB0: in use by another program", "/dev/ttyUSB0: 正被其他程序占用"},
        {denied(PermissionHint::JoinGroup, "dialout"),
         "/dev/ttyUSB0: permission denied. Join the group 'dialout' that owns the device "
         "(sudo usermod -aG dialout $USER), then log in again.",
         "/dev/ttyUSB0: 没有权限。请加入拥有该设备的用户组 'dialout'（sudo usermod -aG dialout $USER），然后重新登录。"},
        {denied(PermissionHint::RootGroup, "root"),
         "/dev/ttyUSB0: permission denied. The device belongs to group 'root': joining a group would not help; "
         "a udev rule must give it a group such as 'dialout'.",
         "/dev/ttyUSB0: 没有权限。该设备属于用户组 'root'：加入用户组无济于事；需要由 udev 规则为它指定一个用户组（如 'dialout'）。"},
        {denied(PermissionHint::GroupNoAccess, "uucp"),
         "/dev/ttyUSB0: permission denied. Its group 'uucp' may not read and write it either: joining the group "
         "would not help; a udev rule must give the group access.",
         "/dev/ttyUSB0: 没有权限。它的用户组 'uucp' 也没有读写权限：加入该组无济于事；需要由 udev 规则给该组读写权限。"},
        {denied(PermissionHint::Unknown, ""), "/dev/ttyUSB0: permission denied.", "/dev/ttyUSB0: 没有权限。"},
        {failure(OpenProblem::NotSerial), "/dev/ttyUSB0: not a serial device", "/dev/ttyUSB0: 不是串口设备"},
        {failure(OpenProblem::Other), "/dev/ttyUSB0: system words", "/dev/ttyUSB0: 打开失败（system words）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.en);
        const OpenResult r{nullptr, QStringLiteral("system words"), c.failure};
        EXPECT_EQ(OpenFailureText(r, Language{1}), QString::fromUtf8(c.en));
        EXPECT_EQ(OpenFailureText(r, Language{0}), QString::fromUtf8(c.zh));
    }
}

} // namespace
