// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QIcon>

namespace rt {

// The program's icon in the sizes drawn for it; the same pictures the package installs for the menu.
QIcon ProgramIcon();

// The name, version, desktop entry and icon by which the desktop knows the program; every window
// takes the icon. Called once the application object exists.
void SetProgramIdentity();

} // namespace rt
