// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl+C and Ctrl+Break on a Windows console end the program as SIGINT does elsewhere: one call on
// the event loop's thread, never from the console's own thread.
#include "core/terminate_signal.h"
#include "support/own_console.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace rt {
namespace {

// Ctrl+Break takes the same way; Wine does not send it to a whole console, so Ctrl+C stands for both.
TEST(TerminateSignalWinTest, CtrlCBecomesOneCallOnTheEventLoopThreadWhileTheObjectLives)
{
    ASSERT_TRUE(test::OwnConsole());
    std::atomic<int> calls{0};
    Qt::HANDLE thread = nullptr;
    {
        TerminateSignal terminate([&] {
            thread = QThread::currentThreadId();
            ++calls;
        });
        const int left = test::g_consoleEventsLeft;
        ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
        // The console's thread has long run its handler; the call waits for the event loop.
        Sleep(300);
        EXPECT_EQ(calls, 0);
        const QDeadlineTimer deadline(3000);
        while (calls == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(thread, QThread::currentThreadId());
        EXPECT_EQ(test::g_consoleEventsLeft, left);  // taken, not passed on
    }
    // Gone with the object: the next event passes it by.
    const int left = test::g_consoleEventsLeft;
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    const QDeadlineTimer deadline(3000);
    while (test::g_consoleEventsLeft == left && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(test::g_consoleEventsLeft, left + 1);
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace rt
