// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace rt {

// What the service gesture needs of the main window.
class ServiceView {
public:
    virtual ~ServiceView() = default;
    virtual void showTestMenu() = 0;  // make the menu command Test_M visible
    virtual void showPanel2() = 0;    // make the error-rate strip Panel2 visible
    // Switch Form1's auto-size off and on again, so the window re-fits its visible contents.
    virtual void refitWindow() = 0;
};

} // namespace rt
