// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/service/service_mode.h"

#include "app/service/service_view.h"
#include "core/timers.h"

namespace rt {

ServiceMode::ServiceMode(TimerControl& timers, ServiceView& view) : timers_(timers), view_(view) {}

void ServiceMode::Timer1Timer()
{
    const std::uint32_t t = StartTicks++;
    if (t > 80) {
        timers_.setTimerOn(TimerId::Timer1, false);
        StartWindowOpen = 0;
    }
    const std::uint8_t n = ArmTicks++;
    if (n > 2)
        Armed = 0;
}

void ServiceMode::Panel11Click()
{
    ArmTicks = 0;
    Armed = Armed == 0 ? 1 : 0;
}

void ServiceMode::Panel10Click()
{
    Panel10On = Panel10On == 0 ? 1 : 0;
    if (Panel10On != 0 && Armed != 0 && StartWindowOpen != 0)
        RevealServiceControls();
}

void ServiceMode::RevealServiceControls()
{
    if (revealed_)
        return;
    revealed_ = true;
    view_.showTestMenu();
    view_.showPanel2();
    view_.refitWindow();
}

} // namespace rt
