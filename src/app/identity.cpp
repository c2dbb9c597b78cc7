// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/identity.h"

#include "core/command_line.h"

#include <QApplication>

namespace rt {

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1x%1/apps/radiotool.png").arg(size), QSize(size, size));
    return icon;
}

void SetProgramIdentity()
{
    // Plain messages take the application name as their caption: it stays "radiotool" in the demo too.
    QApplication::setApplicationName(QStringLiteral("radiotool"));
    QApplication::setApplicationVersion(ProgramVersion());
    // A Wayland shell finds the window's icon and name through the desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("radiotool"));
    QApplication::setWindowIcon(ProgramIcon());
}

} // namespace rt
