// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/link_monitor.h"

#include "serial/link.h"
#include "terminal/terminal.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace rt {

namespace {

// The sample's second: the timer fires just after a whole second, or a little before it.
QDateTime wholeSecond(const QDateTime& t)
{
    const QDateTime down = t.addMSecs(-t.time().msec());
    return t.time().msec() >= 500 ? down.addSecs(1) : down;
}

// ISO 8601 with the offset from UTC, as a spreadsheet reads it: 2026-12-17T17:45:03+01:00.
QString isoTime(const QDateTime& t)
{
    const int offset = t.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
           + QStringLiteral("%1%2:%3")
                 .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                 .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                 .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString number(double v) { return QString::number(v, 'g', 6); }

std::int64_t since(std::uint64_t now, std::uint64_t before)
{
    return now >= before ? static_cast<std::int64_t>(now - before) : 0;
}

} // namespace

LinkMonitor::LinkMonitor(const SerialLink& link, const Terminal& terminal, const Clock& clock)
    : link_(link), terminal_(terminal), clock_(clock)
{
}

LinkMonitor::Counters LinkMonitor::read() const
{
    Counters c;
    c.open = link_.isOpen();
    c.port = link_.openCount();
    c.rx = terminal_.RxSeen;
    c.tx = terminal_.TxSeen;
    c.errors = link_.LineErrorTotals;
    c.testRun = terminal_.TestRuns;
    // The first send of a run judges nothing; each one after judges the echo of the one before.
    c.judged = terminal_.TestSendCnt > 0 ? terminal_.TestSendCnt - 1 : 0;
    c.ok = terminal_.TestOkCnt;
    c.echoes = terminal_.TestEchoes;
    return c;
}

void LinkMonitor::start()
{
    last_ = read();
    lastAt_ = wholeSecond(clock_.now());
    started_ = true;
}

void LinkMonitor::stop() { started_ = false; }

void LinkMonitor::sample()
{
    if (!started_) {
        start();
        return;
    }
    const QDateTime at = wholeSecond(clock_.now());
    if (at <= lastAt_)
        return;  // early within the same second: counted with the next
    const Counters now = read();
    MonitorSample s;
    s.at = at;
    // A second late at most: a longer wait (a modal loop elsewhere) is not one second's worth.
    s.open = now.open && last_.open && now.port == last_.port && lastAt_.secsTo(at) <= 2;
    if (s.open) {
        s.rxBytes = std::max<std::int64_t>(0, now.rx - last_.rx);
        s.txBytes = std::max<std::int64_t>(0, now.tx - last_.tx);
        s.errors.parity = static_cast<std::uint64_t>(since(now.errors.parity, last_.errors.parity));
        s.errors.framing = static_cast<std::uint64_t>(since(now.errors.framing, last_.errors.framing));
        s.errors.overrun = static_cast<std::uint64_t>(since(now.errors.overrun, last_.errors.overrun));
        s.errors.brk = static_cast<std::uint64_t>(since(now.errors.brk, last_.errors.brk));
    }
    s.testOn = terminal_.TrttTestOn != 0;
    if (s.testOn) {
        s.testSent = now.judged;
        s.testEchoed = now.ok;
        s.testErrors = terminal_.TestErrCnt;
        // A run started since the sample before counts from zero.
        const bool sameRun = now.testRun == last_.testRun;
        const int judged = now.judged - (sameRun ? last_.judged : 0);
        const int ok = now.ok - (sameRun ? last_.ok : 0);
        if (judged > 0)
            s.exchangeRate = 100.0 * ok / judged;
        if (now.judged > 0)
            s.runningRate = 100.0 * now.ok / now.judged;
        if (now.echoes != (sameRun ? last_.echoes : 0) && terminal_.TestRoundTripMs >= 0)
            s.roundTripMs = terminal_.TestRoundTripMs;
    }
    last_ = now;
    lastAt_ = at;
    samples_.push_back(s);
    ++taken_;
    trim();
}

void LinkMonitor::trim()
{
    while (samples_.size() > static_cast<std::size_t>(HistorySeconds))
        samples_.pop_front();
    const QDateTime oldest = samples_.empty() ? lastAt_ : samples_.front().at;
    while (!markers_.empty() && markers_.front().at < oldest)
        markers_.pop_front();
}

void LinkMonitor::portEvent(PortEvent event, const QString& port, const QString& line)
{
    if (!started_)
        return;
    // The port as the user knows it, without the device behind it: "COM2 9600-N-1".
    const QString name = port.section(QLatin1Char(' '), 0, 0);
    markers_.push_back({clock_.now(), event, line.isEmpty() ? name : name + QLatin1Char(' ') + line});
    // Bounded like the samples even if a port comes and goes many times a second.
    while (markers_.size() > static_cast<std::size_t>(HistorySeconds))
        markers_.pop_front();
}

QString LinkMonitor::CsvHeader()
{
    return QStringLiteral("time,rx_bps,tx_bps,parity,framing,overrun,break,test_sent,test_echoed,test_errors,"
                          "success_rate,round_trip_ms");
}

QString LinkMonitor::CsvRow(const MonitorSample& s)
{
    QStringList cells{isoTime(s.at)};
    if (s.open) {
        cells << QString::number(s.rxBytes) << QString::number(s.txBytes) << QString::number(s.errors.parity)
              << QString::number(s.errors.framing) << QString::number(s.errors.overrun)
              << QString::number(s.errors.brk);
    } else {
        cells << QString() << QString() << QString() << QString() << QString() << QString();
    }
    if (s.testOn)
        cells << QString::number(s.testSent) << QString::number(s.testEchoed) << QString::number(s.testErrors);
    else
        cells << QString() << QString() << QString();
    cells << (s.exchangeRate ? number(*s.exchangeRate) : QString())
          << (s.roundTripMs ? QString::number(*s.roundTripMs) : QString());
    return cells.join(QLatin1Char(','));
}

QString LinkMonitor::csv() const
{
    QString out = CsvHeader() + QLatin1Char('\n');
    for (const MonitorSample& s : samples_)
        out += CsvRow(s) + QLatin1Char('\n');
    return out;
}

} // namespace rt
