// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDateTime>

namespace rt {

// The wall clock, for what is shown or written with the time of day (receive stamps, the session
// log). Tests put a clock of their own in its place; everything that counts time uses ticks instead.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

// The system's clock, in local time.
const Clock& SystemClock();

} // namespace rt
