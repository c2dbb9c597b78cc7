// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/dialogs.h"

namespace rt {

// The message dialogs on screen. Both are modal and run the event loop, so timers keep ticking.
class QtDialogService : public DialogService {
public:
    // Caption: QApplication::applicationName(); one OK button; no icon; `detail` as the informative text.
    void showMessage(const QString& text, const QString& detail = {}) override;
    // No owner window, no icon; `detail` goes into the secondary (informative) text.
    MsgAnswer messageBox(const QString& text, const QString& caption, MsgButtons buttons,
                         const QString& detail = {}) override;
};

} // namespace rt
