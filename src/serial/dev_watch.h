// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Linux only: hears of serial devices coming and going through inotify on the device folder.
#include "serial/port_watch.h"

#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace rt {

// Watches devDir (nodes and links made, removed, renamed, their owner or mode changed) and, once they
// exist, devDir/serial/by-id (the adapters' stable names), else devDir/serial, so that by-id is taken up
// as soon as it is made. A burst of events is told once, `settleMs` after its first. Where inotify cannot
// be had, it falls back to comparing `presentPorts` once a second.
class DevWatch : public PortWatch {
    Q_OBJECT
public:
    DevWatch(QString devDir, std::function<QString()> presentPorts, int settleMs = 200);
    ~DevWatch() override;
    void start() override;
    void stop() override;
    bool watching() const override { return fd_ >= 0 || fallback_.watching(); }

private:
    void readEvents();
    // Watches by-id where it exists, else serial where that exists, else neither of them.
    void followSerialFolder();

    QString devDir_;
    int fd_ = -1;
    int serialWd_ = -1;     // the watch on by-id or serial, -1 when neither exists
    QString serialWatched_;  // which of the two it is
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer settle_;
    TimedPortWatch fallback_;
};

} // namespace rt
