// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Windows: a console of the test's own, so that the Ctrl+C a test sends reaches this process and the
// programs it starts on that console, and nobody else (not the shell that ran the tests).
#include <atomic>
#include <windows.h>

namespace rt::test {

// The Ctrl+C and Ctrl+Break events that reached this process's own last handler.
inline std::atomic<int> g_consoleEventsLeft{0};

inline BOOL WINAPI TakeConsoleEvent(DWORD type)
{
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
        return FALSE;
    ++g_consoleEventsLeft;
    return TRUE;  // the default would end the test program
}

// Moves this process to a new console; its events end in TakeConsoleEvent unless a handler
// installed later takes them first.
inline bool OwnConsole()
{
    static const bool ok = [] {
        FreeConsole();
        return AllocConsole() && SetConsoleCtrlHandler(TakeConsoleEvent, TRUE);
    }();
    return ok;
}

} // namespace rt::test
