// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/placement.h"

#include <algorithm>

#include <QGuiApplication>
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

bool LiesOnAScreen(const QRect& geometry)
{
    const QPoint grip(geometry.center().x(), geometry.top());
    const auto screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [&](const QScreen* s) { return s->availableGeometry().contains(grip); });
}

} // namespace rt
