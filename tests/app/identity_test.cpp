// SPDX-License-Identifier: GPL-3.0-or-later
// The program's icon reaches every window.
#include "app/identity.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace rt {
namespace {

// Checks that the icon offers each listed square size and renders it exactly, then that a plain
// widget made after SetProgramIdentity carries the very same sizes.
TEST(IdentityTest, EveryWindowTakesTheProgramsIconInAllItsSizes)
{
    const QIcon icon = ProgramIcon();
    const QList<QSize> sizes = icon.availableSizes();
    for (int s : {16, 22, 24, 32, 48, 64, 128, 256}) {
        EXPECT_TRUE(sizes.contains(QSize(s, s))) << s;
        EXPECT_EQ(icon.pixmap(QSize(s, s)).size(), QSize(s, s)) << s;
    }
    // The runner's own application name is kept and put back at the end, since SetProgramIdentity
    // changes it for the whole process.
    const QString testName = QApplication::applicationName();
    SetProgramIdentity();
    EXPECT_EQ(QApplication::applicationName(), "radiotool");
    EXPECT_EQ(QApplication::applicationVersion(), "1.02");
    EXPECT_EQ(QGuiApplication::desktopFileName(), "radiotool");
    QWidget window;
    EXPECT_EQ(window.windowIcon().availableSizes(), sizes);
    EXPECT_FALSE(window.windowIcon().pixmap(32).isNull());
    QApplication::setApplicationName(testName);
}

} // namespace
} // namespace rt
