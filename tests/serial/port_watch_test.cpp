// SPDX-License-Identifier: GPL-3.0-or-later
// The watch every backend has unless it hears of devices itself (Windows): the port list compared
// once a second.
#include "serial/port_watch.h"
#include "support/fake_port.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <memory>

using namespace rt;
using namespace rt::test;

namespace {

// Runs the event loop until `done`, for at most `ms`.
bool runUntil(const std::function<bool()>& done, int ms = 10000)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace

TEST(TimedPortWatchTest, ToldWhenAPortComesOrGoes)
{
    FakeOpener opener;
    opener.add("COM1");
    std::unique_ptr<PortWatch> watch = opener.watchPorts();
    ASSERT_NE(watch, nullptr);
    int told = 0;
    QObject::connect(watch.get(), &PortWatch::portsChanged, [&] { ++told; });
    EXPECT_FALSE(watch->watching());

    watch->start();
    EXPECT_TRUE(watch->watching());
    opener.add("COM3");
    EXPECT_TRUE(runUntil([&] { return told == 1; }));
    opener.devices.erase("COM1");
    EXPECT_TRUE(runUntil([&] { return told == 2; }));

    watch->stop();
    EXPECT_FALSE(watch->watching());
}
