// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/timers.h"

#include <map>

namespace rt::test {

// A timer that was never set reads as off; setting one off keeps its entry, so on lists every id
// ever set.
class FakeTimers : public TimerControl {
public:
    std::map<TimerId, bool> on;
    void setTimerOn(TimerId id, bool value) override { on[id] = value; }
    bool timerOn(TimerId id) const override
    {
        auto it = on.find(id);
        return it != on.end() && it->second;
    }
};

} // namespace rt::test
