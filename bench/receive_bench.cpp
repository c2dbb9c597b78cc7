// SPDX-License-Identifier: GPL-3.0-or-later
// receive_bench: what the receive side of the real main window costs while a continuous stream arrives.
//
// The whole program runs offscreen (rt::App with its six windows, its timers and the terminal wired
// in); the port is the POSIX backend opening "COM1", a link in a private device folder to the slave of
// a pseudo-terminal, chosen in the port dialog at 19200 bit/s. A feeder process writes a stream of
// text into the master: paced at 1920 bytes/s (what 19200 bit/s carries) and, as a stress figure, as
// fast as the pseudo-terminal takes it. The stream is numbered text lines, or the same words without
// a single line break (one line that grows for as long as the memo is not cleared). Each display mode
// (text lines, text without line breaks, hexadecimal; auto-clear on or off) runs for the given time,
// with the receive times (Check_RecTime) off, or on with --receive-time.
// Printed per run: the bench process's CPU seconds per second of stream (the feeder is another
// process and is not counted), overall and for each tenth of the run, so a cost that grows with time
// shows; at full speed the bytes the window took and the CPU, both over the same interval; peak and
// sampled resident memory; the bytes counted (RxTotal) against the bytes the feeder wrote; and whether
// Memo_Rec holds exactly the tail of the stream. Prints figures; never passes or fails.
#include "bench_program.h"
#include "pty_port.h"
#include "mainwindow/form1.h"
#include "serial/link.h"
#include "serial/posix_port.h"
#include "terminal/terminal.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kPacedRate = 1920.0;  // bytes per second at 19200 bit/s, 10 bits a byte
constexpr double kTarget = 0.03;       // CPU seconds per second of stream to stay under

// The stream: numbered text lines ending in CR LF (or, without line breaks, in a blank), repeating
// after 1000 of them.
std::string makePattern(bool lineBreaks)
{
    std::string p;
    char line[96];
    for (int i = 0; i < 1000; ++i) {
        std::snprintf(line, sizeof line, "%03d the quick brown fox jumps over the lazy dog 0123456789%s", i,
                      lineBreaks ? "\r\n" : " ");
        p += line;
    }
    return p;
}

std::int64_t monoNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The feeder process. Only async-signal-safe calls after fork(): the parent runs Qt's threads.
// Writes `seconds` worth of the stream (rate 0: as fast as the master takes it), then reports the
// count of bytes written on `report` and ends.
[[noreturn]] void feed(int master, const std::string& pattern2, std::size_t period, double rate, double seconds,
                       int report)
{
    const std::int64_t start = monoNs();
    const auto end = start + static_cast<std::int64_t>(seconds * 1e9);
    std::uint64_t sent = 0;
    while (true) {
        const std::int64_t now = monoNs();
        if (now >= end)
            break;
        std::uint64_t due = rate > 0 ? static_cast<std::uint64_t>((now - start) * 1e-9 * rate) : sent + period;
        if (due > sent) {
            pollfd pfd{master, POLLOUT, 0};
            const int wait = static_cast<int>(std::min<std::int64_t>((end - now) / 1'000'000 + 1, 50));
            if (poll(&pfd, 1, wait) > 0 && (pfd.revents & POLLOUT)) {
                const std::size_t off = sent % period;
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(due - sent, period));
                const ssize_t w = write(master, pattern2.data() + off, n);
                if (w > 0)
                    sent += static_cast<std::uint64_t>(w);
            }
        }
        if (rate > 0) {
            const timespec nap{0, 5'000'000};
            clock_nanosleep(CLOCK_MONOTONIC, 0, &nap, nullptr);
        }
    }
    (void)!write(report, &sent, sizeof sent);
    _exit(0);
}

double cpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

// A field of /proc/self/status in KiB (VmRSS, VmHWM).
long statusKiB(const char* field)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    const std::size_t len = std::strlen(field);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, field, len) == 0 && line[len] == ':') {
            value = std::strtol(line + len + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return value;
}

// Resets the peak resident size, so each run reports its own.
bool resetPeak()
{
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Mode {
    const char* name;
    bool hex;
    bool autoClr;
    bool lineBreaks;  // the stream has them
};

constexpr int Slices = 10;  // the run is also measured in tenths, to see the cost stay flat

struct Result {
    std::string mode, speed;
    double seconds = 0, bytesPerSecond = 0, cpuPerSecond = 0, userShare = 0;
    std::vector<double> sliceCpu;  // CPU s per s in each tenth of the run
    std::int64_t rxInRun = 0;      // RxTotal at the end of the timed run (the CPU's interval)
    long peakKiB = 0, rssFirstKiB = 0, rssLastKiB = 0, rssMinKiB = 0, rssMaxKiB = 0;
    std::vector<long> rssSamples;
    std::uint64_t sent = 0;
    std::int64_t rx = 0;
    qsizetype memoChars = 0;
    int memoRows = 0;
    std::string memoCheck;
};

// Memo_Rec must end with the display text of the stream's last bytes: no byte lost, doubled or
// reordered since the last clear.
std::string checkMemo(const QString& memo, bool hex, const std::string& pattern, std::uint64_t total)
{
    const std::size_t period = pattern.size();
    auto byteAt = [&](std::uint64_t i) { return static_cast<unsigned char>(pattern[i % period]); };
    const auto chars = static_cast<std::uint64_t>(memo.size());
    if (chars == 0)
        return "empty (just cleared)";
    std::string expect;
    if (hex) {
        if (chars % 3 != 0 || chars / 3 > total)
            return "MISMATCH (length)";
        static const char digits[] = "0123456789ABCDEF";
        for (std::uint64_t i = total - chars / 3; i < total; ++i) {
            expect += digits[byteAt(i) >> 4];
            expect += digits[byteAt(i) & 15];
            expect += ' ';
        }
    } else {
        // CR LF is shown as one line break; take enough bytes to cover the memo, then its tail.
        const std::uint64_t from = total > 2 * chars + 2 ? total - (2 * chars + 2) : 0;
        for (std::uint64_t i = from; i < total; ++i) {
            const unsigned char c = byteAt(i);
            if (c == '\r')
                expect += '\n';
            else if (!(c == '\n' && i > from && byteAt(i - 1) == '\r'))
                expect += static_cast<char>(c);
        }
        if (expect.size() < chars)
            return "MISMATCH (longer than the stream)";
        expect.erase(0, expect.size() - chars);
    }
    return memo.toStdString() == expect ? "tail of the stream, exact" : "MISMATCH (content)";
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Receive cost of the main window under a continuous stream."));
    cli.addHelpOption();
    cli.addOption({QStringLiteral("seconds"), QStringLiteral("Length of each paced run (60)."), QStringLiteral("s"),
                   QStringLiteral("60")});
    cli.addOption({QStringLiteral("stress-seconds"), QStringLiteral("Length of each full-speed run (10; 0: none)."),
                   QStringLiteral("s"), QStringLiteral("10")});
    cli.addOption({QStringLiteral("modes"), QStringLiteral("Modes to run, comma-separated: text-clr, text-noclr, "
                                                           "flat-clr, flat-noclr (text without line breaks), "
                                                           "hex-clr, hex-noclr (all)."),
                   QStringLiteral("list")});
    cli.addOption({QStringLiteral("samples"), QStringLiteral("Print every resident-size sample.")});
    cli.addOption({QStringLiteral("receive-time"), QStringLiteral("Check Time: every chunk shown with its time.")});
    cli.process(qapp);
    const double seconds = cli.value(QStringLiteral("seconds")).toDouble();
    const double stressSeconds = cli.value(QStringLiteral("stress-seconds")).toDouble();
    const QStringList wanted = cli.value(QStringLiteral("modes")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!(seconds > 0) || stressSeconds < 0) {
        std::fprintf(stderr, "receive_bench: bad duration\n");
        return 2;
    }

    // The pseudo-terminal and a device folder where it is the first serial device.
    bench::PtyPort pty;
    if (!pty.make())
        return 1;
    const int master = pty.master;
    bench::Program program(*pty.opener);
    rt::App& app = program.app;
    const bench::QuietDialogs& dialogs = program.dialogs;
    program.openCom1(0);  // 19200
    runEventsFor(200);
    if (!app.link().isOpen() || app.link().BaudIdx != 0) {
        std::fprintf(stderr, "receive_bench: the port did not open at 19200\n");
        for (const QString& m : dialogs.shown)
            std::fprintf(stderr, "  message: %s\n", qPrintable(m));
        return 1;
    }

    auto* memo = app.form1().findChild<QPlainTextEdit*>(QStringLiteral("Memo_Rec"));
    auto* recHex = app.form1().findChild<QCheckBox*>(QStringLiteral("Check_RecHex"));
    auto* autoClr = app.form1().findChild<QCheckBox*>(QStringLiteral("Check_AutoClr"));
    auto* recTime = app.form1().findChild<QCheckBox*>(QStringLiteral("Check_RecTime"));
    const bool withTime = cli.isSet(QStringLiteral("receive-time"));
    rt::Terminal& term = app.terminal();

    const Mode modes[] = {{"text-clr", false, true, true},   {"text-noclr", false, false, true},
                          {"flat-clr", false, true, false},  {"flat-noclr", false, false, false},
                          {"hex-clr", true, true, true},     {"hex-noclr", true, false, true}};
    for (const QString& w : wanted) {
        if (std::none_of(std::begin(modes), std::end(modes), [&](const Mode& m) { return w == QLatin1String(m.name); })) {
            std::fprintf(stderr, "receive_bench: no mode %s\n", qPrintable(w));
            return 2;
        }
    }
    const bool peakResets = resetPeak();

    std::printf("receive_bench: COM1 = %s at 19200 8N1, Memo_Rec %dx%d px, runs of %.0f s paced / %.0f s full speed, "
                "receive times %s\n",
                qPrintable(pty.slave), memo->width(), memo->height(), seconds, stressSeconds, withTime ? "on" : "off");
    std::fflush(stdout);

    // What the open port alone costs: the window's timers polling a silent line.
    {
        runEventsFor(300);
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runEventsFor(static_cast<int>(std::min(seconds, 10.0) * 1000));
        std::printf("idle       port open, no data: CPU %.4f s/s over %.1f s\n", (cpuSeconds() - cpu0) / (wall.nsecsElapsed() * 1e-9),
                    wall.nsecsElapsed() * 1e-9);
        std::fflush(stdout);
    }

    std::vector<Result> results;
    for (const Mode& mode : modes) {
        if (!wanted.isEmpty() && !wanted.contains(QLatin1String(mode.name)))
            continue;
        const std::string pattern = makePattern(mode.lineBreaks);
        const std::string pattern2 = pattern + pattern;  // any slice of one period is contiguous
        for (const double rate : {kPacedRate, 0.0}) {
            const double runSeconds = rate > 0 ? seconds : stressSeconds;
            if (runSeconds <= 0)
                continue;
            recHex->setChecked(mode.hex);
            autoClr->setChecked(mode.autoClr);
            recTime->setChecked(withTime);
            term.Button_ClrRecMemoClick();
            term.Button3Click();
            tcflush(master, TCIOFLUSH);
            runEventsFor(300);
            if (peakResets)
                resetPeak();

            Result r;
            r.mode = mode.name;
            r.speed = rate > 0 ? "19200 paced" : "full speed";
            int report[2];
            if (pipe(report) != 0) {
                std::perror("pipe");
                return 1;
            }
            const double cpu0 = cpuSeconds();
            QElapsedTimer wall;
            wall.start();
            const pid_t feeder = fork();
            if (feeder < 0) {
                std::perror("fork");
                return 1;
            }
            if (feeder == 0)
                feed(master, pattern2, pattern.size(), rate, runSeconds, report[1]);
            close(report[1]);

            // Let the window work; sample the resident size once a second, the CPU every tenth of the run.
            QEventLoop loop;
            QTimer sampler;
            sampler.setInterval(1000);
            QObject::connect(&sampler, &QTimer::timeout, [&] {
                r.rssSamples.push_back(statusKiB("VmRSS"));
            });
            sampler.start();
            QTimer slicer;
            slicer.setInterval(static_cast<int>(runSeconds * 1000 / Slices));
            double sliceCpu0 = cpu0;
            qint64 sliceWall0 = 0;
            QObject::connect(&slicer, &QTimer::timeout, [&] {
                const double cpu = cpuSeconds();
                const qint64 now = wall.nsecsElapsed();
                r.sliceCpu.push_back((cpu - sliceCpu0) / ((now - sliceWall0) * 1e-9));
                sliceCpu0 = cpu;
                sliceWall0 = now;
            });
            slicer.start();
            QTimer::singleShot(static_cast<int>(runSeconds * 1000), &loop, &QEventLoop::quit);
            loop.exec();
            sampler.stop();
            slicer.stop();
            // CPU and bytes taken over the same interval.
            r.seconds = wall.nsecsElapsed() * 1e-9;
            const double cpu = cpuSeconds() - cpu0;
            r.rxInRun = term.RxTotal;
            r.cpuPerSecond = cpu / r.seconds;

            int status = 0;
            waitpid(feeder, &status, 0);
            if (read(report[0], &r.sent, sizeof r.sent) != static_cast<ssize_t>(sizeof r.sent))
                r.sent = 0;
            close(report[0]);
            r.bytesPerSecond = static_cast<double>(r.rxInRun) / r.seconds;

            // Whatever is still queued in the pty is shown on the following polls.
            for (int i = 0; i < 400 && static_cast<std::uint64_t>(term.RxTotal) < r.sent; ++i)
                runEventsFor(50);
            runEventsFor(200);
            r.rx = term.RxTotal;
            if (!r.rssSamples.empty()) {
                r.rssFirstKiB = r.rssSamples.front();
                r.rssLastKiB = r.rssSamples.back();
                r.rssMinKiB = *std::min_element(r.rssSamples.begin(), r.rssSamples.end());
                r.rssMaxKiB = *std::max_element(r.rssSamples.begin(), r.rssSamples.end());
            }
            // The kernel updates the high-water mark lazily; a sample may lie above it.
            r.peakKiB = std::max(statusKiB("VmHWM"), r.rssMaxKiB);
            const QString text = app.form1().recText();  // lines as they came, not as cut into rows, no times
            r.memoChars = text.size();
            r.memoRows = app.form1().recRowCount();
            r.memoCheck = checkMemo(text, mode.hex, pattern, static_cast<std::uint64_t>(r.rx));

            // The target is for the paced stream; the full-speed figure is a stress figure.
            char target[48] = "";
            if (rate > 0)
                std::snprintf(target, sizeof target, " (target < %.2f, %s)", kTarget,
                              r.cpuPerSecond < kTarget ? "met" : "MISSED");
            std::printf("%-10s %-11s %5.1f s  %8.0f B/s taken  CPU %.4f s/s%s  RSS %ld..%ld KiB, peak %ld KiB"
                        "  RX %lld / sent %llu  memo %lld chars, %d rows: %s\n",
                        r.mode.c_str(), r.speed.c_str(), r.seconds, r.bytesPerSecond, r.cpuPerSecond, target,
                        r.rssMinKiB, r.rssMaxKiB,
                        r.peakKiB, static_cast<long long>(r.rx), static_cast<unsigned long long>(r.sent),
                        static_cast<long long>(r.memoChars), r.memoRows, r.memoCheck.c_str());
            std::printf("           CPU s/s by tenths of the run:");
            for (const double c : r.sliceCpu)
                std::printf(" %.4f", c);
            if (rate == 0 && r.rxInRun > 0)
                std::printf("   (%.3f CPU s per MB taken)", cpu / (static_cast<double>(r.rxInRun) * 1e-6));
            std::printf("\n");
            if (cli.isSet(QStringLiteral("samples"))) {
                std::printf("           RSS KiB each second:");
                for (long k : r.rssSamples)
                    std::printf(" %ld", k);
                std::printf("\n");
            }
            std::fflush(stdout);
            results.push_back(r);
        }
    }

    std::printf("\n| mode | stream | B/s taken | CPU s per s | first / last tenth | RSS first / last / max KiB | peak KiB "
                "| RxTotal / sent | Memo_Rec |\n");
    std::printf("|---|---|---:|---:|---|---|---:|---|---|\n");
    for (const Result& r : results) {
        std::printf("| %s | %s | %.0f | %.4f | %.4f / %.4f | %ld / %ld / %ld | %ld | %lld / %llu | %s |\n",
                    r.mode.c_str(), r.speed.c_str(), r.bytesPerSecond, r.cpuPerSecond,
                    r.sliceCpu.empty() ? 0.0 : r.sliceCpu.front(), r.sliceCpu.empty() ? 0.0 : r.sliceCpu.back(),
                    r.rssFirstKiB, r.rssLastKiB, r.rssMaxKiB, r.peakKiB, static_cast<long long>(r.rx),
                    static_cast<unsigned long long>(r.sent), r.memoCheck.c_str());
    }
    if (!peakResets)
        std::printf("(peak resident size could not be reset between runs: it is the process's peak so far)\n");
    if (!dialogs.shown.empty()) {
        std::printf("messages shown during the runs:\n");
        for (const QString& m : dialogs.shown)
            std::printf("  %s\n", qPrintable(m));
    }

    app.link().ClosePort();
    close(master);
    return 0;
}
