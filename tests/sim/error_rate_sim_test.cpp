// SPDX-License-Identifier: GPL-3.0-or-later
// The error-rate test of the terminal core, run as a recording station against the simulated radio's
// far station: the bytes take their wire time, the air hops and the far end's quiet time.
#include "sim/sim_port.h"
#include "sim/simulated_radio.h"
#include "terminal/terminal_bench.h"

#include <gtest/gtest.h>

using namespace rt;
using namespace rt::sim;
using namespace rt::test;

namespace {

struct SimStation {
    SimulatedRadio radio;
    SimOpener opener;
    std::shared_ptr<SimLine> line = opener.add(QStringLiteral("COM1"), &radio);
    RecordingDialogs dialogs;
    Language lang;
    FakeTimers timers;
    FakeLinkView linkView;  // COM1, 9600, no parity: the radio's own settings
    FakeTerminalView view;
    TempSettings settingsFile;
    SerialLink link{opener, dialogs, lang, linkView, linkView};
    Terminal term{link, dialogs, lang, timers, view, settingsFile.settings};
    int tick = 0;

    explicit SimStation(const RadioConfig& config) : radio(config)
    {
        lang.IsEnglish = 1;
        link.OpenChosenPort();
        view.record = true;
        view.trtt = QStringLiteral("hello radio\nline two");  // 21 bytes on the line
    }
    // 10 ms of the main window: Timer_TrttData every tick, Timer_RecData every fifth.
    void step()
    {
        line->advanceMs(10);
        ++tick;
        if (timers.timerOn(TimerId::TrttData))
            term.Timer_TrttDataTimer();
        if (tick % 5 == 0 && linkView.recDataTimer)
            term.Timer_RecDataTimer();
    }
    bool runUntilJudged(int judged)
    {
        for (int i = 0; i < 100'000 && term.TestSendCnt < judged; ++i)
            step();
        return term.TestSendCnt >= judged;
    }
    // Edit1 (sends judged), Edit2 (exact echoes), Edit4 (wrong echoes), Edit3 (rate).
    std::vector<QString> boxes() const { return {view.edits[1], view.edits[2], view.edits[4], view.edits[3]}; }
};

RadioConfig far(FarMode mode, double corrupt = 0.0, std::uint64_t seed = 1)
{
    RadioConfig c;
    c.farMode = mode;
    c.corruptFraction = corrupt;
    c.seed = seed;
    return c;
}

using Boxes = std::vector<QString>;

} // namespace

TEST(ErrorRateOverTheAir, PerfectFarStationScoresFully)
{
    for (const FarMode mode : {FarMode::Answer, FarMode::Echo}) {
        SCOPED_TRACE(mode == FarMode::Answer ? "answering station" : "echoing station");
        SimStation s(far(mode));
        s.term.PanelTrttTestClick();
        ASSERT_TRUE(s.dialogs.shown.empty());
        ASSERT_TRUE(s.runUntilJudged(1));
        const int first = s.tick;
        EXPECT_EQ(first, 134);  // the period "2000" sends on every 134th tick
        EXPECT_EQ(s.boxes(), (Boxes{"0", "0", "0", "0"}));

        ASSERT_TRUE(s.runUntilJudged(11));
        EXPECT_EQ(s.boxes(), (Boxes{"10", "10", "0", "100.0000"}));
        // Each echo is judged as soon as the line has been quiet for 12 polls, sooner than the
        // period would send; the answering station's own quiet time comes on top of that.
        const int perSend = (s.tick - first) / 10;
        EXPECT_LT(perSend, 134);
        EXPECT_GT(perSend, mode == FarMode::Answer ? 120 : 60);
        EXPECT_EQ(s.radio.farReceivedCount(), 10u * 21u);  // the last send is still on its way
        EXPECT_EQ(s.term.RxTotal, 10 * 21);
    }
}

TEST(ErrorRateOverTheAir, CorruptedEchoesAreCountedAsErrors)
{
    SimStation s(far(FarMode::Answer, 0.02, 5));  // about one block in three has a bad byte
    s.term.PanelTrttTestClick();
    constexpr int judged = 41;
    ASSERT_TRUE(s.runUntilJudged(judged));
    const int ok = s.term.TestOkCnt, err = s.term.TestErrCnt;
    EXPECT_GT(err, 0);
    EXPECT_GT(ok, err);
    EXPECT_EQ(ok + err, judged - 1) << "every echo came back, right or wrong";
    EXPECT_LE(static_cast<std::uint64_t>(err), s.radio.farCorruptedCount());
    EXPECT_EQ(s.boxes(), (Boxes{QString::number(judged - 1), QString::number(ok), QString::number(err),
                                QString::number(ok * 100.0 / (judged - 1), 'f', 4)}));

    // The same seed gives the same count.
    SimStation again(far(FarMode::Answer, 0.02, 5));
    again.term.PanelTrttTestClick();
    ASSERT_TRUE(again.runUntilJudged(judged));
    EXPECT_EQ(again.term.TestErrCnt, err);
}

TEST(ErrorRateOverTheAir, SilentFarStationGivesNothingToJudge)
{
    SimStation s(far(FarMode::Silent));
    s.term.PanelTrttTestClick();
    ASSERT_TRUE(s.runUntilJudged(4));
    EXPECT_EQ(s.tick, 4 * 134);  // only the period sends
    EXPECT_EQ(s.boxes(), (Boxes{"3", "0", "0", "0.0000"}));
    EXPECT_EQ(s.term.RxTotal, 0);
    EXPECT_EQ(s.radio.farReceivedCount(), 3u * 21u);  // the last send is still on its way
}
