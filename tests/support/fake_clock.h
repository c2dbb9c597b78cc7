// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/clock.h"

#include <QByteArray>
#include <QDate>
#include <QTime>
#include <QtGlobal>

#include <ctime>

namespace rt::test {

// A wall clock that stands still until the test moves it; local time.
class FakeClock : public Clock {
public:
    QDateTime at{QDate(2026, 12, 17), QTime(17, 45, 3, 123)};

    QDateTime now() const override { return at; }
    void advance(int ms) { at = at.addMSecs(ms); }
};

// The process's local time zone is `tz` (a POSIX TZ value) until the end of the scope.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool had_;
    QByteArray old_;
};

} // namespace rt::test
