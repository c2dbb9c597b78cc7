#include "core/terminate_signal.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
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

#else

TerminateSignal::TerminateSignal(std::function<void()> close) : close_(std::move(close)) {}
TerminateSignal::~TerminateSignal() = default;

#endif

} // namespace rt
