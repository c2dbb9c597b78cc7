// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

namespace rt {

class ServiceView;
class TimerControl;

// The hidden service gesture: Panel11 then, within three ticks of Timer1, Panel10, during the first
// 81 ticks of the run. Time enters only as Timer1 ticks delivered by the window.
class ServiceMode {
public:
    ServiceMode(TimerControl& timers, ServiceView& view);

    std::uint32_t StartTicks = 0;     // Timer1 ticks so far
    std::uint8_t StartWindowOpen = 1; // cleared for good on tick 82
    std::uint8_t Armed = 0;           // toggled by Panel11, cleared three ticks after it
    std::uint8_t ArmTicks = 0;        // ticks since the last Panel11 click, wraps at 256
    std::uint8_t Panel10On = 0;       // toggled by Panel10

    void Timer1Timer();
    void Panel11Click();
    void Panel10Click();
    // Shows Test_M and Panel2 and re-fits the window; only the first call does anything.
    void RevealServiceControls();
    void SpeedButton1Click() {}
    void SpeedButton2Click() { RevealServiceControls(); }

    bool revealed() const { return revealed_; }

private:
    TimerControl& timers_;
    ServiceView& view_;
    bool revealed_ = false;
};

} // namespace rt
