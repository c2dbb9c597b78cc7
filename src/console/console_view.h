// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace rt {

// Font colour of EditDis: the window's normal text colour until the first reply, then red and the
// system's hot-light colour by turns.
enum class ReplyColour { Normal, Red, HotLight };

// What the test console needs of its window FormTest.
class ConsoleView {
public:
    virtual ~ConsoleView() = default;
    virtual QString edit2Text() const = 0;  // register for ReadOne
    virtual QString edit3Text() const = 0;  // register for WriteOne
    virtual QString edit4Text() const = 0;  // value for WriteOne
    virtual void setEditDisText(const QString& text) = 0;
    virtual void setEditDisColour(ReplyColour colour) = 0;
    virtual void setMemo1Text(const QString& text) = 0;
    // Bracket every blocking stretch (sends and sleeps); never left open while a message is shown.
    virtual void beginBusy() = 0;
    virtual void endBusy() = 0;
};

} // namespace rt
