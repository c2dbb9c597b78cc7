// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/port_watch.h"

#include "serial/serial_port.h"

#include <QStringList>

#include <utility>

namespace rt {

TimedPortWatch::TimedPortWatch(std::function<QString()> presentPorts, int intervalMs)
    : presentPorts_(std::move(presentPorts))
{
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &TimedPortWatch::look);
}

void TimedPortWatch::start()
{
    // A second start() while running returns here, so the baseline is not re-read and a change
    // since the last tick is not lost.
    if (timer_.isActive())
        return;
    // What the list was read from when the watch starts: a change is measured from there.
    last_ = presentPorts_();
    timer_.start();
}

void TimedPortWatch::stop() { timer_.stop(); }

void TimedPortWatch::look()
{
    QString now = presentPorts_();
    // Whole summaries are compared as text, so any change in a device's line, or in line order,
    // counts.
    if (now == last_)
        return;
    // The new summary becomes the baseline before the signal, so each change is reported once.
    last_ = std::move(now);
    emit portsChanged();
}

QString PortOpener::presentPorts()
{
    QStringList lines;
    if (systemNames()) {
        for (const QString& name : presentNames())
            lines << name + QLatin1Char('\t') + describe(name);
    } else {
        // All nine names get a line, even with an empty description, so only a changed description
        // differs.
        for (int n = 1; n <= 9; ++n)
            lines << describe(QStringLiteral("COM%1").arg(n));
    }
    return lines.join(QLatin1Char('\n'));
}

std::unique_ptr<PortWatch> PortOpener::watchPorts()
{
    // The lambda captures this, so the returned watch must not outlive this opener.
    return std::make_unique<TimedPortWatch>([this] { return presentPorts(); });
}

} // namespace rt
