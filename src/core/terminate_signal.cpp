// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/terminate_signal.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <windows.h>
#endif

namespace rt {

#ifdef Q_OS_UNIX

namespace {

// The handler only writes a byte; the GUI thread reads it through a socket notifier.
int g_signalFds[2] = {-1, -1};

void onTerminate(int)
{
    const char byte = 1;
    (void)!::write(g_signalFds[0], &byte, 1);
}

const int Signals[] = {SIGTERM, SIGINT};

} // namespace

TerminateSignal::TerminateSignal(std::function<void()> close) : close_(std::move(close))
{
    if (g_signalFds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, this);
    notifier_ = notifier;
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        (void)!::read(g_signalFds[1], &byte, 1);
        close_();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : Signals)
        sigaction(s, &sa, nullptr);
}

TerminateSignal::~TerminateSignal()
{
    if (!notifier_)
        return;
    for (int s : Signals)
        std::signal(s, SIG_DFL);
    delete notifier_;
    ::close(g_signalFds[0]);
    ::close(g_signalFds[1]);
    g_signalFds[0] = g_signalFds[1] = -1;
}

#elif defined(Q_OS_WIN)

namespace {

// The console calls the handler on a thread of its own; the work is posted to the thread of the
// event loop, where the object lives.
struct ConsoleEvents {
    std::mutex mutex;
    QObject* owner = nullptr;  // under mutex
    bool done = false;         // under mutex: `close` has run, or the object is gone
    std::condition_variable closed;
    std::function<void()> close;  // set and run on the event loop's thread only
};

// Never destroyed: a handler may still wait on it while the process ends.
ConsoleEvents& events()
{
    static auto* e = new ConsoleEvents;
    return *e;
}

// After a close of the console window (or a logoff or shutdown) the system ends the process as soon
// as the handler returns, and at the latest after 5 s: the handler waits for the port to be let go.
constexpr auto CloseWait = std::chrono::milliseconds(4500);

void closeOnLoop()
{
    ConsoleEvents& e = events();
    e.close();
    const std::lock_guard<std::mutex> lock(e.mutex);
    e.done = true;
    e.closed.notify_all();
}

BOOL WINAPI onConsoleEvent(DWORD type)
{
    const bool ending = type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT;
    if (!ending && type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
        return FALSE;
    ConsoleEvents& e = events();
    std::unique_lock<std::mutex> lock(e.mutex);
    if (!e.owner)
        return FALSE;
    e.done = false;
    QMetaObject::invokeMethod(e.owner, closeOnLoop, Qt::QueuedConnection);
    if (ending)
        e.closed.wait_for(lock, CloseWait, [&e] { return e.done; });
    return TRUE;
}

} // namespace

TerminateSignal::TerminateSignal(std::function<void()> close) : close_(std::move(close))
{
    ConsoleEvents& e = events();
    {
        const std::lock_guard<std::mutex> lock(e.mutex);
        if (e.owner)
            return;
        e.owner = this;
    }
    notifier_ = this;
    e.close = [this] { close_(); };
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

TerminateSignal::~TerminateSignal()
{
    if (!notifier_)
        return;
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    ConsoleEvents& e = events();
    {
        // A handler running now posts nothing more; what it posted goes with this object.
        const std::lock_guard<std::mutex> lock(e.mutex);
        e.owner = nullptr;
        e.done = true;
        e.closed.notify_all();
    }
    e.close = nullptr;
}

#else

TerminateSignal::TerminateSignal(std::function<void()> close) : close_(std::move(close)) {}
TerminateSignal::~TerminateSignal() = default;

#endif

} // namespace rt
