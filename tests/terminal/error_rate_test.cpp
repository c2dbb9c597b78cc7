// SPDX-License-Identifier: GPL-3.0-or-later
// Two stations joined by an air link: whatever one device transmits arrives at the other's receiver.
#include "terminal_bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string_view>

using namespace rt;
using namespace rt::test;

namespace {

using Filter = std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)>;

class Air {
public:
    Air(Station& a, Station& b) : a_(a), b_(b) {}

    Filter aToB, bToA;  // empty: carried unchanged
    int tick = 0;

    // One 10 ms tick of both main windows: Timer_TrttData every tick, Timer_RecData every fifth.
    void step()
    {
        ++tick;
        for (Station* s : {&a_, &b_}) {
            if (s->trttTimerOn())
                s->term.Timer_TrttDataTimer();
            carry();
            if (tick % 5 == 0 && s->linkView.recDataTimer)
                s->term.Timer_RecDataTimer();
            carry();
        }
    }
    void run(int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            step();
    }
    // Runs until `s` has judged `judged` sends; returns the tick of that judgement, or -1.
    int runUntilJudged(Station& s, int judged, int cap = 2000)
    {
        for (int i = 0; i < cap; ++i) {
            if (s.term.TestSendCnt >= judged)
                return tick;
            step();
        }
        return -1;
    }

private:
    void carry()
    {
        carryOne(a_, b_, aSent_, aToB);
        carryOne(b_, a_, bSent_, bToA);
    }
    static void carryOne(Station& from, Station& to, std::size_t& sent, const Filter& filter)
    {
        if (from.dev->tx.size() == sent)
            return;
        std::vector<std::uint8_t> bytes(from.dev->tx.begin() + static_cast<std::ptrdiff_t>(sent), from.dev->tx.end());
        sent = from.dev->tx.size();
        if (filter)
            bytes = filter(bytes);
        to.arrive(bytes);
    }

    Station& a_;
    Station& b_;
    std::size_t aSent_ = 0, bSent_ = 0;
};

const Filter Drop = [](std::vector<std::uint8_t>) { return std::vector<std::uint8_t>{}; };
const Filter Garble = [](std::vector<std::uint8_t> v) {
    if (!v.empty())
        v[0] ^= 0x20;
    return v;
};

struct Pair {
    Station rec{true};
    Station ans{true};
    Air air{rec, ans};

    explicit Pair(const QString& text = QStringLiteral("hello radio\nline two"))
    {
        rec.view.record = true;
        rec.view.trtt = text;
        ans.view.trtt = QStringLiteral("anything");  // the test starts only with something to send
    }
    void start()
    {
        ans.term.PanelTrttTestClick();
        rec.term.PanelTrttTestClick();
    }
    // Edit1, Edit2, Edit4, Edit3 of the recording station.
    std::vector<QString> boxes() const
    {
        const auto& e = rec.view.edits;
        return {e[1], e[2], e[4], e[3]};
    }
};

using Boxes = std::vector<QString>;

} // namespace

TEST(ErrorRateTest, StartSetsUpTheRecordingStation)
{
    Pair p;
    p.rec.view.period = QStringLiteral("1000");
    p.rec.term.TestOkCnt = 7;
    p.start();
    EXPECT_EQ(p.rec.term.TrttTestOn, 1);
    EXPECT_TRUE(p.rec.view.bevelLowered);
    EXPECT_EQ(p.rec.view.period, QStringLiteral("2000"));
    EXPECT_TRUE(p.rec.view.autoTrtt);
    EXPECT_FALSE(p.rec.view.autoTrttEnabled);
    EXPECT_TRUE(p.rec.trttTimerOn());
    EXPECT_EQ(p.rec.term.TestOkCnt, 0);
    EXPECT_EQ(p.boxes(), (Boxes{"0", "0", "0", "0"}));
    // The answering station only gathers and answers.
    EXPECT_TRUE(p.ans.view.bevelLowered);
    EXPECT_FALSE(p.ans.view.autoTrtt);
    EXPECT_FALSE(p.ans.view.autoTrttEnabled);
    EXPECT_FALSE(p.ans.trttTimerOn());
    EXPECT_TRUE(p.rec.dialogs.shown.empty());
    EXPECT_TRUE(p.ans.dialogs.shown.empty());
}

TEST(ErrorRateTest, PerfectEchoesScoreFullyAlsoWithDisplaysStopped)
{
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "display stopped" : "display running");
        Pair p;
        if (stopped) {
            p.rec.term.Button1Click();
            p.ans.term.Button1Click();
        }
        p.start();
        const int first = p.air.runUntilJudged(p.rec, 1);
        EXPECT_EQ(first, 134);  // the period "2000": 2000 / 15 + 1 ticks
        EXPECT_EQ(p.boxes(), (Boxes{"0", "0", "0", "0"}));

        // The echo comes back, the line goes quiet for 12 polls, and the next send goes out at once.
        const int second = p.air.runUntilJudged(p.rec, 2);
        EXPECT_GT(second, first);
        EXPECT_LT(second - first, 134);
        EXPECT_EQ(p.boxes(), (Boxes{"1", "1", "0", "100.0000"}));

        p.air.runUntilJudged(p.rec, 5);
        EXPECT_EQ(p.boxes(), (Boxes{"4", "4", "0", "100.0000"}));
        // The echo reply is not a terminal send.
        EXPECT_EQ(p.ans.term.TxTotal, 0);
        EXPECT_EQ(p.ans.view.panels[4], QStringLiteral("TX :0"));
        EXPECT_EQ(p.rec.term.RxTotal, stopped ? 0 : 4 * 21);  // "hello radio\r\nline two" is 21 bytes
    }
}

TEST(ErrorRateTest, MissingEchoCountsOnlyAsAJudgedSend)
{
    Pair p;
    p.start();
    p.air.runUntilJudged(p.rec, 2);
    p.air.bToA = Drop;
    const int before = p.air.tick;
    p.air.runUntilJudged(p.rec, 3);
    EXPECT_EQ(p.air.tick - before, 134);  // nothing came back: only the period sends
    EXPECT_EQ(p.boxes(), (Boxes{"2", "1", "0", "50.0000"}));
    p.air.bToA = nullptr;
    p.air.runUntilJudged(p.rec, 4);
    EXPECT_EQ(p.boxes(), (Boxes{"3", "2", "0", "66.6667"}));
}

TEST(ErrorRateTest, WrongEchoCountsAsAnError)
{
    Pair p;
    p.start();
    p.air.runUntilJudged(p.rec, 2);
    p.air.bToA = Garble;
    p.air.runUntilJudged(p.rec, 3);
    EXPECT_EQ(p.boxes(), (Boxes{"2", "1", "1", "50.0000"}));
    p.air.bToA = nullptr;
    p.air.runUntilJudged(p.rec, 4);
    EXPECT_EQ(p.boxes(), (Boxes{"3", "2", "1", "66.6667"}));
}

TEST(ErrorRateTest, EchoesAreJudgedAgainstTheBytesSent)
{
    struct Case {
        const char16_t* memo;
        bool hex;
        const char* encoding;
        LineEnding ending;
        QByteArray wire;  // what one send puts on the line
    };
    const Case cases[] = {
        {u"48 69", true, "UTF-8", LineEnding::CrLf, "Hi"},
        {u"0x00 0x41 00", true, "UTF-8", LineEnding::None, QByteArray("\0A\0", 3)},  // zero bytes go and come back
        {u"\u4E2D\u6587", false, "GB18030", LineEnding::None, "\xD6\xD0\xCE\xC4"},
        {u"ping", false, "UTF-8", LineEnding::CrLf, "ping\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wire.toHex(' ').toStdString());
        Pair p(QString::fromUtf16(c.memo));
        p.rec.view.trttHex = c.hex;
        p.rec.chooseEncoding(QString::fromLatin1(c.encoding));
        p.rec.view.ending = c.ending;
        p.start();
        p.air.runUntilJudged(p.rec, 4);
        EXPECT_EQ(asArray(p.ans.dev->tx).left(static_cast<qsizetype>(c.wire.size())), c.wire);
        EXPECT_EQ(p.boxes(), (Boxes{"3", "3", "0", "100.0000"}));
    }
}

TEST(ErrorRateTest, EditedSendTextIsComparedFromThenOn)
{
    Pair p;
    p.start();
    p.air.runUntilJudged(p.rec, 2);
    p.rec.view.trtt = QStringLiteral("new text");
    // The next judgement sees the old text's echo; the one after sees the new text come back.
    p.air.runUntilJudged(p.rec, 3);
    EXPECT_EQ(p.boxes(), (Boxes{"2", "1", "1", "50.0000"}));
    p.air.runUntilJudged(p.rec, 4);
    EXPECT_EQ(p.boxes(), (Boxes{"3", "2", "1", "66.6667"}));
    EXPECT_TRUE(asArray(p.ans.dev->tx).endsWith("new text"));
}

TEST(ErrorRateTest, StopKeepsTheBoxesAndEndsAnswering)
{
    Pair p;
    p.start();
    p.air.runUntilJudged(p.rec, 2);
    p.rec.term.PanelTrttTestClick();
    p.ans.term.PanelTrttTestClick();
    EXPECT_EQ(p.rec.term.TrttTestOn, 0);
    EXPECT_FALSE(p.rec.view.bevelLowered);
    EXPECT_FALSE(p.rec.view.autoTrtt);
    EXPECT_TRUE(p.rec.view.autoTrttEnabled);
    EXPECT_FALSE(p.rec.trttTimerOn());
    EXPECT_TRUE(p.ans.view.autoTrttEnabled);
    EXPECT_EQ(p.rec.view.period, QStringLiteral("2000"));
    EXPECT_EQ(p.boxes(), (Boxes{"1", "1", "0", "100.0000"}));

    const std::size_t answered = p.ans.dev->tx.size();
    p.rec.term.Button_ManulTrttClick();
    p.air.run(500);
    EXPECT_EQ(p.ans.dev->tx.size(), answered);
    EXPECT_TRUE(p.ans.term.EchoText.isEmpty());
    EXPECT_EQ(p.boxes(), (Boxes{"1", "1", "0", "100.0000"}));
}

TEST(ErrorRateTest, AnsweringStationRepliesOnTheTwelfthQuietPoll)
{
    Station ans;
    ans.view.trtt = QStringLiteral("x");
    ans.term.PanelTrttTestClick();
    ans.arrive(std::string_view("abc\0zz", 6));
    ans.term.Timer_RecDataTimer();
    ans.arrive("de");
    ans.term.Timer_RecDataTimer();
    for (int poll = 1; poll <= 11; ++poll) {
        ans.term.Timer_RecDataTimer();
        ASSERT_TRUE(ans.dev->tx.empty()) << poll;
    }
    ans.term.Timer_RecDataTimer();
    EXPECT_EQ(asArray(ans.dev->tx), QByteArray("abc\0zzde", 8));  // every byte, the zero byte too
    EXPECT_EQ(ans.term.RecIdleTicks, 0);
    EXPECT_TRUE(ans.term.EchoText.isEmpty());
    EXPECT_EQ(ans.term.TxTotal, 0);
}

// A line that never goes quiet: the answering station returns what it gathers in pieces, every byte
// in order, and holds no more than a piece meanwhile.
TEST(ErrorRateTest, AnsweringStationEchoesANeverQuietLineInBoundedPieces)
{
    Station ans;
    ans.view.trtt = QStringLiteral("x");
    ans.term.PanelTrttTestClick();
    QByteArray stream;
    for (int poll = 0; poll < 300; ++poll) {
        QByteArray chunk(1000, '\0');
        for (qsizetype i = 0; i < chunk.size(); ++i)
            chunk[i] = static_cast<char>((poll * 7 + i) % 256);  // zero bytes too
        stream += chunk;
        ans.arrive(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())));
        ans.term.Timer_RecDataTimer();
        ASSERT_LT(ans.term.EchoText.size(), EchoHoldMax + qsizetype{RecChunkMax}) << poll;
        ASSERT_EQ(static_cast<qsizetype>(ans.dev->tx.size()) + ans.term.EchoText.size(), stream.size()) << poll;
    }
    EXPECT_GT(ans.dev->tx.size(), 290'000u);  // returned while the line was still busy
    for (int poll = 0; poll < 12; ++poll)
        ans.term.Timer_RecDataTimer();
    EXPECT_EQ(asArray(ans.dev->tx), stream);
    EXPECT_TRUE(ans.term.EchoText.isEmpty());
    EXPECT_EQ(ans.term.TxTotal, 0);
}

// The recording station on a line that never goes quiet keeps a bounded echo and judges it right; a
// long send's exact echo in many pieces is still exact.
TEST(ErrorRateTest, RecordingStationKeepsABoundedEchoAndJudgesItRight)
{
    const QByteArray longText(10000, 'L');
    const QByteArray atBound(3 + EchoHoldMax, 'q');
    struct Case {
        const char* what;
        QByteArray sent;      // Memo_Trtt of the first send
        QByteArray arriving;  // what comes back before the next send, 1000 bytes a poll
        QByteArray next;      // Memo_Trtt of the next send, whose judgement counts what came back
        bool exact;
    };
    const Case cases[] = {
        {"endless stream", "hello", QByteArray(300000, 'z'), "hello", false},
        {"long exact echo", longText, longText, longText, true},
        // What is kept happens to equal the next send: what came beyond it still makes it wrong.
        {"kept part equals the next send", "abc", atBound + "tail", atBound, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Station rec;
        rec.view.record = true;
        rec.view.trtt = QString::fromLatin1(c.sent);
        rec.term.PanelTrttTestClick();
        rec.term.TrttTicks = 1000;
        rec.term.Timer_TrttDataTimer();
        ASSERT_EQ(asArray(rec.dev->tx), c.sent);
        qsizetype most = 0;
        for (qsizetype at = 0; at < c.arriving.size(); at += 1000) {
            const QByteArray chunk = c.arriving.mid(at, 1000);
            rec.arrive(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())));
            rec.term.Timer_RecDataTimer();
            most = std::max(most, rec.term.EchoText.size());
        }
        EXPECT_LE(most, c.sent.size() + EchoHoldMax);
        rec.view.trtt = QString::fromLatin1(c.next);
        rec.term.TrttTicks = 1000;
        rec.term.Timer_TrttDataTimer();
        EXPECT_EQ(rec.term.TestSendCnt, 2);
        EXPECT_EQ(rec.term.TestOkCnt, c.exact ? 1 : 0);
        EXPECT_EQ(rec.term.TestErrCnt, c.exact ? 0 : 1);
        EXPECT_TRUE(rec.term.EchoText.isEmpty());
    }
}

TEST(ErrorRateTest, RecordingWithoutPortRunsButSendsNothing)
{
    Station rec(true, false);
    rec.view.record = true;
    rec.view.trtt = QStringLiteral("abc");
    rec.term.PanelTrttTestClick();
    ASSERT_EQ(rec.dialogs.shown.size(), 1u);
    EXPECT_TRUE(rec.dialogs.last().box);
    EXPECT_EQ(rec.dialogs.last().text, QStringLiteral("Port not opened"));
    EXPECT_EQ(rec.dialogs.last().caption, QStringLiteral("Write"));
    EXPECT_EQ(rec.term.TrttTestOn, 1);
    EXPECT_TRUE(rec.view.bevelLowered);
    EXPECT_FALSE(rec.view.autoTrtt);
    EXPECT_FALSE(rec.view.autoTrttEnabled);
    EXPECT_FALSE(rec.trttTimerOn());
}

TEST(ErrorRateTest, RateIsShownWithFourDecimals)
{
    struct Case {
        int ok, sent;
        const char* shown;
    };
    const Case cases[] = {
        {0, 5, "0.0000"}, {1, 1, "100.0000"}, {2, 3, "66.6667"}, {1, 3, "33.3333"},
        {1, 8, "12.5000"}, {1, 128, "0.7813"},  // an exact half rounds up
        {99999, 100000, "99.9990"},
    };
    for (const Case& c : cases) {
        const float rate = static_cast<float>(static_cast<double>(c.ok) * 100.0 / c.sent);
        EXPECT_EQ(FormatRate(rate), QString::fromLatin1(c.shown)) << c.ok << '/' << c.sent;
    }
}
