// SPDX-License-Identifier: GPL-3.0-or-later
// The link monitor's samples, counted from a fake port on a fake clock.
#include "terminal/link_monitor.h"

#include "terminal_bench.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace rt;
using namespace rt::test;

namespace {

// A station whose monitor runs: every second is twenty receive polls 50 ms apart, then a sample.
struct Monitored : Station {
    LinkMonitor monitor{link, term, clock};

    explicit Monitored(bool english = false) : Station(english)
    {
        term.setPortFollower(&monitor);
        clock.at = QDateTime(QDate(2026, 12, 17), QTime(17, 45, 0, 10));
        monitor.start();
    }
    ~Monitored() { term.setPortFollower(nullptr); }

    // `onPoll(i)` runs before poll i (0 to 19) of the second.
    void second(const std::function<void(int)>& onPoll = {})
    {
        for (int i = 0; i < 20; ++i) {
            if (onPoll)
                onPoll(i);
            term.Timer_RecDataTimer();
            clock.advance(50);
        }
        monitor.sample();
    }
    const MonitorSample& last() const { return monitor.samples().back(); }
};

} // namespace

TEST(LinkMonitor, CountsBytesAndLineErrorsOfEachSecond)
{
    // What happens during one second, and what its sample says.
    struct Case {
        const char* what;
        int rxBytes;               // arrive at the first poll
        int sends;                 // terminal sends of "hello" (5 bytes each)
        std::uint32_t flags;       // flagged on each of `flaggedPolls` polls
        int flaggedPolls;
        LineErrorCounts counted;   // told by a driver that counts, at one poll
        std::int64_t rx, tx;
        LineErrorCounts errors;
    };
    const Case cases[] = {
        {"quiet", 0, 0, 0, 0, {}, 0, 0, {}},
        {"bytes both ways", 1920, 3, 0, 0, {}, 1920, 15, {}},
        {"parity flagged on three polls", 40, 0, CE_RXPARITY, 3, {}, 40, 0, {3, 0, 0, 0}},
        {"framing and break on one poll", 0, 0, CE_FRAME | CE_BREAK, 1, {}, 0, 0, {0, 1, 0, 1}},
        {"overrun and buffer overflow count as overrun", 0, 0, CE_OVERRUN | CE_RXOVER, 2, {}, 0, 0, {0, 0, 2, 0}},
        {"the driver's counts beat the flags", 0, 0, CE_RXPARITY | CE_FRAME, 1, {7, 2, 0, 0}, 0, 0, {7, 2, 0, 0}},
        {"counts without a flag still count", 0, 0, 0, 0, {0, 0, 4, 0}, 0, 0, {0, 0, 4, 0}},
    };
    for (const Case& c : cases) {
        Monitored m;
        m.view.trtt = QStringLiteral("hello");
        m.second();  // a sample of nothing, so that the one below is the case's own
        m.second([&](int poll) {
            if (poll == 0) {
                m.arrive(std::string(static_cast<std::size_t>(c.rxBytes), 'x'));
                for (int i = 0; i < c.sends; ++i)
                    m.term.SendTrttData();
                m.dev->pendingCounts = c.counted;
            }
            if (poll < c.flaggedPolls)
                m.dev->pendingErrors = c.flags;
        });
        ASSERT_EQ(m.monitor.samples().size(), 2u) << c.what;
        const MonitorSample& s = m.last();
        EXPECT_TRUE(s.open) << c.what;
        EXPECT_EQ(s.rxBytes, c.rx) << c.what;
        EXPECT_EQ(s.txBytes, c.tx) << c.what;
        EXPECT_EQ(s.errors.parity, c.errors.parity) << c.what;
        EXPECT_EQ(s.errors.framing, c.errors.framing) << c.what;
        EXPECT_EQ(s.errors.overrun, c.errors.overrun) << c.what;
        EXPECT_EQ(s.errors.brk, c.errors.brk) << c.what;
        EXPECT_FALSE(s.testOn) << c.what;
        EXPECT_EQ(s.at, QDateTime(QDate(2026, 12, 17), QTime(17, 45, 2))) << c.what;
    }
}

TEST(LinkMonitor, CountsWhatTheDisplayAndTheCounterResetDoNotShow)
{
    Monitored m;
    m.term.Button1Click();  // the display stops: RX no longer counts
    m.second([&](int poll) {
        if (poll == 0)
            m.arrive(std::string(300, 'y'));
        if (poll == 10)
            m.term.Button3Click();  // the user resets the counters
    });
    EXPECT_EQ(m.term.RxTotal, 0);
    EXPECT_EQ(m.last().rxBytes, 300);
}

TEST(LinkMonitor, KeepsTenMinutesAndTheMarkersWithinThem)
{
    Monitored m;
    m.monitor.portEvent(PortEvent::Settings, QStringLiteral("COM1 (ttyUSB0)"), QStringLiteral("9600-N-1"));
    for (int i = 0; i < 700; ++i) {
        m.clock.advance(1000);
        m.monitor.sample();
        if (i == 200)
            m.link.AdoptLineSettings(2, 2);  // 4800, even
    }
    const auto& samples = m.monitor.samples();
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(LinkMonitor::HistorySeconds));
    EXPECT_EQ(samples.front().at.secsTo(samples.back().at), LinkMonitor::HistorySeconds - 1);
    EXPECT_EQ(samples.back().at, QDateTime(QDate(2026, 12, 17), QTime(17, 56, 40)));
    // The first marker fell out with its seconds; the one of second 201 is kept, as the user knows the port.
    ASSERT_EQ(m.monitor.markers().size(), 1u);
    EXPECT_EQ(m.monitor.markers().front().event, PortEvent::Settings);
    EXPECT_EQ(m.monitor.markers().front().text, QStringLiteral("COM1 4800-E-1"));
}

TEST(LinkMonitor, LossLeavesAGapAndAnotherPortAMarker)
{
    Monitored m;
    m.opener.add(QStringLiteral("COM2"));
    const auto rx100 = [&](int poll) {
        if (poll == 0)
            m.arrive(std::string(100, 'z'));
    };
    m.second(rx100);
    m.second([&](int poll) {
        if (poll == 5)
            m.dev->isGone = true;  // unplugged
    });
    m.dialogs.shown.clear();
    m.second();  // no port
    // Another port at other settings.
    m.linkView.port = 1;
    m.linkView.baud = 1;
    m.linkView.parity = 0;
    m.link.OpenChosenPort();
    ASSERT_TRUE(m.link.isOpen());
    m.dev = m.opener.devices[QStringLiteral("COM2")];
    m.second(rx100);  // the port is new since the sample before: still a gap
    m.second(rx100);

    std::vector<bool> open;
    for (const MonitorSample& s : m.monitor.samples())
        open.push_back(s.open);
    EXPECT_EQ(open, (std::vector<bool>{true, false, false, false, true}));
    EXPECT_EQ(m.monitor.samples().front().rxBytes, 100);
    EXPECT_EQ(m.last().rxBytes, 100);

    std::vector<std::pair<PortEvent, QString>> marks;
    for (const MonitorMarker& k : m.monitor.markers())
        marks.emplace_back(k.event, k.text);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].first, PortEvent::Lost);
    EXPECT_EQ(marks[1], std::pair(PortEvent::Opened, QStringLiteral("COM2 9600-N-1")));
    EXPECT_EQ(m.monitor.markers()[1].at.time(), QTime(17, 45, 3, 10));
}

TEST(LinkMonitor, ClosedWindowTimeIsAGap)
{
    Monitored m;
    m.second();
    m.monitor.stop();
    m.monitor.portEvent(PortEvent::Settings, QStringLiteral("COM1"), QStringLiteral("9600-N-1"));
    m.clock.advance(30'000);
    m.monitor.start();
    m.second();
    m.second();
    ASSERT_EQ(m.monitor.samples().size(), 3u);
    EXPECT_TRUE(m.monitor.markers().empty());
    // The first second after a start has its own counts: start() took the counters afresh.
    EXPECT_TRUE(m.monitor.samples()[1].open);
    EXPECT_EQ(m.monitor.samples()[0].at.secsTo(m.monitor.samples()[1].at), 31);
}

// The recording station's exchanges, one every two seconds (period 2000 ms: a send on every 134th
// tick of 10 ms), their echoes put on the line by the test with a delay, as an answering station would.
struct Exchange {
    const char* echo;  // what comes back; "" nothing
    int afterMs;       // after the send
};

class MonitoredTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m.view.trtt = QStringLiteral("PING");
        m.view.record = true;
        m.term.PanelTrttTestClick();
        ASSERT_TRUE(m.trttTimerOn());
    }
    // Runs `ms` of 10 ms ticks: sends on their ticks, receive polls every fifth, a sample on each
    // whole second, echoes as scripted.
    void run(int ms, const std::vector<Exchange>& script)
    {
        for (int t = 0; t < ms; t += 10) {
            const std::size_t before = m.dev->tx.size();
            m.term.Timer_TrttDataTimer();
            if (m.dev->tx.size() != before) {
                const Exchange& e = script.at(std::min(sends_++, script.size() - 1));
                echoDue_ = elapsed_ + e.afterMs;
                echo_ = e.echo;
            }
            if (!echo_.empty() && elapsed_ >= echoDue_) {
                m.arrive(echo_);
                echo_.clear();
            }
            if (t % 50 == 0)
                m.term.Timer_RecDataTimer();
            m.clock.advance(10);
            elapsed_ += 10;
            if (m.clock.at.time().msec() == 10)  // the monitor's timer fires just past the second
                m.monitor.sample();
        }
    }

    Monitored m;
    std::size_t sends_ = 0;
    int elapsed_ = 0, echoDue_ = 0;
    std::string echo_;
};

TEST_F(MonitoredTest, ErrorRateTestGivesEachExchangeItsResultAndRoundTrip)
{
    run(11'000, {{"PING", 320}, {"PONG", 180}, {"", 0}, {"PING", 250}, {"PING", 400}});
    // Sends at 1.33 s, then once the echo has come and the line has been quiet for 550 ms (2.26 s, 3.06 s),
    // or after the period where none came (4.40 s), ...; each judges the echo of the one before in the
    // second it falls in. Round trips are as the receive poll (every 50 ms) sees the echo.
    struct Row {
        int second;
        std::optional<double> exchange, running;
        std::optional<std::int64_t> roundTrip;
        int sent, echoed, errors;
    };
    const Row rows[] = {
        {1, {}, {}, {}, 0, 0, 0},
        {2, {}, {}, {}, 0, 0, 0},
        {3, 100.0, 100.0, 320, 1, 1, 0},
        {4, 0.0, 50.0, 190, 2, 1, 1},       // a wrong echo
        {5, 0.0, 100.0 / 3, {}, 3, 1, 1},   // no echo: no round trip
        {6, 100.0, 50.0, 250, 4, 2, 1},
        {7, 100.0, 60.0, 440, 5, 3, 1},
        {8, 100.0, 400.0 / 6, 440, 6, 4, 1},
        {11, 100.0, 700.0 / 9, 440, 9, 7, 1},
    };
    const auto& samples = m.monitor.samples();
    ASSERT_GE(samples.size(), std::size(rows));
    for (const Row& r : rows) {
        const MonitorSample& s = samples.at(static_cast<std::size_t>(r.second - 1));
        EXPECT_EQ(s.at.time(), QTime(17, 45, r.second)) << r.second;
        EXPECT_TRUE(s.testOn) << r.second;
        EXPECT_EQ(s.exchangeRate, r.exchange) << r.second;
        ASSERT_EQ(s.runningRate.has_value(), r.running.has_value()) << r.second;
        if (r.running) {
            EXPECT_NEAR(*s.runningRate, *r.running, 1e-9) << r.second;
        }
        EXPECT_EQ(s.roundTripMs, r.roundTrip) << r.second;
        EXPECT_EQ(s.testSent, r.sent) << r.second;
        EXPECT_EQ(s.testEchoed, r.echoed) << r.second;
        EXPECT_EQ(s.testErrors, r.errors) << r.second;
    }
    // What the panel shows agrees with the monitor.
    EXPECT_EQ(m.view.edits[1], QString::number(samples.back().testSent));
}

TEST_F(MonitoredTest, ANewRunCountsAfresh)
{
    run(6'000, {{"PXNG", 100}});  // a run of wrong echoes
    ASSERT_EQ(m.last().runningRate, 0.0);
    const std::size_t before = m.monitor.samples().size();
    m.term.PanelTrttTestClick();  // stop
    m.term.PanelTrttTestClick();  // start again
    sends_ = 0;
    run(6'000, {{"PING", 100}});  // and one of exact echoes: nothing of the first shows in it
    int judged = 0;
    for (std::size_t i = before; i < m.monitor.samples().size(); ++i) {
        const MonitorSample& s = m.monitor.samples()[i];
        EXPECT_TRUE(!s.exchangeRate || *s.exchangeRate == 100.0) << i;
        EXPECT_TRUE(!s.runningRate || *s.runningRate == 100.0) << i;
        EXPECT_EQ(s.testErrors, 0) << i;
        judged = s.testSent;
    }
    EXPECT_GE(judged, 3);
    EXPECT_EQ(judged, m.term.TestSendCnt - 1);
}

TEST(LinkMonitorCsv, WritesOneRowASecondWithEmptyCellsWhereNothingApplies)
{
    const ScopedTimeZone zone("CST-8");
    Monitored m;
    m.view.trtt = QStringLiteral("PING");
    m.view.record = true;
    m.second([&](int poll) {
        if (poll == 0)
            m.arrive(std::string(1920, 'a'));
        if (poll == 3)
            m.dev->pendingErrors = CE_RXPARITY;
    });
    m.term.PanelTrttTestClick();
    m.term.TrttTicks = 1000;       // the period is up: a send on the next tick
    m.term.Timer_TrttDataTimer();  // the first send of the run is only a send
    m.second([&](int poll) {
        if (poll == 4)
            m.arrive("PING");  // read by this poll, 200 ms after the send
        if (poll == 12) {
            m.term.TrttTicks = 1000;
            m.term.Timer_TrttDataTimer();  // the next send judges the echo
        }
    });
    m.link.ClosePort();
    m.second();

    EXPECT_EQ(m.monitor.csv(),
              QStringLiteral("time,rx_bps,tx_bps,parity,framing,overrun,break,test_sent,test_echoed,test_errors,"
                             "success_rate,round_trip_ms\n"
                             "2026-12-17T17:45:01+08:00,1920,0,1,0,0,0,,,,,\n"
                             "2026-12-17T17:45:02+08:00,4,8,0,0,0,0,1,1,0,100,200\n"
                             "2026-12-17T17:45:03+08:00,,,,,,,1,1,0,,\n"));
}
