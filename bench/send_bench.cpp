// SPDX-License-Identifier: GPL-3.0-or-later
// send_bench: how the real main window answers while a long send goes out over a slow line.
//
// The whole program runs offscreen (rt::App with its windows, timers and the terminal wired in); the
// port is the POSIX backend opening "COM1", a link in a private device folder to the slave of a
// pseudo-terminal, chosen at 9600 bit/s. A pseudo-terminal carries bytes at no rate of its own, so the
// far end, another process, reads the master at the line's rate (960 bytes/s for 9600 bit/s): the
// program's writes meet the back-pressure a real line gives. The bench types the send into Memo_Trtt
// (64 KiB by default), clicks Manual Send and runs the event loop until the far end has everything.
// Meanwhile a probe event is posted every few milliseconds; the time from posting to handling is how
// long an event waits in the window's queue (a click, a repaint).
// Printed: the longest and the 99th-percentile wait (target under 50 ms), the time the click took to
// return, the transfer time against the line's time, and the bytes counted (TX) against the bytes the
// far end received. Prints figures; never passes or fails.
#include "bench_program.h"
#include "pty_port.h"
#include "mainwindow/form1.h"
#include "serial/link.h"
#include "serial/posix_port.h"
#include "terminal/terminal.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kTargetMs = 50.0;

std::int64_t monoNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The far end, in a process of its own. Only async-signal-safe calls after fork(): the parent runs
// Qt's threads. Reads the master at `rate` bytes/s until `expect` bytes came or the line was quiet for
// `quietSeconds`, then reports the count on `report` and ends.
[[noreturn]] void readSlowly(int master, double rate, std::uint64_t expect, double quietSeconds, int report)
{
    char buffer[4096];
    const std::int64_t start = monoNs();
    std::int64_t lastByte = start;
    std::uint64_t got = 0;
    while (got < expect) {
        const std::int64_t now = monoNs();
        if (now - lastByte > static_cast<std::int64_t>(quietSeconds * 1e9))
            break;
        const auto due = static_cast<std::uint64_t>((now - start) * 1e-9 * rate);
        if (due > got) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(due - got, sizeof buffer));
            const ssize_t r = read(master, buffer, n);
            if (r > 0) {
                got += static_cast<std::uint64_t>(r);
                lastByte = now;
            }
        }
        const timespec nap{0, 5'000'000};
        clock_nanosleep(CLOCK_MONOTONIC, 0, &nap, nullptr);
    }
    (void)!write(report, &got, sizeof got);
    _exit(0);
}

// Posts itself again `gapMs` after each handling and records how long each posting waited.
class Probe : public QObject {
public:
    explicit Probe(int gapMs) : gapMs_(gapMs) { clock_.start(); }
    void start() { post(); }
    void stop() { stopped_ = true; }
    std::vector<double> waitsMs;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        waitsMs.push_back(static_cast<double>(clock_.nsecsElapsed() - postedNs_) / 1e6);
        if (!stopped_)
            QTimer::singleShot(gapMs_, this, [this] { post(); });
        return true;
    }

private:
    void post()
    {
        postedNs_ = clock_.nsecsElapsed();
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    int gapMs_;
    bool stopped_ = false;
    QElapsedTimer clock_;
    qint64 postedNs_ = 0;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Window responsiveness while a long send goes out at 9600 bit/s."));
    cli.addHelpOption();
    cli.addOption({QStringLiteral("kib"), QStringLiteral("Size of the send in KiB (64)."), QStringLiteral("n"),
                   QStringLiteral("64")});
    cli.addOption({QStringLiteral("gap"), QStringLiteral("Milliseconds between probe events (5)."), QStringLiteral("ms"),
                   QStringLiteral("5")});
    cli.process(qapp);
    const int kib = cli.value(QStringLiteral("kib")).toInt();
    const int gapMs = cli.value(QStringLiteral("gap")).toInt();
    if (kib <= 0 || gapMs < 0) {
        std::fprintf(stderr, "send_bench: bad option\n");
        return 2;
    }
    const std::uint64_t total = static_cast<std::uint64_t>(kib) * 1024;
    constexpr double rate = 960.0;  // bytes/s at 9600 bit/s, 10 bits a byte

    bench::PtyPort pty;
    if (!pty.make())
        return 1;
    const int master = pty.master;
    bench::Program program(*pty.opener);
    rt::App& app = program.app;
    program.openCom1(1);  // 9600
    if (!app.link().isOpen()) {
        std::fprintf(stderr, "send_bench: the port did not open\n");
        return 1;
    }

    QString text;
    text.reserve(static_cast<qsizetype>(total));
    for (std::uint64_t i = 0; i < total; ++i)
        text += QLatin1Char(static_cast<char>('A' + i % 26));
    app.form1().findChild<QPlainTextEdit*>(QStringLiteral("Memo_Trtt"))->setPlainText(text);
    QCoreApplication::processEvents();

    int report[2];
    if (pipe(report) != 0) {
        std::perror("pipe");
        return 1;
    }
    const pid_t far = fork();
    if (far == 0) {
        close(report[0]);
        readSlowly(master, rate, total, 5.0, report[1]);
    }
    close(report[1]);

    Probe probe(gapMs);
    probe.start();
    const std::int64_t t0 = monoNs();
    app.form1().findChild<QPushButton*>(QStringLiteral("Button_ManulTrtt"))->click();
    const double clickMs = static_cast<double>(monoNs() - t0) / 1e6;

    // Until the far end reports (all received, or the line went quiet).
    std::uint64_t received = 0;
    bool reported = false;
    QTimer watch;
    QEventLoop loop;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        pollfd p{report[0], POLLIN, 0};
        if (poll(&p, 1, 0) > 0) {
            reported = read(report[0], &received, sizeof received) == sizeof received;
            loop.quit();
        }
    });
    watch.start(20);
    loop.exec();
    const double seconds = static_cast<double>(monoNs() - t0) / 1e9;
    probe.stop();
    waitpid(far, nullptr, 0);

    const double worst = probe.waitsMs.empty() ? 0 : *std::max_element(probe.waitsMs.begin(), probe.waitsMs.end());
    std::printf("send_bench: %d KiB typed into Memo_Trtt, Manual Send, POSIX port on a pty read at %.0f bytes/s "
                "(9600 bit/s)\n", kib, rate);
    std::printf("  click returned after        %8.1f ms\n", clickMs);
    std::printf("  probe events handled        %8zu (one posted every %d ms)\n", probe.waitsMs.size(), gapMs);
    std::printf("  longest wait of an event    %8.1f ms  (target under %.0f ms)\n", worst, kTargetMs);
    std::printf("  99th / 50th percentile wait %8.2f / %.2f ms\n", percentile(probe.waitsMs, 0.99),
                percentile(probe.waitsMs, 0.5));
    std::printf("  transfer                    %8.1f s   (the line needs %.1f s)\n", seconds,
                static_cast<double>(total) / rate);
    std::printf("  bytes asked                 %8llu\n", static_cast<unsigned long long>(total));
    std::printf("  bytes counted (TX)          %8lld\n", static_cast<long long>(app.terminal().TxTotal));
    std::printf("  bytes the far end received  %8llu%s\n", static_cast<unsigned long long>(received),
                reported ? "" : " (no report)");
    std::printf("  messages shown              %8zu\n", program.dialogs.shown.size());
    for (const QString& m : program.dialogs.shown)
        std::printf("    %s\n", qPrintable(m));
    return 0;
}
