// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>
#include <memory>

class QString;

namespace rt {

class PortOpener;

// Everything main() does: the application object, the windows, the event loop. The port backend is
// the one thing that differs between the real program and the demo.
using PortOpenerFactory = std::function<std::unique_ptr<PortOpener>()>;

// Start-up once the application object exists: the opener, the dialogs, the windows, the event loop.
// An exception escaping it is handed to `showException` (its message, empty for a non-standard
// exception) and the result is 0.
int RunWindows(const PortOpenerFactory& makeOpener, const std::function<void(const QString&)>& showException);

// Returns the exit status: 0 when the language window is closed before a choice, and 0 after an
// exception escaped start-up (it is shown first). The main window's exit ends the process with 1.
int RunProgram(int& argc, char** argv, const PortOpenerFactory& makeOpener);

} // namespace rt
