// SPDX-License-Identifier: GPL-3.0-or-later
// SIGTERM and SIGINT end the program as closing its window in front would.
#include "app/run_program.h"
#include "core/terminate_signal.h"
#include "support/fake_port.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace rt {
namespace {

TEST(TerminateSignalTest, SignalsBecomeOneCallOnTheGuiThreadWhileTheObjectLives)
{
    for (int sig : {SIGTERM, SIGINT}) {
        int calls = 0;
        {
            TerminateSignal terminate([&] { ++calls; });
            std::raise(sig);
            EXPECT_EQ(calls, 0);  // not from inside the handler
            QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 2000);
        }
        struct sigaction now {};
        sigaction(sig, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << sig;
    }
}

// The whole start-up in a child process, with a signal once the event loop runs.
int RunAndSignal(bool chooseLanguageFirst)
{
    QTimer::singleShot(0, [chooseLanguageFirst] {
        if (chooseLanguageFirst) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("Form2"))
                    w->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        }
        std::raise(SIGTERM);
    });
    return RunWindows([] { return std::make_unique<test::FakeOpener>(); }, [](const QString&) {});
}

TEST(TerminateSignalTest, SigtermClosesTheLanguageWindowOrTheMainWindow)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _exit: the child reports what start-up returned without exit handlers (a leak check of the
    // sanitizer build would turn any status into 1).
    // Before the choice the event loop ends and start-up returns 0, as for the close box.
    EXPECT_EXIT(_exit(RunAndSignal(false) == 0 ? 7 : 8), ::testing::ExitedWithCode(7), "");
    // Afterwards the main window's close is ExitProgram: status 1 at once, start-up never returns.
    EXPECT_EXIT(_exit(RunAndSignal(true) + 10), ::testing::ExitedWithCode(1), "");
}

} // namespace
} // namespace rt
