// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdlib>

namespace rt {

// Ends the process. Behind an interface so tests can record the status instead of dying.
class ProcessExit {
public:
    virtual ~ProcessExit() = default;
    virtual void exitNow(int status) = 0;
};

// The run time's ordinary exit: registered exit handlers run, no further window event is handled.
class StdProcessExit : public ProcessExit {
public:
    void exitNow(int status) override { std::exit(status); }
};

} // namespace rt
