// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace rt {

// Tells when the serial devices present may have changed, so that a port list is read again. It never
// opens or polls a device (an open can disturb one). It watches only between start() and stop().
class PortWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool watching() const = 0;

signals:
    void portsChanged();
};

// For systems that say nothing when a port comes or goes: reads a cheap summary of the ports present
// every `intervalMs` and tells when it differs from the one before.
class TimedPortWatch : public PortWatch {
    Q_OBJECT
public:
    explicit TimedPortWatch(std::function<QString()> presentPorts, int intervalMs = 1000);
    void start() override;
    void stop() override;
    bool watching() const override { return timer_.isActive(); }

private:
    void look();

    std::function<QString()> presentPorts_;
    QTimer timer_;
    QString last_;
};

} // namespace rt
