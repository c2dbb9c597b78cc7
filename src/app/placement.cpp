#include "app/placement.h"

#include <QScreen>
#include <QWidget>

namespace rt {

void CentreOnScreenOnce(QWidget& window, bool& placed)
{
    if (placed)
        return;
    if (QScreen* s = window.screen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        window.move(frame.topLeft());
    }
    placed = true;
}

} // namespace rt
