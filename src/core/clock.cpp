// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/clock.h"

namespace rt {

namespace {

class LocalClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace

const Clock& SystemClock()
{
    // Built once, on the first call, with thread-safe initialisation; every later call returns
    // that same object.
    static const LocalClock clock;
    return clock;
}

} // namespace rt
