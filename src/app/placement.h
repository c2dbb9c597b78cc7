// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QRect;
class QWidget;

namespace rt {

// Centres a window on its screen the first time it is shown; afterwards it stays where the user left
// it. `placed` remembers that it was done.
void CentreOnScreenOnce(QWidget& window, bool& placed);

// Whether a window at `geometry` (its area without the frame) can be seen and grabbed: the middle of
// its top edge, under the title bar, lies in the available area of a present screen.
bool LiesOnAScreen(const QRect& geometry);

} // namespace rt
