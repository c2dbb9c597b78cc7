// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/reconnect.h"

#include "core/language.h"
#include "serial/com_names.h"
#include "serial/link_view.h"

namespace rt {

namespace {
constexpr int LookEveryMs = 1000;
} // namespace

PortReconnect::PortReconnect(SerialLink& link, PortOpener& opener, LinkView& view, const Language& lang)
    : link_(link), opener_(opener), view_(view), lang_(lang)
{
    timer_.setInterval(LookEveryMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { check(); });
}

void PortReconnect::setEnabled(bool on)
{
    enabled_ = on;
    if (!on)
        forget();
}

void PortReconnect::portLost(const SerialLink::LostPort& lost)
{
    if (!enabled_ || lost.adapter.isEmpty())
        return;
    lost_ = lost;
    timer_.start();
}

void PortReconnect::forget()
{
    lost_.reset();
    timer_.stop();
}

bool PortReconnect::check()
{
    if (!lost_)
        return false;
    // A port opened meanwhile is the one the user wants now.
    if (link_.isOpen()) {
        forget();
        return false;
    }
    for (const QString& name : LookedAtNames(opener_)) {
        // The adapter first: where the name is the adapter's own that costs nothing, and only the
        // name that matches is looked up.
        if (opener_.adapterKey(name) != lost_->adapter || opener_.describe(name).isEmpty())
            continue;
        if (!link_.Reopen(name, *lost_))
            return false;  // not ready yet (still settling, or held): the next look tries again
        forget();
        view_.setStatusPanel(3, lang_.pick(QStringLiteral("Reconnected"), QStringLiteral("已重新连接")));
        if (onReconnected)
            onReconnected();
        return true;
    }
    return false;
}

} // namespace rt
