// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/clock.h"
#include "serial/link_view.h"
#include "serial/serial_port.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <deque>
#include <optional>

namespace rt {

class SerialLink;
class Terminal;

// What the link did during one second.
struct MonitorSample {
    QDateTime at;  // the whole second the sample was taken at, local time
    // A port was open now and at the sample before, the same one: the counts below apply. Otherwise
    // the sample is a gap (a port closed, lost, replaced, or the monitor was not running).
    bool open = false;
    std::int64_t rxBytes = 0;  // received since the sample before
    std::int64_t txBytes = 0;  // handed to the port since the sample before
    LineErrorCounts errors;    // line errors since the sample before
    // The error-rate test: it runs, and its counts so far, as its panel shows them.
    bool testOn = false;
    std::int32_t testSent = 0;    // exchanges judged
    std::int32_t testEchoed = 0;  // echoes equal to what was sent
    std::int32_t testErrors = 0;  // echoes not empty and different
    // Percentage of the exchanges judged during the second that came back exact (one exchange every
    // two seconds at the test's period: 100 or 0); none when none was judged.
    std::optional<double> exchangeRate;
    // Percentage exact of the run so far; none before its first judged exchange.
    std::optional<double> runningRate;
    // From a send to the last byte of its echo, for an echo judged during the second.
    std::optional<std::int64_t> roundTripMs;
};

// A port event, as the monitor marks it.
struct MonitorMarker {
    QDateTime at;
    PortEvent event;
    QString text;  // "COM2 9600-N-1"
};

// The link monitor's sampling: once a second (the window's timer calls sample()), what the terminal
// and the link have counted since the sample before. It only reads counters that the receive poll and
// the output queue keep anyway, so it costs the receive path nothing. Keeps the last ten minutes.
class LinkMonitor : public PortWatcher {
public:
    static constexpr int HistorySeconds = 600;

    LinkMonitor(const SerialLink& link, const Terminal& terminal, const Clock& clock = SystemClock());

    // Counting starts afresh: the next sample has counts only if it comes a second later. While the
    // window is closed nothing samples; the time between is a gap.
    void start();
    // Nothing is counted, and port events are not marked, until the next start.
    void stop();
    // Counts since the sample before (or since start()) as the sample of this second.
    void sample();
    bool started() const { return started_; }

    const std::deque<MonitorSample>& samples() const { return samples_; }
    // Port events within the history, oldest first.
    const std::deque<MonitorMarker>& markers() const { return markers_; }
    // Samples taken since the monitor was made: tells a view that something new came.
    std::uint64_t taken() const { return taken_; }

    // The history as CSV: a header line, then a line per sample; cells that do not apply are empty.
    QString csv() const;
    static QString CsvHeader();
    static QString CsvRow(const MonitorSample& s);

    void portEvent(PortEvent event, const QString& port, const QString& line) override;

private:
    struct Counters {
        bool open = false;
        std::uint32_t port = 0;  // the link's openCount()
        std::int64_t rx = 0, tx = 0;
        LineErrorCounts errors;
        std::int32_t testRun = 0, judged = 0, ok = 0, echoes = 0;
    };
    Counters read() const;
    void trim();

    const SerialLink& link_;
    const Terminal& terminal_;
    const Clock& clock_;
    bool started_ = false;
    Counters last_;
    QDateTime lastAt_;
    std::deque<MonitorSample> samples_;
    std::deque<MonitorMarker> markers_;
    std::uint64_t taken_ = 0;
};

} // namespace rt
