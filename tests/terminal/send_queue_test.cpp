// Sends go out through a queue that the port drains as its buffer takes them: a device that takes a
// few bytes at a time (FakeDevice::txRoom) stands for a slow line.
#include "terminal_bench.h"

#include <gtest/gtest.h>

#include <string>

using namespace rt;
using namespace rt::test;

namespace {

bool queueTimerOn(const Station& s) { return s.timers.timerOn(TimerId::TrttQueue); }

// The line takes `room` more bytes; one tick of Timer_TrttQueue hands them over.
void drain(Station& s, std::size_t room)
{
    s.dev->txRoom = room;
    if (queueTimerOn(s))
        s.term.Timer_TrttQueueTimer();
}

// A manual send of `text` on a line that takes `room` bytes at once.
void sendSlowly(Station& s, const QString& text, std::size_t room)
{
    s.dev->txRoom = room;
    s.view.trtt = text;
    s.term.Button_ManulTrttClick();
}

} // namespace

TEST(TerminalSendQueue, TxCountsWhatThePortTookAndTheButtonStopsWhileOutputWaits)
{
    for (const bool english : {true, false}) {
        Station s(english);
        sendSlowly(s, QStringLiteral("0123456789"), 3);
        // A short write counts as written: the rest waits.
        EXPECT_EQ(asArray(s.dev->tx), QByteArray("012"));
        EXPECT_EQ(s.term.TxTotal, 3);
        EXPECT_EQ(s.view.panels[4], QStringLiteral("TX : 3"));
        EXPECT_EQ(s.term.outputPending(), 7);
        EXPECT_TRUE(queueTimerOn(s));
        EXPECT_EQ(s.view.manulTrtt, english ? QStringLiteral("Stop") : QStringLiteral("停止发送"));

        drain(s, 0);  // a full buffer takes nothing; nothing is counted
        EXPECT_EQ(s.term.TxTotal, 3);
        drain(s, 4);
        EXPECT_EQ(s.term.TxTotal, 7);
        drain(s, 100);
        EXPECT_EQ(asArray(s.dev->tx), QByteArray("0123456789"));
        EXPECT_EQ(s.term.TxTotal, 10);
        EXPECT_EQ(s.term.outputPending(), 0);
        EXPECT_FALSE(queueTimerOn(s));
        EXPECT_EQ(s.view.manulTrtt, english ? QStringLiteral("Manual Send") : QStringLiteral("手动发送"));
        EXPECT_TRUE(s.dialogs.shown.empty());
    }
}

TEST(TerminalSendQueue, StopCloseAndProgrammingDropWhatWaitsAndSayHowMuch)
{
    enum How { Stop, ClosePort, Programming };
    struct Case {
        How how;
        bool english;
        std::uint32_t held;  // of the 4 bytes the port took, still in its buffer
        const char* text;
    };
    const Case cases[] = {
        {Stop, true, 0, "6 bytes were not sent."},
        {Stop, false, 0, "6 字节未发送。"},
        {ClosePort, true, 0, "6 bytes were not sent."},
        {ClosePort, false, 0, "6 字节未发送。"},
        {Programming, true, 0, "6 bytes were not sent."},
        // What the port's buffer still held is purged: not sent, and no longer counted as sent.
        {Stop, true, 3, "9 bytes were not sent."},
        {ClosePort, true, 3, "9 bytes were not sent."},
        {Programming, false, 3, "9 字节未发送。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Station s(c.english);
        s.view.period = QStringLiteral("0");
        sendSlowly(s, QStringLiteral("abcdefghij"), 4);
        s.dev->txHeld = c.held;
        s.clickAutoTrtt(true);
        // Timers go on while the message is up: nothing of the dropped output may go out then.
        s.dialogs.whileShown = [&] {
            drain(s, 100);
            if (s.trttTimerOn() && c.how != Programming)
                s.term.Timer_TrttDataTimer();
        };
        switch (c.how) {
        case Stop: s.term.Button_ManulTrttClick(); break;
        case ClosePort: s.term.Speed_CClick(); break;
        case Programming: s.term.TellNotSent(s.term.DropOutput()); break;
        }
        ASSERT_EQ(s.dialogs.shown.size(), 1u);
        EXPECT_EQ(s.dialogs.last().text, QString::fromUtf8(c.text));
        EXPECT_EQ(asArray(s.dev->tx), QByteArray("abcd"));
        EXPECT_EQ(s.term.TxTotal, static_cast<std::int32_t>(4 - c.held));
        EXPECT_EQ(s.dev->txHeld, 0u);
        EXPECT_EQ(s.term.outputPending(), 0);
        EXPECT_FALSE(queueTimerOn(s));
        EXPECT_EQ(s.view.manulTrtt, c.english ? QStringLiteral("Manual Send") : QStringLiteral("手动发送"));
        // Stop and Close Port end automatic sending; a programming sequence only pauses it.
        EXPECT_EQ(s.view.autoTrtt, c.how == Programming);
        EXPECT_EQ(s.trttTimerOn(), c.how == Programming);
        EXPECT_EQ(s.link.isOpen(), c.how != ClosePort);
    }
}

TEST(TerminalSendQueue, NothingIsSentOnAPortOpenedAfterTheOneSendingWasFor)
{
    enum How { User, Link, Dialog };
    for (const How how : {User, Link, Dialog}) {
        SCOPED_TRACE(how);
        Station s(true);
        s.view.period = QStringLiteral("0");
        s.view.trtt = QStringLiteral("abc");
        s.clickAutoTrtt(true);
        s.term.Timer_TrttDataTimer();
        ASSERT_EQ(s.term.TxTotal, 3);
        s.dev->txRoom = 2;
        s.term.Timer_TrttDataTimer();
        ASSERT_EQ(s.term.outputPending(), 1);
        switch (how) {
        case User: s.term.Speed_CClick(); break;               // Close Port
        case Link: s.link.ClosePort(); break;                  // a refused setting, a loss the engine found
        case Dialog: s.link.OpenChosenPort(); s.dev->txRoom = SIZE_MAX; break;  // another open replaces it
        }
        if (how != Dialog)
            s.openPort();
        // Whatever timer comes first finds the port it sent on gone.
        s.dev->txRoom = SIZE_MAX;
        if (queueTimerOn(s))
            s.term.Timer_TrttQueueTimer();
        if (s.trttTimerOn())
            s.term.Timer_TrttDataTimer();
        EXPECT_FALSE(s.view.autoTrtt);
        EXPECT_FALSE(s.trttTimerOn());
        EXPECT_FALSE(queueTimerOn(s));
        ASSERT_EQ(s.dialogs.shown.size(), 1u);
        EXPECT_EQ(s.dialogs.last().text, QStringLiteral("1 byte was not sent."));
        EXPECT_EQ(asArray(s.dev->tx), QByteArray("abcab"));
        EXPECT_EQ(s.term.TxTotal, 5);
    }
}

TEST(TerminalSendQueue, DeviceGoneMidSendIsOneMessageNamingWhatWasNotSent)
{
    for (const bool english : {true, false}) {
        Station s(english);
        s.view.period = QStringLiteral("0");
        sendSlowly(s, QStringLiteral("abcdefghij"), 4);
        s.clickAutoTrtt(true);
        s.dev->isGone = true;
        drain(s, 100);
        ASSERT_EQ(s.dialogs.shown.size(), 1u);
        EXPECT_EQ(s.dialogs.last().text, english ? QStringLiteral("Port disconnected") : QStringLiteral("串口已断开"));
        EXPECT_TRUE(s.dialogs.last().detail.endsWith(english ? QStringLiteral("\n6 bytes were not sent.")
                                                             : QStringLiteral("\n6 字节未发送。")))
            << s.dialogs.last().detail.toStdString();
        EXPECT_FALSE(s.link.isOpen());
        EXPECT_FALSE(s.view.autoTrtt);
        EXPECT_FALSE(s.trttTimerOn());
        EXPECT_FALSE(queueTimerOn(s));
        EXPECT_EQ(s.term.TxTotal, 4);
        // The receive poll finds nothing more to say.
        s.term.Timer_RecDataTimer();
        EXPECT_EQ(s.dialogs.shown.size(), 1u);
    }
}

TEST(TerminalSendQueue, AutomaticSendingSkipsAPeriodWhileTheLastSendDrains)
{
    Station s;
    s.view.period = QStringLiteral("30");  // every third tick
    s.view.trtt = QStringLiteral("abcdefgh");
    s.dev->txRoom = 0;
    s.clickAutoTrtt(true);
    std::vector<int> queuedOn;
    for (int tick = 1; tick <= 12; ++tick) {
        // The line takes one byte per tick.
        drain(s, 1);
        const std::int64_t before = s.term.outputPending();
        s.term.Timer_TrttDataTimer();
        if (s.term.outputPending() > before)
            queuedOn.push_back(tick);
    }
    // The send of tick 3 needs eight ticks to go out: those of ticks 6 and 9 are skipped, not piled up.
    EXPECT_EQ(queuedOn, (std::vector<int>{3, 12}));
    EXPECT_EQ(s.term.TrttTicks, 0);
    EXPECT_TRUE(s.dialogs.shown.empty());
}
