// SPDX-License-Identifier: GPL-3.0-or-later
// The programming engine, tick by tick against the in-process simulated radio.
#include "core/language.h"
#include "core/timers.h"
#include "radio/engine.h"
#include "radio/fields.h"
#include "serial/link.h"
#include "sim/sim_port.h"
#include "sim/simulated_radio.h"
#include "support/fake_link_view.h"
#include "support/fake_timers.h"
#include "support/qstring_print.h"
#include "support/recording_dialogs.h"
#include "fake_views.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace rt;
using namespace rt::test;
using rt::sim::Fault;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The frame sent at every search candidate, and also the read's first query, so a successful read
// adds one more match. probes() and writesAfterLastProbe() recognise it only by exact byte
// equality; any other frame counts as an ordinary write.
const Bytes kModelQuery{0x55, 0xAA, 0x03, 0x27, 0x00, 0x00, 0x2A};

// A line setting as the host sees it: rate in bit/s and parity index (0 none, 1 odd, 2 even, as
// the tests use them). Data and stop bits are left out, so settings that differ only there compare
// equal.
struct Candidate {
    std::uint32_t baud;
    std::uint8_t parity;
    // Defaulted equality lets whole vectors of candidates be compared with EXPECT_EQ, so a wrong
    // search order shows as one mismatch with both lists printed.
    bool operator==(const Candidate&) const = default;
};

// Prints a candidate as rate, dash, parity letter taken from "NOE", e.g. {4800, 1} prints 4800-O.
// gtest uses it in failure output and SCOPED_TRACE, so the parity index is expected to be 0 to 2.
std::ostream& operator<<(std::ostream& os, const Candidate& c)
{
    return os << c.baud << "-" << "NOE"[c.parity];
}

// Each test gets a fresh rig. The engine, link, line, radio, view, dialogs, timers, opener, fields
// and lang used below all come from EngineRig, and tick() advances it by one 10 ms period, as the
// 72 × 10'000'000 ns gaps between probes bear out.
class EngineTest : public ::testing::Test, public EngineRig {
public:
    EngineTest()
    {
        // English is the default. Its failures show a plain message with no box, no caption and
        // only Ok, while Chinese ones use a box, so tests of Chinese texts or Retry answers set
        // IsEnglish to 0 themselves.
        lang.IsEnglish = 1;
        // The controls as a successful read of the default radio leaves them.
        view.editId = "123456";
        // chnn is the list index, one below the radio's channel: channel 5 reads back as 4, and
        // index 7 writes channel 8. So 2 stands for the default radio's channel 3 that later tests
        // expect to find after a write.
        view.chnn = 2;
        view.airBaud = 1;
        view.radioSerBaud = 1;
        view.radioParity = 0;
    }

    // Ticks until the engine stops; returns how many periods it ran.
    int runToEnd(int limit = 5000)
    {
        // Counts ticks while the engine is on, so the return value is the sequence's length in
        // periods, which the search tests compare to exact sums of allowances. At the limit it
        // still returns and only records a failure, so the later expectations run and report too.
        int n = 0;
        while (engineOn() && n < limit) {
            tick();
            ++n;
        }
        EXPECT_LT(n, limit) << "the engine never stopped";
        return n;
    }
    // Checks the condition before each tick, so it returns 0 if the condition already holds. Tests
    // use it to halt exactly at a step or phase boundary and then inject a fault that hits the
    // very next frame or reply.
    template <class Pred>
    int runUntil(Pred pred, int limit = 5000)
    {
        int n = 0;
        while (!pred() && n < limit) {
            tick();
            ++n;
        }
        EXPECT_LT(n, limit) << "condition never met";
        return n;
    }

    // Every probe sent, in order, with the time it went out and the port settings it went out at.
    // These two are what the search tests check.
    std::vector<sim::SimLine::HostWrite> probes() const
    {
        std::vector<sim::SimLine::HostWrite> out;
        for (const auto& w : line->hostWrites())
            if (w.bytes == kModelQuery)
                out.push_back(w);
        return out;
    }
    // Keeps only rate and parity of the port settings, so stop bits set by a test never disturb
    // candidate comparisons.
    static Candidate candidateOf(const LineSettings& s) { return {s.BaudRate, s.Parity}; }
    // Clearing at each probe leaves only the frames sent after the last one. For a write without
    // verification that is exactly the write phase. With verification, the read-back's probe would
    // clear them, which is why the write-frames test turns verification off.
    std::vector<Bytes> writesAfterLastProbe() const
    {
        std::vector<Bytes> out;
        for (const auto& w : line->hostWrites()) {
            if (w.bytes == kModelQuery)
                out.clear();
            else
                out.push_back(w.bytes);
        }
        return out;
    }
    // Returns an empty string when nothing was shown, so a test that expects a message fails on
    // the comparison instead of reading from an empty list.
    QString lastText() const { return dialogs.shown.empty() ? QString() : dialogs.last().text; }
    // What every ended sequence must leave behind: the engine's send and reply timers off, the
    // terminal's receive timer running again, TrttData on exactly when view.autoTrtt is set, and
    // no progress window.
    void expectTerminalRestored()
    {
        EXPECT_FALSE(timers.timerOn(TimerId::SdCmd));
        EXPECT_FALSE(timers.timerOn(TimerId::RecCmd));
        EXPECT_TRUE(timers.timerOn(TimerId::RecData));
        EXPECT_EQ(timers.timerOn(TimerId::TrttData), view.autoTrtt);
        EXPECT_FALSE(view.progressVisible);
    }
};

} // namespace

TEST_F(EngineTest, NoRadioTriesSixteenCandidatesInOrderThenGivesUp)
{
    // The port still opens (COM1 is the single attempt), but nothing answers, so every candidate
    // runs out its full allowance.
    line->attach(nullptr);
    view.autoTrtt = true;
    engine.Speed_RClick();
    // The click itself opens the port, before the first tick.
    EXPECT_EQ(opener.attempts, std::vector<QString>{"COM1"});
    const int periods = runToEnd();

    // The designed sixteen, then the rates stepping never reaches.
    const std::vector<Candidate> expected{
        {9600, 0}, {9600, 1}, {9600, 2}, {4800, 0}, {4800, 1}, {4800, 2}, {2400, 0}, {2400, 1},
        {2400, 2}, {1200, 0}, {1200, 1}, {1200, 2}, {19200, 0}, {19200, 1}, {19200, 2}, {9600, 0},
        {600, 0}, {600, 1}, {600, 2}, {300, 0}, {300, 1}, {300, 2}};
    // Rebuilds the order tried from the settings each probe went out at.
    std::vector<Candidate> tried;
    for (const auto& p : probes())
        tried.push_back(candidateOf(p.settings));
    EXPECT_EQ(tried, expected);

    // Each try waits until ProgTicks passes ReplyWait + 65, with ReplyWait as the stepping left it
    // (6 at start, BaudIdx + 6 after each step of the rate).
    const int replyWait[] = {6, 6, 6, 8, 8, 8, 9, 9, 9, 10, 10, 10, 6, 6, 6, 7, 11, 11, 11, 12, 12, 12};
    // Each candidate costs its ReplyWait plus 66 periods, ending on the tick after ProgTicks
    // passes ReplyWait + 65. Worked: the waits sum to 193 and 22 × 66 = 1452, giving 1645 periods,
    // about 16.5 s of simulated time.
    int want = 0;
    for (int r : replyWait)
        want += r + 66;
    EXPECT_EQ(periods, want);

    // Only one phase, because without an answer the search never hands over to a read.
    ASSERT_EQ(view.phases.size(), 1u);
    EXPECT_EQ(view.phases[0].caption, "Connect");
    EXPECT_EQ(view.phases[0].label, "Connecting.Please wait...");
    // The bar's maximum is the 22 candidates, and it steps once per failed try from 0 to 22, so 23
    // positions are recorded.
    EXPECT_EQ(view.phases[0].max, 22);
    EXPECT_EQ(view.progressPort, "COM1");
    std::vector<int> positions;
    for (int i = 0; i <= 22; ++i)
        positions.push_back(i);
    EXPECT_EQ(view.phases[0].positions, positions);

    // An English failure is a plain message, not a box, and offers no Retry.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_FALSE(dialogs.last().box);
    EXPECT_EQ(dialogs.last().text, "Connect error!");
    expectTerminalRestored();
    // Where the designed search ends: the extra rates leave no trace on the port.
    EXPECT_EQ(link.BaudIdx, 1);
    EXPECT_EQ(link.ParityIdx, 0);
    EXPECT_EQ(link.ReplyWait, 7);
    EXPECT_EQ(candidateOf(line->hostSettings()), (Candidate{9600, 0}));
    EXPECT_EQ(engine.Connecting, 0);
}

TEST_F(EngineTest, FindsTheRadioAtItsRateAndParityAndReadsIt)
{
    struct Case {
        std::uint8_t baudIdx, parityIdx;
        int failedTries;  // every candidate before the radio's costs one, silent or answered wrongly
    };
    // failedTries is the radio's place in the designed order. For example, 2400 E (index 3, parity
    // 2) comes after three 9600 and three 4800 candidates plus 2400 N and 2400 O, which makes 8. A
    // radio at 600 or 300 first costs all sixteen designed candidates.
    const Case cases[] = {
        {1, 0, 0},   // found at once
        {1, 2, 2},   // 9600 N silent; 9600 O answered with parity errors: discarded, then timed out
        {2, 1, 4},   // 9600 N O E, 4800 N
        {3, 2, 8},   // 9600 x3, 4800 x3, 2400 N, 2400 O
        {0, 0, 12},  // everything from 9600 to 1200
        {5, 1, 17},  // the designed sixteen, 600 N
        {6, 2, 21},  // the designed sixteen, 600 N O E, 300 N O
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((testing::Message() << "radio at " << Candidate{sim::RadioRates[c.baudIdx], c.parityIdx}));
        // Each case has its own radio, with values that differ from the defaults, so the read is
        // seen to fill the window.
        sim::SimulatedRadio r;
        r.config().channel = 5;
        r.config().airRate = 3;
        r.config().id = {0x65, 0x43, 0x21};
        r.config().baudIdx = c.baudIdx;
        r.config().parityIdx = c.parityIdx;
        // The port is closed after attaching, so each case searches from a freshly opened port
        // rather than from where the last case left it.
        line->attach(&r);
        link.ClosePort();
        view.phases.clear();
        dialogs.shown.clear();
        // Cleared so the 654321 expected below can only have come from this read.
        view.editId.clear();

        engine.Speed_RClick();
        runToEnd();

        ASSERT_EQ(view.phases.size(), 2u);
        EXPECT_EQ(view.phases[0].max, 22);
        // The connect bar stops at the number of failed tries; the candidate that answers does not
        // move it.
        EXPECT_EQ(view.phases[0].positions.back(), c.failedTries);
        EXPECT_EQ(view.phases[1].caption, "Read");
        EXPECT_EQ(view.phases[1].label, "Reading.Please wait...");
        // The read has four steps, and its bar shows 0 to 3 before the phase ends.
        EXPECT_EQ(view.phases[1].max, 4);
        EXPECT_EQ(view.phases[1].positions, (std::vector<int>{0, 1, 2, 3}));

        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(lastText(), "Read correct!");
        // The link stays at the setting the radio was found at, and the window's serial lists show
        // the same pair.
        EXPECT_EQ(link.BaudIdx, c.baudIdx);
        EXPECT_EQ(link.ParityIdx, c.parityIdx);
        EXPECT_EQ(view.panel0, "ZEP3");
        EXPECT_EQ(view.editModelVer, "ZEP3");
        EXPECT_EQ(view.editId, "654321");
        // Channel 5 shows as list index 4.
        EXPECT_EQ(view.chnn, 4);
        EXPECT_EQ(view.airBaud, 3);
        EXPECT_EQ(view.radioSerBaud, c.baudIdx);
        EXPECT_EQ(view.radioParity, c.parityIdx);
        expectTerminalRestored();
        // Back to the fixture's radio before r is destroyed at the end of the iteration, so the
        // line never refers to a dead radio.
        line->attach(&radio);
    }
}

// Where the radio behind an adapter answered last, as the program keeps it between runs.
class MapMemory : public FoundAtMemory {
public:
    // Maps an adapter name to the rate and parity the radio last answered at. Tests read and
    // change it directly.
    std::map<QString, SerialChoice> at;
    // An unknown adapter gives nullopt, which leaves the search in its designed order.
    std::optional<SerialChoice> recall(const QString& adapter) const override
    {
        const auto it = at.find(adapter);
        return it == at.end() ? std::nullopt : std::optional<SerialChoice>(it->second);
    }
    // Overwrites any earlier entry, so each adapter holds one setting.
    void remember(const QString& adapter, SerialChoice where) override { at[adapter] = where; }
};

TEST_F(EngineTest, WhereTheRadioAnsweredLastIsTriedFirstThenTheDesignedOrderWithoutIt)
{
    // Lives for the whole test, because the engine is handed only its address.
    MapMemory memory;
    engine.setFoundAtMemory(&memory);
    sim::SimulatedRadio r;
    // 1200 E is the twelfth candidate.
    r.config().baudIdx = 4;  // 1200 E: the twelfth candidate
    r.config().parityIdx = 2;
    line->attach(&r);
    // Closes the port first so each read searches from a freshly opened port. Returns only the
    // probes this read sent, together with the read's length in periods.
    auto readAfresh = [&] {
        link.ClosePort();
        view.phases.clear();
        dialogs.shown.clear();
        const std::size_t before = probes().size();
        engine.Speed_RClick();
        const int periods = runToEnd();
        std::vector<Candidate> tried;
        for (std::size_t i = before; i < probes().size(); ++i)
            tried.push_back(candidateOf(probes()[i].settings));
        return std::pair{tried, periods};
    };

    // Found by the designed search, and remembered for the adapter (the read's first query is the
    // probe's frame too).
    EXPECT_EQ(readAfresh().first.size(), 12u + 1u);
    // The search ended at the twelfth candidate, and the read's first query made the thirteenth
    // matching frame.
    EXPECT_EQ(lastText(), "Read correct!");
    // Success fills the memory, under the adapter's name.
    ASSERT_EQ(memory.at.count("COM1"), 1u);
    EXPECT_EQ(memory.at["COM1"].baudIdx, 4);
    EXPECT_EQ(memory.at["COM1"].parityIdx, 2);

    // The port opened afresh at 9600 N: found at the first try.
    EXPECT_EQ(readAfresh().first, (std::vector<Candidate>{{1200, 2}, {1200, 2}}));
    // The remembered 1200 E is tried first and answers, so the bar never moves.
    EXPECT_EQ(lastText(), "Read correct!");
    EXPECT_EQ(view.phases[0].positions.back(), 0);

    // No radio where it was: the remembered pair, then the designed order without it, each with the
    // wait the designed order gives it; the failed search leaves the port where it always does.
    line->attach(nullptr);
    // The remembered pair becomes 2400 O (index 3, parity 1), a candidate in the middle of the
    // designed order, to show that it is tried first and then skipped later.
    memory.at["COM1"] = {3, 1};
    // Until the rate first changes, the designed order waits as long as the link did last (1200: 10).
    const int carried = link.ReplyWait;
    const auto [tried, periods] = readAfresh();
    // Twenty-two tries: 2400 O with wait 9 (3 + 6), then the designed 22 minus the 2400 O already
    // tried. Every later wait is BaudIdx + 6, as the stepping sets it.
    const std::vector<std::pair<Candidate, int>> expected{
        {{2400, 1}, 9},  {{9600, 0}, carried},  {{9600, 1}, carried},  {{9600, 2}, carried},  {{4800, 0}, 8},  {{4800, 1}, 8},
        {{4800, 2}, 8},  {{2400, 0}, 9},  {{2400, 2}, 9},  {{1200, 0}, 10}, {{1200, 1}, 10}, {{1200, 2}, 10},
        {{19200, 0}, 6}, {{19200, 1}, 6}, {{19200, 2}, 6}, {{9600, 0}, 7},  {{600, 0}, 11},  {{600, 1}, 11},
        {{600, 2}, 11},  {{300, 0}, 12},  {{300, 1}, 12},  {{300, 2}, 12}};
    std::vector<Candidate> order;
    int want = 0;
    for (const auto& [c, wait] : expected) {
        order.push_back(c);
        // The same allowance rule as the search with no radio: each try costs its wait plus 66
        // periods.
        want += wait + 66;
    }
    EXPECT_EQ(tried, order);
    EXPECT_EQ(periods, want);
    // The bar's maximum stays 22 even though the order changed.
    EXPECT_EQ(view.phases[0].max, 22);
    EXPECT_EQ(lastText(), "Connect error!");
    // The failed search ends at 9600 N with ReplyWait 7, exactly as it does without memory.
    EXPECT_EQ(link.BaudIdx, 1);
    EXPECT_EQ(link.ParityIdx, 0);
    EXPECT_EQ(link.ReplyWait, 7);
    // A failed search leaves the remembered pair unchanged.
    EXPECT_EQ(memory.at["COM1"].baudIdx, 3);
    line->attach(&radio);
}

TEST_F(EngineTest, RejectedReplyCostsItsCandidateOneTryAtTheEndOfTheAllowance)
{
    // Corrupts the first reply. The search must reject it and still wait out the candidate's
    // allowance.
    radio.injectFault(Fault::BadChecksum, 1);
    engine.Speed_RClick();
    // Stops as soon as the second probe goes out.
    runUntil([&] { return probes().size() == 2; });
    EXPECT_EQ(view.phases[0].positions.back(), 1);
    // One of the 22 tries is used; TriesLeft counts down from 22.
    EXPECT_EQ(engine.TriesLeft, 21);
    EXPECT_EQ(candidateOf(probes()[1].settings), (Candidate{9600, 1}));
    // The time-out is counted from the first probe: ReplyWait + 66 periods.
    EXPECT_EQ(probes()[1].timeNs - probes()[0].timeNs, 72 * 10'000'000LL);
}

TEST_F(EngineTest, SearchAcceptsModelsUpTo16AndTheReadOnlyItsOwn)
{
    struct Case {
        std::uint8_t model;
        bool found;
        const char* message;
    };
    // Models 16 and 10 are found and read. Model 5 is found (the panel is set), but the read
    // refuses it and leaves editModelVer empty. Model 17 is not found at all.
    for (const Case c : {Case{16, true, "Read correct!"}, Case{10, true, "Read correct!"},
                         Case{5, true, "Read error!"}, Case{17, false, "Connect error!"}}) {
        SCOPED_TRACE(int(c.model));
        link.ClosePort();
        dialogs.shown.clear();
        view.phases.clear();
        view.panel0.clear();
        view.editModelVer.clear();
        // The same version in every case, so the panel text depends on the model alone.
        radio.config().model = c.model;
        radio.config().version = 0xA7;
        engine.Speed_RClick();
        runToEnd();
        EXPECT_EQ(lastText(), c.message);
        // RadioModel holds the model from the reply in every case, even the refused 17.
        EXPECT_EQ(fields.RadioModel, c.model);
        EXPECT_EQ(view.panel0, c.found ? "ZEP10" : "");
        EXPECT_EQ(view.editModelVer, c.model == 5 || !c.found ? "" : "ZEP10");
        // A model the search refuses produces only the connect phase.
        EXPECT_EQ(view.phases.size(), c.found ? 2u : 1u);
        expectTerminalRestored();
    }
}

TEST_F(EngineTest, ParityErrorInTheFlagsDiscardsTheReplyWhateverElseIsFlagged)
{
    struct Case {
        std::uint32_t flags;
        bool accepted;
    };
    // The parity bit decides, not the whole word: with a framing or overrun error beside it the reply
    // still came at another parity, and a radio found that way would be written to the wrong parity.
    for (const Case c : {Case{CE_RXPARITY, false}, Case{CE_RXPARITY | CE_FRAME, false}, Case{CE_FRAME, true},
                         Case{CE_RXPARITY | CE_OVERRUN, false}, Case{CE_OVERRUN, true}}) {
        SCOPED_TRACE(c.flags);
        link.ClosePort();
        view.phases.clear();
        view.panel0.clear();
        radio.clearFaults();
        // Puts the case's error flags on the first reply, the one to the 9600 N probe.
        radio.injectFault(Fault::LineErrors, 1, static_cast<int>(c.flags));
        engine.Speed_RClick();
        const std::size_t before = line->hostWrites().size();
        // Either outcome ends this loop: the hand-over (Connecting 0) or the first failed try
        // (TriesLeft below 22).
        runUntil([&] { return engine.Connecting == 0 || engine.TriesLeft < 22; });
        EXPECT_EQ(engine.Connecting == 0, c.accepted);
        EXPECT_EQ(view.panel0, c.accepted ? "ZEP3" : "");
        // Accepted: handed over on the first reply. Discarded: the candidate ran out its allowance.
        EXPECT_EQ(line->hostWrites().size(), before + 1);
        // An accepted reply leaves the port at 9600 N; a discarded one has moved the search on to
        // 9600 O.
        EXPECT_EQ(candidateOf(line->hostSettings()), (Candidate{9600, static_cast<std::uint8_t>(c.accepted ? 0 : 1)}));
        engine.Speed_RClick();  // start afresh; ends with the radio found
        runToEnd();
        EXPECT_EQ(lastText(), "Read correct!");
    }
}

TEST_F(EngineTest, EvenParityRadioIsNotFoundAtOddParityWhenOtherErrorsComeWithTheParityError)
{
    // The reply at odd parity carries a framing error too: the search goes on to even parity.
    radio.config().parityIdx = 2;
    // Frame 2 is the probe at odd parity, the second candidate.
    radio.injectFault(Fault::LineErrors, 1, static_cast<int>(CE_FRAME), 2);  // the reply to the odd probe
    engine.Speed_RClick();
    runToEnd();
    EXPECT_EQ(lastText(), "Read correct!");
    // The radio is found at even parity, the third candidate.
    EXPECT_EQ(link.ParityIdx, 2);
    EXPECT_EQ(view.radioParity, 2);
}

TEST_F(EngineTest, HandOverAfterFailedTriesStartsTheBarAtZero)
{
    radio.config().parityIdx = 2;  // 9600 E: found on the third candidate after two failed tries
    engine.Speed_RClick();
    runUntil([&] { return engine.Connecting == 0; });
    ASSERT_EQ(view.phases.size(), 2u);
    // Two failed tries move the connect bar to 2, and the read's bar starts again at 0.
    EXPECT_EQ(view.phases[0].positions, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(view.phases[1].positions, (std::vector<int>{0}));
    // The progress window stays up across the hand-over.
    EXPECT_TRUE(view.progressVisible);
}

TEST_F(EngineTest, StepFailsOnTheTickAfterItsAllowanceEvenWithTheReplyWaiting)
{
    // ReplyWait is 6: the step may take 66 polls. The query (7 bytes) and the 8-byte reply take
    // 7.29 ms and 8.33 ms at 9600 bit/s; the turnaround sets when the reply is complete.
    struct Case {
        std::int64_t turnaroundUs;
        const char* message;
    };
    // Worked: at 9600 bit/s with ten bits a byte, 7 bytes take 7.292 ms and 8 take 8.334 ms. The
    // turnarounds therefore put the reply's last byte 655 ms and 665 ms after the query. 66 polls
    // cover 660 ms, so the first reply lands inside the allowance and the second after it.
    for (const Case c : {Case{655'000 - 7'292 - 8'334, "Read correct!"}, Case{665'000 - 7'292 - 8'334, "Read error!"}}) {
        SCOPED_TRACE(c.message);
        link.ClosePort();
        // Fixed at 6 so the allowance is 66 polls, whatever the last search left.
        link.ReplyWait = 6;
        radio.config().turnaroundNs = c.turnaroundUs * 1000;
        engine.Speed_RClick();
        runUntil([&] { return engine.Connecting == 0; });
        // The sequence is at its first read step, whose query is the probe frame.
        ASSERT_EQ(engine.StepIndex, 0);
        int polls = 0;
        // Until the step moves on or the sequence ends (the send tick stops; the poll goes on a while
        // to discard a late reply).
        while (timers.timerOn(TimerId::SdCmd) && engine.StepIndex == 0 && polls < 200) {
            tick();
            ++polls;
        }
        if (std::string(c.message) == "Read error!") {
            // The step fails on the 67th poll even though the reply is waiting by then. No query
            // was sent after the step's own.
            EXPECT_EQ(polls, 67);
            EXPECT_EQ(line->hostWrites().back().bytes, kModelQuery);  // the step query went out first
        } else {
            // The reply completed at 655 ms is taken on poll 66, the last one inside the
            // allowance.
            EXPECT_EQ(polls, 66);
        }
        // A quick radio again, so the remaining read steps finish. The failed case only runs out
        // its discard poll.
        radio.config().turnaroundNs = 1'000'000;
        runToEnd();
        EXPECT_EQ(lastText(), c.message);
    }
}

TEST_F(EngineTest, ReplyInTwoPiecesIsReadWhenWhole)
{
    engine.Speed_RClick();
    // Halts before step 3's reply so that the split hits it.
    runUntil([&] { return engine.Connecting == 0 && engine.StepIndex == 3; });
    radio.injectFault(Fault::SplitReply, 1, 200);  // four bytes, 200 ms of silence, five bytes
    runToEnd();
    // 200 ms of silence is well inside the step's allowance, so the two pieces are read as one
    // reply.
    EXPECT_EQ(lastText(), "Read correct!");
    EXPECT_EQ(view.editId, "123456");
}

TEST_F(EngineTest, StrayBytesInFrontOfAReplyArePassedOver)
{
    struct Case {
        int step;
        int stray;
    };
    // A byte that is not a frame header, and a header byte that no second header byte follows.
    for (const Case c : {Case{2, 0x00}, Case{3, 0x55}, Case{0, 0xAA}}) {
        SCOPED_TRACE(c.step);
        link.ClosePort();
        dialogs.shown.clear();
        engine.Speed_RClick();
        // Stops at the case's step so the stray byte lands ahead of that step's reply. Step 0, the
        // first read step, is covered too.
        runUntil([&] { return engine.Connecting == 0 && engine.StepIndex == c.step; });
        radio.injectFault(Fault::StrayByte, 1, c.stray);
        runToEnd();
        EXPECT_EQ(lastText(), "Read correct!");
        EXPECT_EQ(view.editId, "123456");
        EXPECT_EQ(view.chnn, 2);
    }
}

TEST_F(EngineTest, MoreThanHundredWaitingBytesArePurgedUnread)
{
    struct Case {
        int burst;
        const char* message;
    };
    // The two bursts bracket the limit: at 100 the reply is still read, at 101 the waiting bytes
    // are thrown away along with the reply and the step fails.
    for (const Case c : {Case{100, "Read correct!"}, Case{101, "Read error!"}}) {
        SCOPED_TRACE(c.burst);
        link.ClosePort();
        engine.Speed_RClick();
        runUntil([&] { return engine.Connecting == 0 && engine.StepIndex == 1; });
        radio.injectFault(Fault::NoiseBurst, 1, c.burst);  // the reply and noise, all landing at once
        runToEnd();
        EXPECT_EQ(lastText(), c.message);
    }
}

TEST_F(EngineTest, NoiseBurstDuringTheSearchCostsNoTryOfItsOwn)
{
    // A 150-byte burst, above the purge limit, on the first candidate's reply.
    radio.injectFault(Fault::NoiseBurst, 1, 150);
    engine.Speed_RClick();
    runUntil([&] { return probes().size() == 2; });
    // Only one failed try: the purge does not cost a try of its own.
    EXPECT_EQ(view.phases[0].positions, (std::vector<int>{0, 1}));
    // The first candidate still waits its full 72 periods (6 + 66).
    EXPECT_EQ(probes()[1].timeNs - probes()[0].timeNs, 72 * 10'000'000LL);
}

TEST_F(EngineTest, OnABadLineEveryCandidateGetsItsAllowanceAndTheRadioBehindNoiseIsFound)
{
    struct Case {
        const char* what;
        std::size_t bytes;  // landing every `periodMs`, between the radio's replies
        int periodMs;
        bool radioThere;
        std::uint8_t baudIdx, parityIdx;  // the radio's line
        const char* message;
    };
    // A flood of 101 bytes every 10 ms exceeds what one poll takes, so even a radio at 9600 N goes
    // unheard. Steady small noise is tried with and without a radio, and sparse stray bytes with a
    // radio at 2400 O.
    const Case cases[] = {
        {"flood over the poll limit", 101, 10, true, 1, 0, "Connect error!"},
        {"steady noise, no radio", 10, 10, false, 1, 0, "Connect error!"},
        {"steady noise, radio at 9600 N", 10, 10, true, 1, 0, "Read correct!"},
        {"stray bytes, radio at 2400 O", 3, 50, true, 3, 1, "Read correct!"},
    };
    const std::vector<Candidate> order{
        {9600, 0}, {9600, 1}, {9600, 2}, {4800, 0}, {4800, 1}, {4800, 2}, {2400, 0}, {2400, 1},
        {2400, 2}, {1200, 0}, {1200, 1}, {1200, 2}, {19200, 0}, {19200, 1}, {19200, 2}, {9600, 0},
        {600, 0}, {600, 1}, {600, 2}, {300, 0}, {300, 1}, {300, 2}};
    // The allowance of each candidate, as in the search without a radio.
    const int replyWait[] = {6, 6, 6, 8, 8, 8, 9, 9, 9, 10, 10, 10, 6, 6, 6, 7, 11, 11, 11, 12, 12, 12};
    // A deque keeps earlier radios at their addresses when a new one is added, and each case's
    // line refers to its own radio.
    std::deque<sim::SimulatedRadio> radios;  // each case's, alive as long as its line
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::SimulatedRadio& r = radios.emplace_back();
        r.config().baudIdx = c.baudIdx;
        r.config().parityIdx = c.parityIdx;
        r.config().channel = 6;
        r.config().id = {0x20, 0x00, 0x01};
        // A new COM1 line per case, with or without the radio, replaces the fixture's line for the
        // rest of the test.
        line = opener.add("COM1", c.radioThere ? &r : nullptr);
        line->setLineNoise(c.bytes, c.periodMs * 1'000'000LL, 7);
        link.ClosePort();
        // Starts the stepping at 6 so the gaps match the table.
        link.ReplyWait = 6;
        dialogs.shown.clear();
        view.phases.clear();
        view.editId.clear();

        engine.Speed_RClick();
        // A larger tick limit for the noisy runs.
        runToEnd(20000);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(lastText(), c.message);
        expectTerminalRestored();
        if (std::string(c.message) == "Read correct!") {
            EXPECT_EQ(link.BaudIdx, c.baudIdx);
            EXPECT_EQ(link.ParityIdx, c.parityIdx);
            EXPECT_EQ(view.editId, "200001");
            // Channel 6 shows as index 5.
            EXPECT_EQ(view.chnn, 5);
            continue;
        }
        // Every candidate in the designed order, each after exactly its allowance.
        const auto p = probes();
        ASSERT_EQ(p.size(), order.size());
        for (std::size_t i = 0; i < p.size(); ++i) {
            EXPECT_EQ(candidateOf(p[i].settings), order[i]) << i;
            if (i > 0) {
                // Each gap between probes is the previous candidate's allowance; noise neither
                // shortens nor lengthens it.
                EXPECT_EQ(p[i].timeNs - p[i - 1].timeNs, (replyWait[i - 1] + 66) * 10'000'000LL) << i;
            }
        }
        // The bar's last position is the full 22.
        EXPECT_EQ(view.phases.back().positions.back(), 22);
    }
}

TEST_F(EngineTest, AFloodedLineEndsAReadStepByItsAllowance)
{
    engine.Speed_RClick();
    // Stops at the second read step, then floods the line with 101 bytes every 10 ms.
    runUntil([&] { return engine.Connecting == 0 && engine.StepIndex == 1; });
    line->setLineNoise(101, 10'000'000);
    const int periods = runToEnd();
    EXPECT_EQ(lastText(), "Read error!");
    EXPECT_LT(periods, 200);  // the step's allowance, then the wait for late replies
    expectTerminalRestored();
}

TEST_F(EngineTest, MessagesInBothLanguages)
{
    struct Expect {
        bool box;
        const char* text;
        const char* caption;
        MsgButtons buttons;
    };
    struct Case {
        const char* what;
        std::function<void(EngineTest&)> run;
        Expect english, chinese;
    };
    // Each case runs once in English and once in Chinese. Chinese failures offer Retry and Cancel,
    // but with no answer scripted each run still ends with one message. The identity case is
    // refused at the click, before anything starts.
    const Case cases[] = {
        {"search failed", [](EngineTest& t) { t.line->attach(nullptr); t.engine.Speed_RClick(); t.runToEnd(); },
         {false, "Connect error!", "", MsgButtons::Ok}, {true, "检测电台失败", "参数", MsgButtons::Ok}},
        {"read succeeded", [](EngineTest& t) { t.engine.Speed_RClick(); t.runToEnd(); },
         {false, "Read correct!", "", MsgButtons::Ok}, {true, "参数读取成功", "读参数", MsgButtons::Ok}},
        {"write succeeded", [](EngineTest& t) { t.engine.Speed_WClick(); t.runToEnd(); },
         {false, "Write correct!", "", MsgButtons::Ok}, {true, "参数设置成功", "写参数", MsgButtons::Ok}},
        {"read failed", [](EngineTest& t) { t.radio.config().model = 5; t.engine.Speed_RClick(); t.runToEnd(); },
         {false, "Read error!", "", MsgButtons::Ok}, {true, "参数读取失败", "读参数", MsgButtons::RetryCancel}},
        {"write failed",
         [](EngineTest& t) {
             t.engine.Speed_WClick();
             // Waits for the hand-over so the missing answer hits a write frame, not the search.
             t.runUntil([&] { return t.engine.Connecting == 0; });
             t.radio.injectFault(Fault::NoAnswer);
             t.runToEnd();
         },
         {false, "Write error!", "", MsgButtons::Ok}, {true, "参数设置失败", "写参数", MsgButtons::RetryCancel}},
        {"identity not six digits", [](EngineTest& t) { t.view.editId = "12345"; t.engine.Speed_WClick(); },
         {false, "Please input a 6-digit ID", "", MsgButtons::Ok}, {true, "请输入6位ID码", "写参数", MsgButtons::Ok}},
    };
    for (const Case& c : cases) {
        for (int english : {1, 0}) {
            SCOPED_TRACE(testing::Message() << c.what << (english ? " (English)" : " (Chinese)"));
            lang.IsEnglish = static_cast<std::uint8_t>(english);
            // Every run starts from a closed port, with the fixture's radio at model 3 and no
            // faults, and a valid identity, whatever the previous case changed.
            link.ClosePort();
            line->attach(&radio);
            radio.config().model = 3;
            radio.clearFaults();
            view.editId = "123456";
            dialogs.shown.clear();
            c.run(*this);
            ASSERT_EQ(dialogs.shown.size(), 1u);
            const Expect& e = english ? c.english : c.chinese;
            EXPECT_EQ(dialogs.last().box, e.box);
            EXPECT_EQ(dialogs.last().text, e.text);
            EXPECT_EQ(dialogs.last().caption, e.caption);
            EXPECT_EQ(dialogs.last().buttons, e.buttons);
            // Every message, success or failure, comes with the engine off and the progress window
            // hidden.
            EXPECT_FALSE(engineOn());
            EXPECT_FALSE(view.progressVisible);
        }
    }
}

TEST_F(EngineTest, ProgressTextsInChinese)
{
    lang.IsEnglish = 0;
    engine.Speed_RClick();
    runToEnd();
    engine.Speed_WClick();
    runToEnd();
    // A read, then a write with verification, gives five phases: connect, read, connect, write,
    // verify. The write's own search is phase 2 and is not checked here.
    ASSERT_EQ(view.phases.size(), 5u);
    EXPECT_EQ(view.phases[0].caption, "连接电台");
    EXPECT_EQ(view.phases[0].label, "正在连接电台,请稍候...");
    EXPECT_EQ(view.phases[1].caption, "读参数");
    EXPECT_EQ(view.phases[1].label, "正在读取参数,请稍候......");
    EXPECT_EQ(view.phases[3].caption, "写参数");
    EXPECT_EQ(view.phases[3].label, "正在写参数,请稍候......");
    EXPECT_EQ(view.phases[4].caption, "校验参数");
    EXPECT_EQ(view.phases[4].label, "正在校验参数,请稍候......");
    EXPECT_EQ(lastText(), "参数设置成功");
}

TEST_F(EngineTest, EnglishFailureRestoresTheTerminalTimers)
{
    // autoTrtt is on, so TrttData must be running again after the failure.
    view.autoTrtt = true;
    // Model 5 is found by the search but refused by the read.
    radio.config().model = 5;
    engine.Speed_RClick();
    runToEnd();
    EXPECT_EQ(lastText(), "Read error!");
    expectTerminalRestored();
}

TEST_F(EngineTest, ChineseRetryRestartsTheWriteWithoutASearchAndCancelRestoresTheTerminal)
{
    lang.IsEnglish = 0;
    view.autoTrtt = true;
    view.verifyAfterWrite = false;  // the write alone; its read-back searches again
    engine.Speed_WClick();
    // Halts at step 2 with its frame pending, so the fault hits the channel frame.
    runUntil([&] { return engine.Connecting == 0 && engine.StepIndex == 2 && engine.SendPending == 1; });
    radio.injectFault(Fault::NoAnswer);  // the channel frame goes unanswered
    // The failure's box will be answered Retry.
    dialogs.answers = {MsgAnswer::Retry};
    // Probes counted before the retry, to show that none go out after it.
    const std::size_t probesBefore = probes().size();
    runUntil([&] { return dialogs.shown.size() == 1; });
    EXPECT_EQ(dialogs.last().text, "参数设置失败");
    // Retry: the write phase again, from step 0, on the present settings.
    EXPECT_TRUE(engineOn());
    EXPECT_TRUE(view.progressVisible);
    EXPECT_EQ(view.phases.back().caption, "写参数");
    EXPECT_EQ(view.phases.back().max, 5);
    // Retry restarts the write at step 0 while the terminal's receive timer stays off.
    EXPECT_EQ(engine.StepIndex, 0);
    EXPECT_FALSE(timers.timerOn(TimerId::RecData));
    // One tick sends the first write frame again, built from the present controls.
    tick();
    EXPECT_EQ(line->hostWrites().back().bytes, (Bytes{0x55, 0xAA, 0x04, 0x20, 0x05, 0x01, 0x00, 0x2A}));
    runToEnd();
    // No search: the retry reuses the line already found.
    EXPECT_EQ(probes().size(), probesBefore);
    EXPECT_EQ(lastText(), "参数设置成功");
    expectTerminalRestored();

    // Cancel.
    engine.Speed_WClick();
    // Waits for the hand-over so the checksum fault hits the first write acknowledgement.
    runUntil([&] { return engine.Connecting == 0; });
    radio.injectFault(Fault::BadChecksum);  // the acknowledgement fails its byte-for-byte match
    dialogs.answers = {MsgAnswer::Cancel};
    runToEnd();
    EXPECT_EQ(lastText(), "参数设置失败");
    expectTerminalRestored();
}

TEST_F(EngineTest, ChineseRetryRestartsTheReadWithoutASearch)
{
    lang.IsEnglish = 0;
    engine.Speed_RClick();
    // Halts at step 1 with its query pending, so NoAnswer takes that query's reply.
    runUntil([&] { return engine.Connecting == 0 && engine.StepIndex == 1 && engine.SendPending == 1; });
    radio.injectFault(Fault::NoAnswer);
    dialogs.answers = {MsgAnswer::Retry};
    runToEnd();
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].text, "参数读取失败");
    EXPECT_EQ(dialogs.shown[1].text, "参数读取成功");
    std::vector<QString> captions;
    for (const auto& p : view.phases)
        captions.push_back(p.caption);
    // Retry repeats only the read phase, under a second read caption, with no new search.
    EXPECT_EQ(captions, (std::vector<QString>{"连接电台", "读参数", "读参数"}));
}

TEST_F(EngineTest, ReadPressedDuringAWriteSearchesAgainAndReads)
{
    engine.Speed_WClick();
    // Interrupts the write at step 2, after the hand-over.
    runUntil([&] { return engine.Connecting == 0 && engine.StepIndex == 2; });
    // Changing the radio now shows that the read reads afresh instead of reusing the window's
    // values.
    radio.config().channel = 5;
    engine.Speed_RClick();
    // A read click in the middle of a write restarts as a search and clears WriteMode.
    EXPECT_EQ(engine.Connecting, 1);
    EXPECT_EQ(engine.WriteMode, 0);
    runToEnd();
    // The abandoned write shows no message of its own; only the read's success is shown.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(lastText(), "Read correct!");
    EXPECT_EQ(view.chnn, 4);
    std::vector<QString> captions;
    for (const auto& p : view.phases)
        captions.push_back(p.caption);
    EXPECT_EQ(captions, (std::vector<QString>{"Connect", "Write", "Connect", "Read"}));
}

TEST_F(EngineTest, WriteSendsTheControlsAndThePortFollowsTheNewLine)
{
    struct Case {
        QString id;
        int chnn, air, serBaud, parity;
        std::vector<Bytes> frames;
        Candidate after;
    };
    // Each case gives the controls, the four write frames expected after the last probe, and the
    // line the radio should end on. The frames go out in the order air rate, identity, channel,
    // serial settings.
    const Case cases[] = {
        {"123456", 2, 2, 3, 2,
         {{0x55, 0xAA, 0x04, 0x20, 0x05, 0x02, 0x00, 0x2B},
          {0x55, 0xAA, 0x05, 0x32, 0x12, 0x34, 0x56, 0x00, 0xD3},
          {0x55, 0xAA, 0x06, 0x07, 0x03, 0x00, 0x00, 0x00, 0x00, 0x10},
          {0x55, 0xAA, 0x03, 0x28, 0x33, 0x00, 0x5E}},
         {2400, 2}},
        {"000099", 7, 4, 4, 0,
         {{0x55, 0xAA, 0x04, 0x20, 0x05, 0x04, 0x00, 0x2D},
          {0x55, 0xAA, 0x05, 0x32, 0x00, 0x00, 0x99, 0x00, 0xD0},
          {0x55, 0xAA, 0x06, 0x07, 0x08, 0x00, 0x00, 0x00, 0x00, 0x15},
          {0x55, 0xAA, 0x03, 0x28, 0x04, 0x00, 0x2F}},
         {1200, 0}},
        {"987654", 0, 0, 0, 1,
         {{0x55, 0xAA, 0x04, 0x20, 0x05, 0x00, 0x00, 0x29},
          {0x55, 0xAA, 0x05, 0x32, 0x98, 0x76, 0x54, 0x01, 0x99},
          {0x55, 0xAA, 0x06, 0x07, 0x01, 0x00, 0x00, 0x00, 0x00, 0x0E},
          {0x55, 0xAA, 0x03, 0x28, 0x20, 0x00, 0x4B}},
         {19200, 1}},
    };
    view.verifyAfterWrite = false;  // the frames of the write alone
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        // Each case starts with the radio, the port and the dialog at 9600 N.
        radio.config().baudIdx = 1;
        radio.config().parityIdx = 0;
        link.ClosePort();
        // The port dialog goes back to 9600 N too, because every write moves it.
        linkView.baud = 1;
        linkView.parity = 0;
        view.phases.clear();
        view.editId = c.id;
        view.chnn = c.chnn;
        view.airBaud = c.air;
        view.radioSerBaud = c.serBaud;
        view.radioParity = c.parity;
        engine.Speed_WClick();
        runToEnd();
        EXPECT_EQ(lastText(), "Write correct!");
        EXPECT_EQ(writesAfterLastProbe(), c.frames);
        ASSERT_EQ(view.phases.size(), 2u);
        EXPECT_EQ(view.phases[1].caption, "Write");
        EXPECT_EQ(view.phases[1].label, "Writing.Please wait...");
        EXPECT_EQ(view.phases[1].max, 5);
        // Four frames move a bar of maximum 5 through positions 0 to 3.
        EXPECT_EQ(view.phases[1].positions, (std::vector<int>{0, 1, 2, 3}));

        // The radio took the values, and the port, the link state and the dialog follow it.
        EXPECT_EQ(radio.line().baud, c.after.baud);
        EXPECT_EQ(radio.line().parity, c.after.parity);
        EXPECT_EQ(candidateOf(line->hostSettings()), c.after);
        EXPECT_EQ(link.BaudIdx, c.serBaud);
        EXPECT_EQ(link.ParityIdx, c.parity);
        // ReplyWait follows the new rate as index + 6; for example, 2400 (index 3) gives 9.
        EXPECT_EQ(link.ReplyWait, c.serBaud + 6);
        EXPECT_EQ(linkView.baud, c.serBaud);
        EXPECT_EQ(linkView.parity, c.parity);
        // Moving the port sets one stop bit.
        EXPECT_EQ(line->hostSettings().StopBits, OneStopBit);

        // A read right after finds the radio on the first try.
        engine.Speed_RClick();
        runToEnd();
        EXPECT_EQ(lastText(), "Read correct!");
        // The read finds the radio on the first try, at the new line.
        EXPECT_EQ(view.phases[2].positions, (std::vector<int>{0}));
        EXPECT_EQ(view.editId, c.id);
    }
}

TEST_F(EngineTest, VerifiedWriteReadsBackAtTheNewLineAsAThirdPhase)
{
    view.editId = "654321";
    view.chnn = 6;
    view.radioSerBaud = 3;  // 2400
    view.radioParity = 2;   // even
    engine.Speed_WClick();
    runToEnd();
    EXPECT_EQ(lastText(), "Write correct!");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    // Three phases: connect, write, verify.
    ASSERT_EQ(view.phases.size(), 3u);
    EXPECT_EQ(view.phases[2].caption, "Verify");
    EXPECT_EQ(view.phases[2].label, "Verifying.Please wait...");
    // The read-back phase has four steps, like a read.
    EXPECT_EQ(view.phases[2].max, 4);
    EXPECT_EQ(view.phases[2].positions, (std::vector<int>{0, 1, 2, 3}));
    // The read-back went out at the new line, after the last write frame, and found the radio at once.
    const auto& writes = line->hostWrites();
    // The probe at 2400 E plus four read queries make the last five frames.
    ASSERT_GE(writes.size(), 5u);
    EXPECT_EQ(writes[writes.size() - 5].bytes, kModelQuery);
    EXPECT_EQ(candidateOf(writes[writes.size() - 5].settings), (Candidate{2400, 2}));
    // The last query is the identity query, the same frame a read sends at step 3.
    EXPECT_EQ(writes.back().bytes, (Bytes{0x55, 0xAA, 0x03, 0x26, 0x00, 0x00, 0x29}));
    expectTerminalRestored();
    // The radio now holds the identity that was typed.
    EXPECT_EQ(radio.config().id, (RadioIdBytes{0x65, 0x43, 0x21}));
}

TEST_F(EngineTest, VerifyNamesEveryFieldTheRadioDidNotTake)
{
    struct Case {
        std::vector<int> ignoredFrames;  // frames 2..5: air rate, identity, channel, serial settings
        const char* english;
        const char* chinese;
    };
    // In each case the radio acknowledges the listed frames but keeps its old values. The detail
    // names each such field with the value sent and the value read, one line per field, in frame
    // order.
    const Case cases[] = {
        {{4}, "Channel: sent 7, read 3", "信道号: 写入 7, 读回 3"},
        {{3, 5},
         "Identity: sent 654321, read 123456\nSerial settings: sent 4800-O, read 9600-N",
         "ID码: 写入 654321, 读回 123456\n串口设置: 写入 4800-O, 读回 9600-N"},
        {{2}, "Air rate: sent 2400, read 9600", "空中速率: 写入 2400, 读回 9600"},
    };
    for (const Case& c : cases) {
        for (int english : {1, 0}) {
            SCOPED_TRACE(testing::Message() << c.english << (english ? "" : " (Chinese)"));
            lang.IsEnglish = static_cast<std::uint8_t>(english);
            // A fresh radio per run, so faults and values from the previous run do not carry over.
            sim::SimulatedRadio fresh;
            line->attach(&fresh);
            link.ClosePort();
            linkView.baud = 1;
            linkView.parity = 0;
            dialogs.shown.clear();
            for (int frame : c.ignoredFrames)
                fresh.injectFault(Fault::IgnoreWrite, 1, -1, frame);
            view.editId = "654321";
            view.chnn = 6;
            view.airBaud = 3;
            // Serial index 2 with parity 1 is 4800-O, the value the detail reports as sent.
            view.radioSerBaud = 2;
            view.radioParity = 1;
            engine.Speed_WClick();
            runToEnd();
            ASSERT_EQ(dialogs.shown.size(), 1u);
            EXPECT_EQ(dialogs.last().text, english ? "Verify error!" : "参数校验失败");
            // Chinese shows a box with its caption; English shows a plain message.
            EXPECT_EQ(dialogs.last().box, !english);
            EXPECT_EQ(dialogs.last().caption, english ? "" : "写参数");
            EXPECT_EQ(dialogs.last().detail, QString::fromUtf8(english ? c.english : c.chinese));
            // The port is where the radio really is, found by the read-back's search.
            EXPECT_EQ(candidateOf(line->hostSettings()),
                      (Candidate{sim::RadioRates[fresh.config().baudIdx], fresh.config().parityIdx}));
            expectTerminalRestored();
        }
    }
    line->attach(&radio);
}

TEST_F(EngineTest, WithoutVerificationTheAcknowledgementsAloneMakeTheSuccess)
{
    view.verifyAfterWrite = false;
    // The radio acknowledges frame 4, the channel frame, but keeps its value.
    radio.injectFault(Fault::IgnoreWrite, 1, -1, 4);
    view.chnn = 6;
    engine.Speed_WClick();
    runToEnd();
    EXPECT_EQ(lastText(), "Write correct!");
    EXPECT_EQ(dialogs.last().detail, "Not verified");  // the user is not told it was checked
    EXPECT_EQ(view.phases.size(), 2u);
    // The channel stays 3 although index 6, channel 7, was sent.
    EXPECT_EQ(radio.config().channel, 3);  // what verification would have caught

    lang.IsEnglish = 0;
    engine.Speed_WClick();
    runToEnd();
    EXPECT_EQ(lastText(), "参数设置成功");
    EXPECT_EQ(dialogs.last().detail, "未校验");
}

TEST_F(EngineTest, CancelStopsAtOnceInEveryPhaseAndSaysWhatAWriteLeft)
{
    struct Case {
        const char* phase;
        bool write;
        std::function<bool(const ProgrammingEngine&)> reached;
        const char* message;  // empty: nothing to say
        const char* detail;
    };
    // Counts frames the radio received with a given command byte at index 3. 0x07 is the command
    // byte of the third write frame, the one carrying the channel, as the write-frames test shows.
    auto frames = [this](std::uint8_t cmd) {
        return std::count_if(radio.frames().begin(), radio.frames().end(),
                             [cmd](const Bytes& f) { return f.size() > 3 && f[3] == cmd; });
    };
    // Read phases and the write's search end silently. Once a write frame has gone out, the
    // message says what reached the radio; in the verify case all four frames were acknowledged.
    const Case cases[] = {
        {"search", false, [](const ProgrammingEngine& e) { return e.Connecting == 1 && e.ProgTicks > 5; }, "", ""},
        {"read step 2", false, [](const ProgrammingEngine& e) { return e.Connecting == 0 && e.StepIndex == 2; }, "", ""},
        {"write search", true, [](const ProgrammingEngine& e) { return e.Connecting == 1 && e.ProgTicks > 5; }, "", ""},
        {"write step 0 sent", true,
         [](const ProgrammingEngine& e) { return e.Connecting == 0 && e.StepIndex == 0 && e.lastWrite().sent == 1; },
         "Write cancelled", "air rate not confirmed; identity, channel, serial settings not written"},
        {"write step 2 sent", true,
         [](const ProgrammingEngine& e) { return e.Connecting == 0 && e.StepIndex == 2 && e.lastWrite().sent == 3; },
         "Write cancelled", "air rate, identity written; channel not confirmed; serial settings not written"},
        {"verify", true, [](const ProgrammingEngine& e) { return e.lastWrite().sent == 4 && e.Connecting == 0 && e.WriteMode == 0; },
         "Write cancelled", "All parameters written; not verified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        link.ClosePort();
        dialogs.shown.clear();
        // A fresh radio with slow 200 ms answers, so each phase can be caught midway.
        radio.config() = sim::RadioConfig{};
        radio.config().turnaroundNs = 200'000'000;  // slow answers: every phase lasts a while
        view.chnn = 6;
        view.editId = "123456";
        if (c.write)
            engine.Speed_WClick();
        else
            engine.Speed_RClick();
        runUntil([&] { return c.reached(engine); });
        const LineSettings before = line->hostSettings();
        const std::size_t writesBefore = line->hostWrites().size();
        engine.CancelSequence();
        EXPECT_FALSE(timers.timerOn(TimerId::SdCmd)) << "nothing more goes out";
        EXPECT_FALSE(view.progressVisible);
        // Cancelling keeps the port open and at its settings.
        EXPECT_TRUE(link.isOpen());
        EXPECT_EQ(candidateOf(line->hostSettings()), candidateOf(before)) << "the port keeps its settings";
        // An empty message in the table means nothing is said.
        if (*c.message) {
            ASSERT_EQ(dialogs.shown.size(), 1u);
            EXPECT_EQ(lastText(), c.message);
            EXPECT_EQ(dialogs.last().detail, c.detail);
        } else {
            EXPECT_TRUE(dialogs.shown.empty());
        }
        // The late reply is discarded, then the terminal reads the port again.
        runToEnd();
        // The late reply is taken and discarded without anything more being sent.
        EXPECT_EQ(line->hostWrites().size(), writesBefore);
        expectTerminalRestored();
        // The channel frame reached the radio only in the cases cancelled after it was sent.
        EXPECT_EQ(frames(0x07) > 0, std::string(c.phase) == "verify" || std::string(c.phase) == "write step 2 sent");
    }
    // Cancelled again with nothing running: nothing happens.
    dialogs.shown.clear();
    engine.CancelSequence();
    EXPECT_TRUE(dialogs.shown.empty());
    expectTerminalRestored();
}

TEST_F(EngineTest, FailedSearchNamesThePortSearchedAndThePortsPassedOver)
{
    // COM2 has no radio behind it.
    auto com2 = opener.add("COM2");  // no radio behind it
    // Holding COM1 makes it busy, so the engine opens COM2 instead and reports COM1 with its open
    // error.
    sim::SimPort holder(line);       // COM1 is held by another program
    for (std::uint8_t english : {1, 0}) {
        SCOPED_TRACE(int(english));
        lang.IsEnglish = english;
        link.ClosePort();
        dialogs.shown.clear();
        engine.Speed_RClick();
        // The progress window names the port it opened.
        EXPECT_EQ(view.progressPort, "COM2");
        runToEnd(20000);
        EXPECT_EQ(lastText(), english ? "Connect error!" : "检测电台失败");
        EXPECT_EQ(dialogs.last().detail, english ? "Searched on COM2. Passed over:\nCOM1: Device or resource busy"
                                                 : "已在 COM2 上检测。跳过的端口:\nCOM1: Device or resource busy");
    }
}

TEST_F(EngineTest, VerifyThatFindsNoRadioPutsThePortBackWhereTheRadioWasTold)
{
    // Tells the radio to move to 4800 N.
    view.radioSerBaud = 2;  // 4800 N
    view.radioParity = 0;
    engine.Speed_WClick();
    // Waits for the serial-settings step with nothing pending, then for the read-back's search to
    // begin.
    runUntil([&] { return engine.Connecting == 0 && engine.StepIndex == 3 && engine.SendPending == 0; });
    runUntil([&] { return engine.Connecting == 1; });  // the last acknowledgement came: the read-back searches
    // The radio disappears before the read-back can find it.
    line->attach(nullptr);
    runToEnd();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(lastText(), "Verify error!");
    EXPECT_EQ(dialogs.last().detail, "The radio did not answer at any line setting.");
    // The port stays at 4800 N, where the radio was told to go, not at the 9600 N a failed search
    // otherwise ends at.
    EXPECT_EQ(link.BaudIdx, 2);
    EXPECT_EQ(link.ParityIdx, 0);
    EXPECT_EQ(candidateOf(line->hostSettings()), (Candidate{4800, 0}));
    line->attach(&radio);
}

TEST_F(EngineTest, FailedWriteSaysWhatTheRadioTook)
{
    struct Case {
        int badFrame;  // 2 air rate, 3 identity, 4 channel, 5 serial settings (the radio answers the first probe)
        const char* english;
        const char* chinese;
    };
    // Frames before the bad one count as written, the bad one as not confirmed, and the rest as
    // not written. Chinese groups the same fields under those three labels.
    const Case cases[] = {
        {2, "air rate not confirmed; identity, channel, serial settings not written",
         "未确认: 空中速率; 未写入: ID码、信道号、串口设置"},
        {3, "air rate written; identity not confirmed; channel, serial settings not written",
         "已写入: 空中速率; 未确认: ID码; 未写入: 信道号、串口设置"},
        {4, "air rate, identity written; channel not confirmed; serial settings not written",
         "已写入: 空中速率、ID码; 未确认: 信道号; 未写入: 串口设置"},
    };
    for (const Case& c : cases) {
        for (int english : {1, 0}) {
            SCOPED_TRACE(testing::Message() << c.badFrame << (english ? "" : " (Chinese)"));
            lang.IsEnglish = static_cast<std::uint8_t>(english);
            sim::SimulatedRadio fresh;
            // The corrupted acknowledgement is the one for the case's frame.
            fresh.injectFault(Fault::BadChecksum, 1, -1, c.badFrame);
            line->attach(&fresh);
            link.ClosePort();
            dialogs.shown.clear();
            engine.Speed_WClick();
            runToEnd();
            ASSERT_EQ(dialogs.shown.size(), 1u);
            EXPECT_EQ(dialogs.last().text, english ? "Write error!" : "参数设置失败");
            EXPECT_EQ(dialogs.last().detail, QString::fromUtf8(english ? c.english : c.chinese));
        }
    }
    line->attach(&radio);
}

TEST_F(EngineTest, WriteToAnotherRadioThanTheOneReadAsksFirst)
{
    // A successful read first, so the window shows a radio's values.
    engine.Speed_RClick();
    runToEnd();
    ASSERT_EQ(lastText(), "Read correct!");
    ASSERT_EQ(view.editId, "123456");

    struct Case {
        const char* what;
        RadioIdBytes otherId;
        QString typed;  // empty: EditID as the read left it
        std::deque<MsgAnswer> answers;
        bool asked;
        bool written;
    };
    // Only an untouched identity with a different radio behind the port triggers the question. No
    // writes nothing and Yes writes. A typed identity, or the same radio, is written without
    // asking.
    const Case cases[] = {
        {"other radio, No", {0x65, 0x43, 0x21}, "", {MsgAnswer::No}, true, false},
        {"other radio, Yes", {0x65, 0x43, 0x21}, "", {MsgAnswer::Yes}, true, true},
        {"other radio, identity typed", {0x65, 0x43, 0x21}, "777777", {}, false, true},
        {"the same radio", {0x12, 0x34, 0x56}, "", {}, false, true},
    };
    for (const Case& c : cases) {
        for (int english : {1, 0}) {
            SCOPED_TRACE(testing::Message() << c.what << (english ? "" : " (Chinese)"));
            lang.IsEnglish = static_cast<std::uint8_t>(english);
            view.editId = c.typed.isEmpty() ? QString("123456") : c.typed;
            // ShownId and ShownIdText as the read left them: 123456.
            fields.ShownId = RadioIdBytes{0x12, 0x34, 0x56};
            fields.ShownIdText = "123456";
            sim::SimulatedRadio other;
            other.config().id = c.otherId;
            // The other radio is on channel 5, so a write shows up as its change to 3.
            other.config().channel = 5;
            line->attach(&other);
            dialogs.shown.clear();
            // Answers are scripted per case; the same deque serves both languages.
            dialogs.answers = c.answers;
            engine.Speed_WClick();
            runToEnd();
            std::size_t writeFrames = 0;
            for (const auto& f : other.frames())
                writeFrames += f[3] == 0x32 || f[3] == 0x07 || f[3] == 0x28 || f[3] == 0x20 ? 1 : 0;
            if (c.asked) {
                ASSERT_GE(dialogs.shown.size(), 1u);
                const auto& q = dialogs.shown[0];
                // The question is a Yes/No box in both languages and names both identities.
                EXPECT_TRUE(q.box);
                EXPECT_EQ(q.buttons, MsgButtons::YesNo);
                EXPECT_EQ(q.caption, english ? "Write" : "写参数");
                EXPECT_TRUE(q.text.contains("654321") && q.text.contains("123456")) << q.text.toStdString();
            } else {
                // Without a question there is only one message, the write's.
                ASSERT_EQ(dialogs.shown.size(), 1u);
            }
            if (c.written) {
                EXPECT_EQ(lastText(), english ? "Write correct!" : "参数设置成功");
                EXPECT_EQ(IdText(other.config().id), view.editId);
                // Index 2 from the read gives channel 3.
                EXPECT_EQ(other.config().channel, 3);
            } else {
                EXPECT_EQ(dialogs.shown.size(), 1u);  // the question only
                // After No, none of the four write commands reached the radio.
                EXPECT_EQ(writeFrames, 0u);
                EXPECT_EQ(other.config().id, c.otherId);
                EXPECT_EQ(other.config().channel, 5);
            }
            expectTerminalRestored();
        }
    }
    line->attach(&radio);
}

TEST_F(EngineTest, WhatTheWindowDoesNotHoldIsKeptFromTheRadioFound)
{
    // Never read: no air rate in the hidden list, no channel, no serial rate or parity selected.
    radio.config().airRate = 4;
    // Channel 200 lies outside what the list holds. Index -1 everywhere below means nothing is
    // selected.
    radio.config().channel = 200;
    radio.config().parityIdx = 1;
    view.airBaud = view.chnn = view.radioSerBaud = view.radioParity = -1;
    view.editId = "010203";
    engine.Speed_WClick();
    runToEnd();
    EXPECT_EQ(lastText(), "Write correct!");
    // Unselected controls send back what the search found: air rate 4, channel 200, 9600 with odd
    // parity.
    EXPECT_EQ(radio.config().airRate, 4);
    EXPECT_EQ(radio.config().channel, 200);
    EXPECT_EQ(radio.config().baudIdx, 1);
    EXPECT_EQ(radio.config().parityIdx, 1);
    EXPECT_EQ(radio.config().id, (RadioIdBytes{0x01, 0x02, 0x03}));
    EXPECT_EQ(link.ParityIdx, 1);
    EXPECT_EQ(engine.lastWrite().serialCode, 0x21);
}

TEST_F(EngineTest, FrameSentAndPortFollowUpAgreeWhateverTheListsHold)
{
    struct Case {
        std::uint8_t radioBaud, radioParity;  // where the radio is
        int serBaud, parity;                  // the lists (-1: nothing selected, as after a failed read)
        Candidate after;
    };
    // An empty list keeps what the radio has, in the frame and at the port alike.
    const Case cases[] = {
        {1, 0, 1, 0, {9600, 0}}, {1, 0, -1, 0, {9600, 0}}, {1, 0, 1, -1, {9600, 0}}, {1, 0, -1, -1, {9600, 0}},
        {1, 2, -1, -1, {9600, 2}}, {2, 1, -1, 0, {4800, 0}}, {2, 1, 3, -1, {2400, 1}},
    };
    // Each case gives the radio's line, the lists, and the line expected afterwards. For example,
    // a radio at 4800 O with the rate list empty and parity N ends at 4800 N: the rate comes from
    // the radio and the parity from the list.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.radioBaud) << "/" << int(c.radioParity) << " lists " << c.serBaud
                                        << "/" << c.parity);
        sim::SimulatedRadio fresh;
        fresh.config().baudIdx = c.radioBaud;
        fresh.config().parityIdx = c.radioParity;
        line->attach(&fresh);
        link.ClosePort();
        dialogs.shown.clear();
        // Two stop bits survive the search's probe settings but not ApplyLineSettings. (Only with a
        // radio without parity: eleven bits a character would let another parity pass as none.)
        const bool twoStop = c.radioParity == 0;
        // The port starts at 9600, with the stop bits chosen for the case, before the click.
        ASSERT_TRUE(line->setSettings({9600, 1, 8, 0, twoStop ? TwoStopBits : OneStopBit}));
        view.radioSerBaud = c.serBaud;
        view.radioParity = c.parity;
        engine.Speed_WClick();
        runToEnd();
        EXPECT_EQ(lastText(), "Write correct!");
        EXPECT_EQ((Candidate{fresh.line().baud, fresh.line().parity}), c.after);
        EXPECT_EQ(candidateOf(line->hostSettings()), c.after);
        // The frame sent (seen on the radio's line), the host port and the link state must all
        // agree.
        EXPECT_EQ((Candidate{BaudTable[link.BaudIdx].rate, link.ParityIdx}), c.after);
        // A line the port already had is left alone.
        const bool moved = c.after != Candidate{sim::RadioRates[c.radioBaud], c.radioParity};
        if (twoStop) {
            // Two stop bits survive only when the line did not move.
            EXPECT_EQ(line->hostSettings().StopBits, moved ? OneStopBit : TwoStopBits);
        }
    }
    line->attach(&radio);
}

TEST_F(EngineTest, WriteRefusesAnIdentityThatIsNotSixDigitsBeforeAnythingStarts)
{
    // Empty, five digits, a space and seven digits are all refused.
    for (const QString& id : {QString(), QString("12345"), QString("12 456"), QString("1234567")}) {
        SCOPED_TRACE(id.toStdString());
        dialogs.shown.clear();
        view.editId = id;
        engine.Speed_WClick();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(lastText(), "Please input a 6-digit ID");
        // Nothing was opened, no timer started, no phase began, and the status panel is unchanged.
        EXPECT_TRUE(opener.attempts.empty());
        EXPECT_FALSE(link.isOpen());
        EXPECT_TRUE(timers.on.empty());
        EXPECT_TRUE(view.phases.empty());
        EXPECT_EQ(linkView.panels[2], "XXXX-X-1");
        // 200 ticks show that nothing goes out later either.
        for (int i = 0; i < 200; ++i)
            tick();
        EXPECT_TRUE(line->hostWrites().empty());
    }
}

TEST_F(EngineTest, WriteCommandsAreEnabledByTheFirstSuccessfulRead)
{
    // Model 5 is found but refused by the read.
    radio.config().model = 5;
    engine.Speed_RClick();
    runToEnd();
    // A failed read does not enable writing.
    EXPECT_EQ(view.writeEnables, 0);
    radio.config().model = 3;
    engine.Speed_RClick();
    runToEnd();
    // Writing is enabled once, by the successful read.
    EXPECT_EQ(view.writeEnables, 1);
    EXPECT_EQ(lastText(), "Read correct!");
}

TEST_F(EngineTest, PortClosedOrGoneMidSequenceEndsItWithOneMessage)
{
    struct Case {
        const char* what;
        int stage;  // 0 searching, 1 reading, 2 writing, 3 verifying
        bool unplug;
        int english;
        const char* text;
        const char* caption;
        const char* detail;
    };
    // Closing the port and unplugging it give the same texts. During a write the detail adds what
    // the radio took; during a verify it does not.
    const Case cases[] = {
        {"closed while searching", 0, false, 1, "Connect error!", "", "Port disconnected"},
        {"closed while reading", 1, false, 1, "Read error!", "", "Port disconnected"},
        {"closed while reading, Chinese", 1, false, 0, "参数读取失败", "读参数", "串口已断开"},
        {"unplugged while searching", 0, true, 1, "Connect error!", "", "Port disconnected"},
        {"unplugged while searching, Chinese", 0, true, 0, "检测电台失败", "参数", "串口已断开"},
        {"unplugged while reading", 1, true, 1, "Read error!", "", "Port disconnected"},
        {"unplugged while writing", 2, true, 1, "Write error!", "",
         "Port disconnected\nair rate, identity written; channel, serial settings not written"},
        {"unplugged while writing, Chinese", 2, true, 0, "参数设置失败", "写参数",
         "串口已断开\n已写入: 空中速率、ID码; 未写入: 信道号、串口设置"},
        {"unplugged while verifying", 3, true, 1, "Verify error!", "", "Port disconnected"},
    };
    // Each case's radio lives to the end of the test, because a line added earlier may still refer
    // to it.
    std::vector<std::unique_ptr<sim::SimulatedRadio>> radios;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lang.IsEnglish = static_cast<std::uint8_t>(c.english);
        radios.push_back(std::make_unique<sim::SimulatedRadio>());
        sim::SimulatedRadio* fresh = radios.back().get();
        line = opener.add("COM1", fresh);
        link.ClosePort();
        dialogs.shown.clear();
        // Every message comes after the sequence has ended: no engine timer, no progress window.
        std::vector<bool> busyWhileShown;
        // Records, for each message shown, whether the engine or the progress window was still up.
        // The only acceptable record is a single false.
        dialogs.whileShown = [&] { busyWhileShown.push_back(engineOn() || view.progressVisible); };
        view.autoTrtt = true;
        view.editId = "123456";
        if (c.stage == 0)
            fresh->config().baudIdx = 4;  // keeps the search going
        if (c.stage >= 2)
            engine.Speed_WClick();
        else
            engine.Speed_RClick();
        // TriesLeft 20 means two candidates failed and the third is being tried. Stage 3 waits for
        // the verify hand-over; the other stages stop at step 2.
        if (c.stage == 0)
            runUntil([&] { return engine.TriesLeft == 20; });
        else if (c.stage == 3)
            runUntil([&] { return view.phases.back().caption == "Verify" && engine.Connecting == 0; });
        else
            runUntil([&] { return engine.Connecting == 0 && engine.StepIndex == 2; });
        if (c.unplug)
            line->unplug();
        else
            link.ClosePort();
        // One tick lets the engine notice the closed or lost port.
        tick();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.last().text, c.text);
        EXPECT_EQ(dialogs.last().caption, c.caption);
        EXPECT_EQ(dialogs.last().detail, QString::fromUtf8(c.detail));
        EXPECT_EQ(busyWhileShown, std::vector<bool>{false});
        dialogs.whileShown = nullptr;
        // Even the Chinese failure offers only Ok here: no Retry after the port has gone.
        EXPECT_EQ(dialogs.last().buttons, MsgButtons::Ok);
        EXPECT_EQ(engine.Connecting, 0);
        expectTerminalRestored();
        // 100 more ticks bring no second message from the lost port.
        for (int i = 0; i < 100; ++i)
            tick();
        EXPECT_EQ(dialogs.shown.size(), 1u);
        // The link holds no loss still waiting to be reported.
        EXPECT_FALSE(link.lossPending());
    }
}

TEST_F(EngineTest, RadioUnpluggedByItsFaultEndsTheWrite)
{
    engine.Speed_WClick();
    // Halts at step 1 with its frame pending: the identity frame goes out, then the radio's fault
    // takes the port away.
    runUntil([&] { return engine.Connecting == 0 && engine.StepIndex == 1 && engine.SendPending == 1; });
    radio.injectFault(Fault::Unplug);
    runToEnd();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Write error!");
    EXPECT_EQ(dialogs.shown[0].detail, "Port disconnected\nair rate written; identity not confirmed; channel, serial settings not written");
    // The link has closed the port.
    EXPECT_FALSE(link.isOpen());
    EXPECT_FALSE(view.progressVisible);
}

TEST_F(EngineTest, NoIdlePortStartsNothing)
{
    line->unplug();  // COM1 can no longer be opened, and there is no other port
    engine.Speed_RClick();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(lastText(), "No idle Port!");
    EXPECT_FALSE(engineOn());
    EXPECT_TRUE(view.phases.empty());
}

// ---------------------------------------------------------------- replies that answer another query

TEST_F(EngineTest, SecondReadClickWhileTheFirstProbeIsAnsweredReadsTheRealValues)
{
    // With a 100 ms turnaround, the first probe's reply arrives about 116 ms after it left (7.3 ms
    // query, 100 ms, 8.3 ms reply at 9600). Gaps of 80 to 150 ms put the second click before,
    // during and after that arrival.
    radio.config().turnaroundNs = 100'000'000;
    radio.config().channel = 5;
    radio.config().airRate = 2;
    radio.config().id = {0x65, 0x43, 0x21};
    for (int gap = 8; gap <= 15; ++gap) {
        SCOPED_TRACE(testing::Message() << "second click after " << gap * 10 << " ms");
        link.ClosePort();
        dialogs.shown.clear();
        view.editId.clear();
        // Cleared so that each field must come from this read.
        view.chnn = view.airBaud = -1;
        engine.Speed_RClick();
        for (int i = 0; i < gap; ++i)
            tick();
        // The second click restarts the search; the first probe's late reply must not pass as an
        // answer to a later query.
        engine.Speed_RClick();
        runToEnd();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(lastText(), "Read correct!");
        EXPECT_EQ(view.editId, "654321");
        EXPECT_EQ(view.chnn, 4);
        EXPECT_EQ(view.airBaud, 2);
        EXPECT_EQ(view.editModelVer, "ZEP3");
    }
}

TEST_F(EngineTest, SecondWriteClickWritesTheWindowsValuesAndNothingElse)
{
    radio.config().turnaroundNs = 100'000'000;
    // Gaps of 80 ms and 150 ms: before and after the first probe's reply.
    for (int gap = 8; gap <= 15; gap += 7) {
        SCOPED_TRACE(testing::Message() << "second click after " << gap * 10 << " ms");
        radio.config() = sim::RadioConfig{};
        radio.config().turnaroundNs = 100'000'000;
        link.ClosePort();
        dialogs.shown.clear();
        fields.ShownId.reset();  // a typed identity: no radio's values to guard
        view.editId = "246810";
        view.chnn = 7;
        engine.Speed_WClick();
        for (int i = 0; i < gap; ++i)
            tick();
        engine.Speed_WClick();
        runToEnd();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(lastText(), "Write correct!");
        EXPECT_EQ(radio.config().id, (RadioIdBytes{0x24, 0x68, 0x10}));
        // Index 7 gives channel 8; air rate 1 is the fixture's view.airBaud.
        EXPECT_EQ(radio.config().channel, 8);
        EXPECT_EQ(radio.config().airRate, 1);
    }
}

TEST_F(EngineTest, LateReplyOfAFailedStepIsNotTheAnswerAfterAChineseRetry)
{
    lang.IsEnglish = 0;
    radio.config().channel = 6;
    radio.config().airRate = 4;
    radio.config().id = {0x11, 0x22, 0x33};
    engine.Speed_RClick();
    runUntil([&] { return engine.Connecting == 0 && engine.StepIndex == 1 && engine.SendPending == 1; });
    // The air-rate query is answered only after its step has timed out, while the retried read runs.
    radio.config().turnaroundNs = 700'000'000;
    dialogs.answers = {MsgAnswer::Retry};
    // The turnaround is shortened as soon as the failure is shown, so the retried read gets quick
    // answers and the late reply lands among them.
    dialogs.whileShown = [&] { radio.config().turnaroundNs = 5'000'000; };
    runToEnd();
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].text, "参数读取失败");
    EXPECT_EQ(dialogs.shown[1].text, "参数读取成功");
    EXPECT_EQ(view.editId, "112233");
    // The radio's channel 6 shows as index 5, and identity and air rate are the radio's, not
    // values taken from the late reply.
    EXPECT_EQ(view.chnn, 5);
    EXPECT_EQ(view.airBaud, 4);
}

TEST_F(EngineTest, FrameOfAnotherCommandIsPutAsideAndTheAnswerBehindItTaken)
{
    struct Case {
        const char* what;
        Bytes before;  // arrives ahead of the answer to the identity query
        const char* message;
    };
    // Complete frames of other commands and a stray byte are passed over. Half a frame ahead of
    // the answer costs the step its answer.
    const Case cases[] = {
        {"reply to the channel query", {0x55, 0xAA, 0x03, 0x24, 0x05, 0x00, 0x2C}, "Read correct!"},
        {"write acknowledgement", {0x55, 0xAA, 0x02, 0x20, 0x00, 0x22}, "Read correct!"},
        {"a stray byte", {0x00}, "Read correct!"},
        {"half a frame", {0x55, 0xAA, 0x03, 0x24}, "Read error!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        link.ClosePort();
        dialogs.shown.clear();
        engine.Speed_RClick();
        runUntil([&] { return engine.Connecting == 0 && engine.StepIndex == 3 && engine.SendPending == 1; });
        tick();  // the identity query goes out; its answer is under way
        ASSERT_EQ(line->hostWrites().back().bytes, (Bytes{0x55, 0xAA, 0x03, 0x26, 0x00, 0x00, 0x29}));
        // The bytes land in the port's queue ahead of the answer.
        std::vector<std::uint8_t> queued = c.before;
        // 20 ms lets the answer reach the port's queue. It is then drained and put back behind the
        // case's bytes.
        line->advanceMs(20);
        std::uint8_t answer[32];
        std::uint32_t errors = 0;
        CommStatus status;
        ASSERT_TRUE(line->poll(errors, status));
        const std::size_t got = line->read(answer, status.cbInQue);
        queued.insert(queued.end(), answer, answer + got);
        // The queue now holds the case's bytes followed by the answer.
        line->injectReceived(queued);
        runToEnd();
        EXPECT_EQ(lastText(), c.message);
        if (std::string(c.message) == "Read correct!") {
            EXPECT_EQ(view.editId, "123456");
        }
    }
}

TEST_F(EngineTest, ReadThenWriteUntouchedSendsExactlyWhatWasRead)
{
    // Generated: every channel and every air-rate byte (two permutations of 0..255 in one sweep),
    // every serial rate and parity, identities with and without non-decimal bytes.
    auto bcd = [](int v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); };
    // written counts identities that are six decimal digits; nonDecimal counts the rest.
    int written = 0, nonDecimal = 0;
    for (int v = 0; v < 256; ++v) {
        sim::RadioConfig state;
        state.channel = static_cast<std::uint8_t>(v);
        // 37 is odd, so v × 37 mod 256 takes every byte value exactly once as v runs from 0 to
        // 255.
        state.airRate = static_cast<std::uint8_t>((v * 37) % 256);
        // Rates cycle through all seven indexes and parity through all three.
        state.baudIdx = static_cast<std::uint8_t>(v % 7);
        state.parityIdx = static_cast<std::uint8_t>((v / 7) % 3);
        // The outer bytes are always decimal. The middle byte v has both nibbles 0 to 9 for 100 of
        // the 256 values, so both kinds of identity come up far more than 50 times.
        state.id = {bcd(v % 100), static_cast<std::uint8_t>(v), bcd((v * 7) % 100)};
        const Candidate at{sim::RadioRates[state.baudIdx], state.parityIdx};
        SCOPED_TRACE(testing::Message() << "channel " << v << ", air " << int(state.airRate) << ", line " << at
                                        << ", ID " << IdText(state.id).toStdString());
        sim::SimulatedRadio r(state);
        line->attach(&r);
        link.ClosePort();
        // The port dialog opens the port at the radio's rate, so that 600 and 300 bit/s are searched too.
        linkView.baud = state.baudIdx;
        linkView.parity = 0;
        link.OpenChosenPort();
        ASSERT_TRUE(link.isOpen());
        dialogs.shown.clear();
        engine.Speed_RClick();
        runToEnd();
        ASSERT_EQ(lastText(), "Read correct!");
        // Frames received before the write, so only the write's frames are collected.
        const std::size_t framesBefore = r.frames().size();
        engine.Speed_WClick();
        runToEnd();
        std::vector<Bytes> writes;
        for (std::size_t i = framesBefore; i < r.frames().size(); ++i) {
            const std::uint8_t cmd = r.frames()[i][3];
            // The four write commands, which arrive in the order air rate, identity, channel,
            // serial settings.
            if (cmd == 0x20 || cmd == 0x32 || cmd == 0x07 || cmd == 0x28)
                writes.push_back(r.frames()[i]);
        }
        // Every identity goes back as the bytes the radio holds, decimal digits or not.
        (IsSixDigitId(IdText(state.id)) ? written : nonDecimal) += 1;
        EXPECT_EQ(lastText(), "Write correct!");
        ASSERT_EQ(writes.size(), 4u);
        EXPECT_EQ(writes[0][5], state.airRate);
        EXPECT_EQ(Bytes(writes[1].begin() + 4, writes[1].begin() + 7), Bytes(state.id.begin(), state.id.end()));
        EXPECT_EQ(writes[2][4], state.channel);
        // The serial frame must carry the radio's own rate and parity code.
        EXPECT_EQ(writes[3][4], SerialCode({state.baudIdx, state.parityIdx}));
        // The radio holds what it held.
        EXPECT_EQ(r.config().channel, state.channel);
        EXPECT_EQ(r.config().airRate, state.airRate);
        EXPECT_EQ(r.config().id, state.id);
        EXPECT_EQ(r.config().baudIdx, state.baudIdx);
        EXPECT_EQ(r.config().parityIdx, state.parityIdx);
    }
    // Both kinds of identity were exercised.
    EXPECT_GT(written, 50);
    EXPECT_GT(nonDecimal, 50);
    line->attach(&radio);
}
