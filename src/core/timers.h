// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace rt {

// The timers of the main window, by their design names.
// TrttQueue hands the terminal's queued output to the port while any waits.
enum class TimerId { SdCmd, RecCmd, TrttData, RecData, Timer1, TrttQueue };

// Switches the main window's timers; the window owns the QTimers, the core only says on or off.
class TimerControl {
public:
    virtual ~TimerControl() = default;
    virtual void setTimerOn(TimerId id, bool on) = 0;
    virtual bool timerOn(TimerId id) const = 0;
};

} // namespace rt
