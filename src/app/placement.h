#pragma once

class QWidget;

namespace rt {

// Centres a window on its screen the first time it is shown; afterwards it stays where the user left
// it. `placed` remembers that it was done.
void CentreOnScreenOnce(QWidget& window, bool& placed);

} // namespace rt
