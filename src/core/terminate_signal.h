// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>
#include <functional>

namespace rt {

// Turns SIGTERM and SIGINT (on Windows: Ctrl+C, Ctrl+Break and the closing of the console window)
// into a call of `close` on the thread of the event loop, for as long as it lives, so the end of a
// desktop session or Ctrl+C in a terminal ends the program as the user would: the port is closed and
// its lock released. Where the platform has no such signals it does nothing.
class TerminateSignal : public QObject {
    Q_OBJECT
public:
    explicit TerminateSignal(std::function<void()> close);
    ~TerminateSignal() override;

private:
    std::function<void()> close_;
    QObject* notifier_ = nullptr;  // set while this object holds the signals (on Windows: itself)
};

} // namespace rt
