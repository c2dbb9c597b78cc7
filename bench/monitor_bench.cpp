// SPDX-License-Identifier: GPL-3.0-or-later
// monitor_bench: what the link monitor costs at 19200 bit/s.
//
// The whole program runs offscreen (rt::App, English); COM1 is a port of this bench that delivers
// 1920 bytes a second (what 19200 bit/s carries) and flags a parity error now and then. Time is a
// clock of the bench: each simulated second is twenty receive polls (Timer_RecData's 50 ms), then,
// with the monitor open, one tick of its timer (a sample and the charts drawn again, painted).
// Printed: the process CPU per simulated second of the receive polls with the monitor closed and
// open, and of the monitor's tick as its history fills to ten minutes and stays full (and how much of
// it is the painting); the share of one core that is at one tick a second; and whether the monitor's timer runs while it is closed.
// Prints figures; never passes or fails.
#include "bench_program.h"
#include "core/timers.h"
#include "mainwindow/form1.h"
#include "monitor/link_monitor_window.h"
#include "serial/serial_port.h"
#include "terminal/link_monitor.h"
#include "terminal/terminal.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <time.h>

namespace {

constexpr int kBytesPerSecond = 1920;
constexpr int kPollsPerSecond = 20;

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A port that has 96 bytes waiting at each poll and a parity error at every 37th.
class StreamPort : public rt::SerialPort {
public:
    bool getSettings(rt::LineSettings& out) override
    {
        out = settings_;
        return true;
    }
    bool setSettings(const rt::LineSettings& in) override
    {
        settings_ = in;
        return true;
    }
    void purge(std::uint32_t) override {}
    bool poll(std::uint32_t& errors, rt::CommStatus& status) override
    {
        if (waiting_ == 0)
            waiting_ = kBytesPerSecond / kPollsPerSecond;
        errors = ++polls_ % 37 == 0 ? rt::CE_RXPARITY : 0;
        status.cbInQue = static_cast<std::uint32_t>(waiting_);
        status.cbOutQue = 0;
        return true;
    }
    std::size_t read(std::uint8_t* buffer, std::size_t n) override
    {
        const std::size_t got = std::min(n, waiting_);
        for (std::size_t i = 0; i < got; ++i)
            buffer[i] = static_cast<std::uint8_t>('a' + (next_++ % 26));
        waiting_ -= got;
        if (next_ % 64 == 0)
            buffer[got - 1] = '\n';
        return got;
    }
    std::size_t write(const std::uint8_t*, std::size_t n) override { return n; }
    std::size_t writeSome(const std::uint8_t*, std::size_t n) override { return n; }
    bool gone() const override { return false; }

private:
    rt::LineSettings settings_{19200, 0x1, 8, 0, 0};
    std::size_t waiting_ = 0;
    std::size_t next_ = 0;
    std::uint64_t polls_ = 0;
};

class StreamOpener : public rt::PortOpener {
public:
    rt::OpenResult open(const QString& name) override
    {
        if (name != QStringLiteral("COM1"))
            return {};
        return rt::OpenResult(std::make_unique<StreamPort>());
    }
    QString describe(const QString& name) override { return name == QStringLiteral("COM1") ? name : QString(); }
};

class StepClock : public rt::Clock {
public:
    QDateTime at = QDateTime::currentDateTime();
    QDateTime now() const override { return at; }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    StreamOpener opener;
    bench::Program program(opener);
    program.openCom1(0);  // 19200
    rt::App& app = program.app;
    if (!app.link().isOpen()) {
        std::fprintf(stderr, "monitor_bench: COM1 did not open\n");
        return 1;
    }
    rt::Terminal& term = app.terminal();
    // The bench polls on its own clock; the window's own receive timer would poll on the wall clock.
    for (const rt::TimerId id : {rt::TimerId::RecData, rt::TimerId::Timer1})
        if (QTimer* t = app.form1().timer(id))
            t->stop();
    // The program's own monitor window, closed: its timer must not run.
    std::printf("program's monitor window closed: its timer %s\n",
                app.linkMonitorWindow() && app.linkMonitorWindow()->timer()->isActive() ? "RUNS" : "does not run");

    StepClock clock;
    rt::LinkMonitor monitor(app.link(), term, clock);
    rt::TLinkMonitor window(monitor, app.language(), app.dialogs(), app.settings(), clock);
    window.useLanguage();
    window.resize(900, 760);
    term.setPortFollower(&monitor);

    const auto receiveSecond = [&] {
        for (int i = 0; i < kPollsPerSecond; ++i) {
            term.Timer_RecDataTimer();
            clock.at = clock.at.addMSecs(1000 / kPollsPerSecond);
        }
    };

    constexpr int kClosedSeconds = 120;
    double t0 = cpuSeconds();
    for (int s = 0; s < kClosedSeconds; ++s)
        receiveSecond();
    const double closedReceive = (cpuSeconds() - t0) / kClosedSeconds;

    window.show();
    window.timer()->stop();  // the bench ticks it itself, on its own clock
    QCoreApplication::processEvents();
    constexpr int kOpenSeconds = 900;  // the history fills at 600 and stays full
    double receiveCpu = 0;
    double tickCpu[3] = {0, 0, 0};  // seconds 1-300, 301-600, 601-900
    double paintCpu[3] = {0, 0, 0};  // the part of it that paints
    double worstTick = 0;
    for (int s = 0; s < kOpenSeconds; ++s) {
        t0 = cpuSeconds();
        receiveSecond();
        const double t1 = cpuSeconds();
        receiveCpu += t1 - t0;
        window.Timer_MonitorTimer();
        const double t2 = cpuSeconds();
        QCoreApplication::processEvents();  // the charts are painted
        const double tick = cpuSeconds() - t1;
        tickCpu[s / 300] += tick;
        paintCpu[s / 300] += cpuSeconds() - t2;
        worstTick = std::max(worstTick, tick);
    }
    const double openReceive = receiveCpu / kOpenSeconds;

    std::printf("receive polls, %d bytes/s: monitor closed %.3f ms CPU per second, open %.3f ms\n", kBytesPerSecond,
                closedReceive * 1e3, openReceive * 1e3);
    const char* spans[] = {"seconds 1-300 (history filling)", "seconds 301-600", "seconds 601-900 (history full)"};
    for (int i = 0; i < 3; ++i)
        std::printf("monitor tick (sample, redraw, paint), %s: %.3f ms CPU each = %.3f %% of a core; "
                    "sample and series %.3f ms, paint %.3f ms\n",
                    spans[i], tickCpu[i] / 300 * 1e3, tickCpu[i] / 300 * 100.0,
                    (tickCpu[i] - paintCpu[i]) / 300 * 1e3, paintCpu[i] / 300 * 1e3);
    std::printf("slowest tick: %.3f ms\n", worstTick * 1e3);
    std::printf("samples kept: %zu, rx counted %lld bytes, parity errors counted %llu\n", monitor.samples().size(),
                static_cast<long long>(term.RxSeen), static_cast<unsigned long long>(app.link().LineErrorTotals.parity));
    window.close();
    std::printf("monitor window closed: its timer %s\n", window.timer()->isActive() ? "RUNS" : "does not run");
    term.setPortFollower(&app.linkMonitor());
    return 0;
}
