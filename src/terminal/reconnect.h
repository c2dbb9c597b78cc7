// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "serial/link.h"

#include <QTimer>
#include <functional>
#include <optional>

namespace rt {

struct Language;
class LinkView;
class PortOpener;

// The terminal's "Reconnect": when the device of the port it uses goes away, the same adapter is opened
// again at the same line once it is back, wherever it now stands among COM1 to COM9 (where the system
// names the ports, among those present). It looks once a second at what the system lists (it opens
// nothing until the adapter is there). A port the user opens or closes meanwhile, or switching the
// option off, ends the wait.
class PortReconnect {
public:
    PortReconnect(SerialLink& link, PortOpener& opener, LinkView& view, const Language& lang);

    void setEnabled(bool on);
    bool enabled() const { return enabled_; }
    // A device went away while nothing but the terminal used the port.
    void portLost(const SerialLink::LostPort& lost);
    void forget();
    bool waiting() const { return lost_.has_value(); }
    // Opens the lost adapter where it stands now, if it is back; true when it did.
    bool check();
    // Told after a port has been opened again.
    std::function<void()> onReconnected;

private:
    SerialLink& link_;
    PortOpener& opener_;
    LinkView& view_;
    const Language& lang_;
    bool enabled_ = false;
    std::optional<SerialLink::LostPort> lost_;
    QTimer timer_;
};

} // namespace rt
