// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/process_exit.h"

#include <QLatin1String>
#include <QWidget>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace rt::test {

// Records the exit statuses instead of ending the process.
struct RecordingExit : ProcessExit {
    std::vector<int> statuses;
    std::function<void()> atExit;  // runs where the process would end
    void exitNow(int status) override
    {
        statuses.push_back(status);
        if (atExit)
            atExit();
    }
};

// A control of a window by its design name; a missing one fails the test loudly.
template <class T>
T* child(QWidget& window, const char* name)
{
    T* o = window.findChild<T*>(QLatin1String(name));
    if (!o)
        throw std::runtime_error(std::string("no control ") + name);
    return o;
}

} // namespace rt::test
