// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal_bench.h"

#include "support/gb18030.h"
#include "support/temp_settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

using namespace rt;
using namespace rt::test;
using namespace Qt::StringLiterals;

namespace {

// Ticks (1-based) of Timer_TrttData on which a send went out, over `ticks` ticks.
std::vector<int> sendTicks(Station& s, int ticks)
{
    std::vector<int> at;
    for (int t = 1; t <= ticks; ++t) {
        const std::size_t before = s.dev->tx.size();
        s.term.Timer_TrttDataTimer();
        if (s.dev->tx.size() != before)
            at.push_back(t);
    }
    return at;
}

std::vector<int> every(int first, int step, int last)
{
    std::vector<int> at;
    for (int t = first; t <= last; t += step)
        at.push_back(t);
    return at;
}

} // namespace

// ---- sending ----

TEST(TerminalSend, PeriodDividedBy15DecidesTheSendingTick)
{
    struct Case {
        const char* period;
        std::vector<int> sends;  // over 300 ticks from TrttTicks = 0
    };
    const Case cases[] = {
        {"1000", every(67, 67, 300)},
        {"2000", every(134, 134, 300)},
        {"15", every(2, 2, 300)},
        {"14", every(1, 1, 300)},
        {"0", every(1, 1, 300)},
        {"-30", every(1, 1, 300)},
        {" 1000 ", every(67, 67, 300)},
        {"abc", {}},
        {"", {}},
        {"1000.5", {}},
        {"1e3", {}},
        {"0x10", {}},
        {"99999999999", {}},
    };
    for (const Case& c : cases) {
        Station s;
        s.view.trtt = QStringLiteral("x");
        s.view.period = QString::fromLatin1(c.period);
        EXPECT_EQ(sendTicks(s, 300), c.sends) << '"' << c.period << '"';
        EXPECT_EQ(s.term.TxTotal, static_cast<std::int32_t>(c.sends.size())) << c.period;
        EXPECT_TRUE(s.dialogs.shown.empty()) << c.period;
    }
}

TEST(TerminalSend, PeriodIsReadAfreshOnEveryTick)
{
    Station s;
    s.view.trtt = QStringLiteral("x");
    EXPECT_TRUE(sendTicks(s, 50).empty());
    s.view.period = QStringLiteral("14");
    EXPECT_EQ(sendTicks(s, 3), every(1, 1, 3));
    s.view.period = QStringLiteral("1000");
    EXPECT_EQ(sendTicks(s, 67), std::vector<int>{67});
}

TEST(TerminalSend, InvalidPeriodIsMarkedOnceAndClearedWhenFixed)
{
    Station s(true);
    s.view.trtt = QStringLiteral("x");
    s.view.period = QStringLiteral("10OO");
    EXPECT_TRUE(sendTicks(s, 500).empty());
    ASSERT_EQ(s.view.periodMarks.size(), 1u);
    EXPECT_TRUE(s.view.periodMarks[0].first);
    EXPECT_TRUE(s.view.periodMarks[0].second.contains(QStringLiteral("10OO")));
    EXPECT_TRUE(s.dialogs.shown.empty());

    // Ticks went on counting: the first tick with a valid period sends at once.
    s.view.period = QStringLiteral("1000");
    s.term.Edit_TrttPerioChange();
    ASSERT_EQ(s.view.periodMarks.size(), 2u);
    EXPECT_FALSE(s.view.periodMarks[1].first);
    EXPECT_EQ(sendTicks(s, 1), std::vector<int>{1});
    EXPECT_EQ(s.view.periodMarks.size(), 2u);
}

TEST(TerminalSend, TextInTheChosenEncodingAndLineEndingHexAsPairs)
{
    struct Case {
        bool hex;
        const char* encoding;
        LineEnding ending;
        const char16_t* memo;
        std::string wire;
    };
    const Case cases[] = {
        {false, "UTF-8", LineEnding::None, u"ab\n\u4E2D", "ab\r\n\xE4\xB8\xAD"},
        {false, "UTF-8", LineEnding::None, u"a\r\nb", "a\r\nb"},
        {false, "GB18030", LineEnding::None, u"\u4E2D\u6587", "\xD6\xD0\xCE\xC4"},  // what a GBK station reads
        {false, "GB18030", LineEnding::None, u"\U0001F600", "\x94\x39\xFC\x36"},
        {false, "UTF-8", LineEnding::Cr, u"at", "at\r"},
        {false, "UTF-8", LineEnding::Lf, u"at", "at\n"},
        {false, "GB18030", LineEnding::CrLf, u"a\n\u4E2D", "a\r\n\xD6\xD0\r\n"},  // CR LF between lines and after
        {true, "UTF-8", LineEnding::CrLf, u"0a 1B\n23", "\x0A\x1B\x23"},         // no line ending in hex
        {true, "UTF-8", LineEnding::None, u"0x41 0x42", "AB"},
    };
    for (const Case& c : cases) {
        if (!FourByteGb18030() && NeedsFourByteGb18030(QString::fromUtf16(c.memo)))
            continue;
        Station s;
        s.chooseEncoding(QString::fromLatin1(c.encoding));
        s.view.ending = c.ending;
        s.view.trttHex = c.hex;
        s.view.trtt = QString::fromUtf16(c.memo);
        s.term.Button_ManulTrttClick();
        EXPECT_EQ(asArray(s.dev->tx), QByteArray::fromStdString(c.wire)) << c.encoding;
        EXPECT_EQ(s.term.TxTotal, static_cast<std::int32_t>(c.wire.size()));
        EXPECT_EQ(s.view.panels[4], QStringLiteral("TX : %1").arg(c.wire.size()));
        EXPECT_TRUE(s.dialogs.shown.empty());
        EXPECT_EQ(s.term.TrttTicks, 0);
    }
}

TEST(TerminalSend, LongHexTextIsSentWhole)
{
    Station s;
    s.view.trttHex = true;
    std::string wire;
    for (int i = 0; i < 3000; ++i) {
        s.view.trtt += QStringLiteral("%1 ").arg(i % 256, 2, 16, QLatin1Char('0'));
        wire += static_cast<char>(i % 256);
    }
    s.term.Button_ManulTrttClick();
    EXPECT_EQ(asArray(s.dev->tx), QByteArray::fromStdString(wire));
    EXPECT_EQ(s.term.TxTotal, 3000);
    EXPECT_TRUE(s.dialogs.shown.empty());
}

// Hex Send puts on the line exactly what was typed, or nothing: a text that is not only hexadecimal
// bytes is refused with a message that names the first bad text and where it stands.
TEST(TerminalSend, HexTextThatIsNotOnlyBytesIsRefusedNamingWhereAndNothingGoesOut)
{
    // Manual Send; Auto Send switched on; the text edited while automatic sending runs.
    enum Action { Manual, Auto, Running };
    struct Case {
        const char16_t* memo;
        bool english;
        const char* text;
    };
    const Case cases[] = {
        {u"55 AA 03 0x41 zz 1", true,
         "Line 1, column 15: \"zz\" is not hexadecimal. Nothing was sent: write every byte as two hex digits (41 or "
         "0x41), apart or run together, with blanks, commas or new lines between them if you like."},
        {u"55 AA 03 0x41 zz 1", false,
         "第 1 行第 15 列:“zz”不是十六进制数。未发送:每个字节请写两位十六进制数字(41 或 0x41),可以连写,"
         "也可以用空格、逗号或换行分隔。"},
        {u"55 AA 03 0x41 1", true,
         "Line 1, column 15: \"1\" has an odd number of hex digits, so the bytes meant are unclear. Nothing was sent: "
         "write every byte as two digits (0A, not A)."},
        {u"41\n5 0x42", false,
         "第 2 行第 1 列:“5”的十六进制数字个数为奇数,无法确定要发送的字节。未发送:每个字节请写两位数字(0A,而不是 A)。"},
        {u"7", true,
         "Line 1, column 1: \"7\" has an odd number of hex digits, so the bytes meant are unclear. Nothing was sent: "
         "write every byte as two digits (0A, not A)."},
        {u"41 0x", true,
         "Line 1, column 4: \"0x\" is not followed by a byte. Nothing was sent: write every byte as two hex digits (41 "
         "or 0x41)."},
        {u"41 0X", false, "第 1 行第 4 列:“0X”后面没有字节。未发送:每个字节请写两位十六进制数字(41 或 0x41)。"},
        // What cannot be seen is named by its code; a long piece is cut short.
        {u"41\n42 43\u00014", true,
         "Line 2, column 6: \"<U+0001>4\" is not hexadecimal. Nothing was sent: write every byte as two hex digits (41 "
         "or 0x41), apart or run together, with blanks, commas or new lines between them if you like."},
        {u"zzzzzzzzzzzzzzzzzzzz", true,
         "Line 1, column 1: \"zzzzzzzzzzzzzzzz\u2026\" is not hexadecimal. Nothing was sent: write every byte as two hex "
         "digits (41 or 0x41), apart or run together, with blanks, commas or new lines between them if you like."},
        // Nothing but separators.
        {u" ,\n", true, "No hex byte to send: write every byte as two hex digits, e.g. 41 42."},
        {u" ,\n", false, "没有可发送的十六进制字节:每个字节写两位十六进制数字,例如 41 42。"},
    };
    for (const Case& c : cases) {
        for (const Action action : {Manual, Auto, Running}) {
            SCOPED_TRACE(testing::Message() << c.text << " action " << action);
            Station s(c.english);
            s.view.trttHex = true;
            s.view.period = QStringLiteral("0");
            // Timers go on while a message is up: no further message, nothing sent.
            s.dialogs.whileShown = [&] {
                for (int tick = 0; tick < 5 && s.trttTimerOn(); ++tick)
                    s.term.Timer_TrttDataTimer();
            };
            if (action == Running) {
                s.view.trtt = QStringLiteral("41");
                s.clickAutoTrtt(true);
                s.term.Timer_TrttDataTimer();
                ASSERT_EQ(asArray(s.dev->tx), QByteArray("A"));
                s.dev->tx.clear();
            }
            s.view.trtt = QString::fromUtf16(c.memo);
            if (action == Manual)
                s.term.Button_ManulTrttClick();
            else if (action == Auto)
                s.clickAutoTrtt(true);
            for (int tick = 0; tick < 10 && s.trttTimerOn(); ++tick)
                s.term.Timer_TrttDataTimer();
            ASSERT_EQ(s.dialogs.shown.size(), 1u);
            EXPECT_EQ(s.dialogs.last().text, QString::fromUtf8(c.text));
            // The same forms as "String is empty".
            EXPECT_EQ(s.dialogs.last().box, !c.english);
            EXPECT_EQ(s.dialogs.last().caption, c.english ? QString() : QStringLiteral("传送"));
            EXPECT_TRUE(s.dev->tx.empty());
            EXPECT_EQ(s.term.TxTotal, action == Running ? 1 : 0);
            EXPECT_FALSE(s.view.autoTrtt);
            EXPECT_FALSE(s.trttTimerOn());
            // What the user does about it works at once.
            s.view.trtt = QStringLiteral("42 43");
            s.term.Button_ManulTrttClick();
            EXPECT_EQ(asArray(s.dev->tx), QByteArray("BC"));
        }
    }
}

TEST(TerminalSend, HexTextOfBytesGoesOutAsTyped)
{
    struct Case {
        const char16_t* memo;
        QByteArray wire;
    };
    const Case cases[] = {
        {u"55 AA 03 0x41", "\x55\xAA\x03\x41"},
        {u"55AA03", "\x55\xAA\x03"},
        {u"0x410x42,43\r\n\t44", "ABCD"},
        {u"55\uFF0CAA\u300003", "\x55\xAA\x03"},
        {u"00 0X00", QByteArray(2, '\0')},
    };
    for (const Case& c : cases) {
        for (const bool automatic : {false, true}) {
            SCOPED_TRACE(QString::fromUtf16(c.memo).toStdString());
            Station s;
            s.view.trttHex = true;
            s.view.period = QStringLiteral("0");
            s.view.trtt = QString::fromUtf16(c.memo);
            if (automatic) {
                s.clickAutoTrtt(true);
                s.term.Timer_TrttDataTimer();
                s.term.Timer_TrttDataTimer();
            } else {
                s.term.Button_ManulTrttClick();
            }
            EXPECT_EQ(asArray(s.dev->tx), automatic ? c.wire + c.wire : c.wire);
            EXPECT_TRUE(s.dialogs.shown.empty());
        }
    }
}

TEST(TerminalSend, EncodingAndLineEndingAreKeptForTheNextRun)
{
    test::TempSettings file;
    {
        Station s;
        Terminal term(s.link, s.dialogs, s.lang, s.timers, s.view, file.settings);
        // Nothing kept yet: the locale's encoding and no line ending.
        EXPECT_EQ(s.view.encoding, EncodingName(LocaleEncoding()));
        EXPECT_EQ(s.view.ending, LineEnding::None);
        s.view.encoding = QStringLiteral("GB18030");
        term.Combo_EncodingChange();
        s.view.ending = LineEnding::CrLf;
        term.LineEnd_MClick();
    }
    Station next;
    next.view.encoding.clear();
    Terminal term(next.link, next.dialogs, next.lang, next.timers, next.view, file.settings);
    EXPECT_EQ(next.view.encoding, QStringLiteral("GB18030"));
    EXPECT_EQ(next.view.ending, LineEnding::CrLf);
    next.view.trtt = QStringLiteral("\u4E2D");
    term.Button_ManulTrttClick();
    EXPECT_EQ(asArray(next.dev->tx), QByteArray("\xD6\xD0\r\n"));
}

TEST(TerminalSend, AutomaticSendingEndsWithThePort)
{
    Station s;
    s.view.trtt = QStringLiteral("abc");
    s.view.period = QStringLiteral("0");
    s.clickAutoTrtt(true);
    ASSERT_TRUE(s.trttTimerOn());
    sendTicks(s, 2);
    ASSERT_EQ(s.term.TxTotal, 6);

    s.link.ClosePort();
    // The first tick without the port ends automatic sending; nothing was waiting, so nothing is said.
    EXPECT_TRUE(sendTicks(s, 1).empty());
    EXPECT_FALSE(s.trttTimerOn());
    EXPECT_FALSE(s.view.autoTrtt);
    EXPECT_EQ(s.term.TxTotal, 6);
    EXPECT_EQ(s.view.panels[4], QStringLiteral("TX : 6"));
    EXPECT_TRUE(s.dialogs.shown.empty());

    // A port opened again sends nothing until the user asks.
    s.openPort();
    EXPECT_FALSE(s.trttTimerOn());
    s.clickAutoTrtt(true);
    EXPECT_EQ(sendTicks(s, 1), std::vector<int>{1});
    EXPECT_EQ(s.term.TxTotal, 9);
}

TEST(TerminalSend, DeviceGoneDuringAutomaticSendIsToldOnceAndNotCounted)
{
    Station s(true);
    s.view.trtt = QStringLiteral("abc");
    s.view.period = QStringLiteral("0");
    s.clickAutoTrtt(true);
    s.dev->isGone = true;
    sendTicks(s, 50);
    EXPECT_EQ(s.term.TxTotal, 0);
    EXPECT_EQ(s.view.panels[4], QStringLiteral("TX :0"));
    ASSERT_EQ(s.dialogs.shown.size(), 1u);
    EXPECT_EQ(s.dialogs.last().text, QStringLiteral("Port disconnected"));
    EXPECT_FALSE(s.link.isOpen());
}

// ---- messages ----

TEST(TerminalMessages, EachRefusalInItsLanguageForm)
{
    enum Action { Manual, Auto, ErrTest };
    struct Case {
        Action action;
        bool english;
        bool open;
        bool box;
        const char* text;
        const char* caption;
    };
    const Case cases[] = {
        {Manual, false, false, true, "串口未打开", "ERROR"},
        {Manual, true, false, false, "Port not opened", ""},
        {Manual, false, true, true, "发送字符串为空", "传送"},
        {Manual, true, true, false, "String is empty", ""},
        {Auto, false, false, true, "串口未打开", "ERROR"},
        {Auto, true, false, true, "Port not opened", "Write"},
        {Auto, false, true, true, "发送字符串为空", "传送"},
        {Auto, true, true, false, "String is empty", ""},
        {ErrTest, false, true, false, "请输入发送字符", ""},
        {ErrTest, true, true, false, "Please input datas", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Station s(c.english, c.open);
        // Without a port the memo holds text, so the port is what is missing.
        s.view.trtt = c.open ? QString() : QStringLiteral("abc");
        // Timers go on ticking while a message is up.
        s.dialogs.whileShown = [&] {
            if (s.trttTimerOn())
                s.term.Timer_TrttDataTimer();
        };
        switch (c.action) {
        case Manual: s.term.Button_ManulTrttClick(); break;
        case Auto: s.clickAutoTrtt(true); break;
        case ErrTest: s.term.PanelTrttTestClick(); break;
        }
        ASSERT_EQ(s.dialogs.shown.size(), 1u);
        EXPECT_EQ(s.dialogs.last().box, c.box);
        EXPECT_EQ(s.dialogs.last().text, QString::fromUtf8(c.text));
        EXPECT_EQ(s.dialogs.last().caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(s.dialogs.last().buttons, MsgButtons::Ok);
        EXPECT_TRUE(s.dev->tx.empty());
        EXPECT_FALSE(s.view.autoTrtt);
        EXPECT_FALSE(s.trttTimerOn());
        if (c.action == ErrTest) {
            EXPECT_EQ(s.term.TrttTestOn, 0);
            EXPECT_FALSE(s.view.bevelLowered);
            for (int box = 1; box <= 4; ++box)
                EXPECT_EQ(s.view.edits[static_cast<std::size_t>(box)], QStringLiteral("0"));
        }
    }
}

TEST(TerminalButtons, Button1CaptionAlternatesInEachLanguage)
{
    for (const bool english : {true, false}) {
        Station s(english);
        const QStringList expected = english
            ? QStringList{"continue", "Stop Displsy", "continue", "Stop Displsy"}
            : QStringList{"继续显示", "停止显示", "继续显示", "停止显示"};
        QStringList seen;
        std::vector<int> stopped;
        for (int i = 0; i < 4; ++i) {
            s.term.Button1Click();
            seen << s.view.button1;
            stopped.push_back(s.term.RecDisplayStopped);
        }
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(stopped, (std::vector<int>{1, 0, 1, 0}));
    }
}

TEST(TerminalButtons, CounterResetZeroesPanelsOnly)
{
    Station s;
    s.view.trtt = QStringLiteral("abc");
    s.term.Button_ManulTrttClick();
    s.arrive("xy");
    s.term.Timer_RecDataTimer();
    s.term.TrttTicks = 17;
    ASSERT_EQ(s.view.panels[4], QStringLiteral("TX : 3"));
    ASSERT_EQ(s.view.panels[5], QStringLiteral("RX : 2"));

    s.term.Button3Click();
    EXPECT_EQ(s.view.panels[4], QStringLiteral("TX : 0"));
    EXPECT_EQ(s.view.panels[5], QStringLiteral("RX : 0"));
    EXPECT_EQ(s.view.rec, QStringLiteral("xy"));
    EXPECT_EQ(s.view.trtt, QStringLiteral("abc"));
    EXPECT_EQ(s.term.TrttTicks, 17);

    s.term.Button_ManulTrttClick();
    EXPECT_EQ(s.view.panels[4], QStringLiteral("TX : 3"));

    s.term.Button_ClrRecMemoClick();
    s.term.Button_ClrTrttMemoClick();
    EXPECT_TRUE(s.view.rec.isEmpty());
    EXPECT_TRUE(s.view.trtt.isEmpty());
    EXPECT_EQ(s.term.TxTotal, 3);
}

// Weeks of traffic at full rate: the counters go on past 2^31 (and 2^32), also in panels 4 and 5.
TEST(TerminalButtons, CountersGoOnPastThirtyTwoBits)
{
    for (const std::int64_t start : {std::int64_t{INT32_MAX} - 1, std::int64_t{UINT32_MAX} - 1, std::int64_t{5'000'000'000}}) {
        SCOPED_TRACE(start);
        Station s;
        s.term.TxTotal = start;
        s.term.RxTotal = start;
        s.view.trtt = QStringLiteral("abc");
        s.term.Button_ManulTrttClick();
        s.arrive("wxyz");
        s.term.Timer_RecDataTimer();
        EXPECT_EQ(s.term.TxTotal, start + 3);
        EXPECT_EQ(s.term.RxTotal, start + 4);
        EXPECT_EQ(s.view.panels[4], QStringLiteral("TX : %1").arg(start + 3));
        EXPECT_EQ(s.view.panels[5], QStringLiteral("RX : %1").arg(start + 4));
    }
}

// ---- receiving ----

TEST(TerminalReceive, ZeroByteIsShownAsAPlaceholderAndNothingAfterItIsLost)
{
    struct Case {
        bool hex;
        const char16_t* shown;
    };
    const Case cases[] = {{false, u"AB\u2400CD\u2400"}, {true, u"41 42 00 43 44 00 "}};
    for (const Case& c : cases) {
        Station s;
        s.view.recHex = c.hex;
        s.arrive(std::string_view("AB\0CD\0", 6));
        s.term.Timer_RecDataTimer();
        EXPECT_EQ(s.view.rec, QString::fromUtf16(c.shown));
        EXPECT_EQ(s.term.RxTotal, 6);
        EXPECT_EQ(s.view.panels[5], QStringLiteral("RX : 6"));
        EXPECT_TRUE(s.dev->rx.empty());
    }
}

TEST(TerminalReceive, ChunksRunOnAndAreAppendedNotRewritten)
{
    struct Case {
        bool hex;
        const char* encoding;
        std::vector<std::string> chunks;
        QStringList appends;
        QString memo;
    };
    const Case cases[] = {
        {true, "UTF-8", {"AB", "CD"}, {"41 42 ", "43 44 "}, "41 42 43 44 "},
        {false, "UTF-8", {"AB", "CD"}, {"AB", "CD"}, "ABCD"},
        // A character split between two polls is shown whole once its last byte is in.
        {false, "UTF-8", {"A\xE4\xB8", "\xAD" "B"}, {"A", QString::fromUtf8("中B")}, QString::fromUtf8("A中B")},
        {false, "UTF-8", {"\xF0\x9F", "\x98", "\x80!"}, {QString::fromUtf8("😀!")}, QString::fromUtf8("😀!")},
        // CR LF split between two polls is one line break, not two.
        {false, "UTF-8", {"x\r", "\ny\r\nz"}, {"x\n", "y\nz"}, "x\ny\nz"},
        // A zero byte cannot continue a character: the unfinished one is broken, the rest shown.
        {false, "UTF-8", {std::string("A\xE4\0", 3), "\xB8\xAD"}, {QString::fromUtf8("A\uFFFD\u2400"),
         QString::fromUtf8("\uFFFD\uFFFD")}, QString::fromUtf8("A\uFFFD\u2400\uFFFD\uFFFD")},
        // A GBK station's text, its characters split every way between polls.
        {false, "GB18030", {"\xD6", "\xD0\xCE", "\xC4!"}, {QString::fromUtf8("中"), QString::fromUtf8("文!")},
         QString::fromUtf8("中文!")},
        {false, "GB18030", {"a\x94\x39", "\xFC", "\x36"}, {"a", QString::fromUtf8("😀")}, QString::fromUtf8("a😀")},
        // In UTF-8 the same bytes are no text (the C4 could still begin a character).
        {false, "UTF-8", {"\xD6\xD0\xCE\xC4"}, {QString(3, QChar(0xFFFD))}, QString(3, QChar(0xFFFD))},
    };
    for (const Case& c : cases) {
        if (std::string_view(c.encoding) == "GB18030" && !FourByteGb18030() && NeedsFourByteGb18030(c.memo))
            continue;
        Station s;
        s.chooseEncoding(QString::fromLatin1(c.encoding));
        s.view.recHex = c.hex;
        int total = 0;
        for (const std::string& chunk : c.chunks) {
            s.arrive(chunk);
            s.term.Timer_RecDataTimer();
            total += static_cast<int>(chunk.size());
        }
        EXPECT_EQ(s.view.appends, c.appends) << c.memo.toStdString();
        EXPECT_EQ(s.view.rec, c.memo);
        EXPECT_EQ(s.term.RxTotal, total);
    }
}

TEST(TerminalReceive, HeldPartialCharacterIsShownBrokenWhenNothingFollowsAndClearingForgetsIt)
{
    Station s;
    s.chooseEncoding(QStringLiteral("UTF-8"));
    s.arrive("Hello\xE9");
    s.term.Timer_RecDataTimer();
    EXPECT_EQ(s.view.rec, QStringLiteral("Hello"));
    EXPECT_EQ(s.term.RxTotal, 6);
    // The next poll brings nothing: the E9 will not be finished.
    s.term.Timer_RecDataTimer();
    EXPECT_EQ(s.view.rec, QStringLiteral("Hello\uFFFD"));
    s.term.Timer_RecDataTimer();
    EXPECT_EQ(s.view.rec, QStringLiteral("Hello\uFFFD"));  // shown once
    EXPECT_EQ(s.term.RxTotal, 6);

    // "Cls RX Datas" starts the decoder afresh: what follows the clear does not begin broken.
    s.arrive("ok\xE4\xB8");
    s.term.Timer_RecDataTimer();
    s.term.Button_ClrRecMemoClick();
    s.arrive("\xE4\xB8\xAD!");
    s.term.Timer_RecDataTimer();
    EXPECT_EQ(s.view.rec, QStringLiteral("\u4E2D!"));
}

TEST(TerminalReceive, StoppedDisplayDrainsWithoutShowingOrCounting)
{
    Station s;
    s.term.Button1Click();
    s.arrive("hello");
    s.term.Timer_RecDataTimer();
    EXPECT_TRUE(s.dev->rx.empty());
    EXPECT_TRUE(s.view.appends.isEmpty());
    EXPECT_EQ(s.term.RxTotal, 0);
    EXPECT_EQ(s.view.panels[5], QStringLiteral("RX:0"));
    EXPECT_EQ(s.term.RecIdleTicks, 0);

    s.term.Button1Click();
    s.arrive("ok");
    s.term.Timer_RecDataTimer();
    EXPECT_EQ(s.view.rec, QStringLiteral("ok"));
    EXPECT_EQ(s.view.panels[5], QStringLiteral("RX : 2"));
}

TEST(TerminalReceive, BacklogIsTakenInChunksOf1024AndNothingIsLost)
{
    struct Case {
        int waiting;
        std::vector<int> perPoll;
    };
    const Case cases[] = {
        {1024, {1024, 0}},
        {1025, {1024, 1, 0}},
        {3000, {1024, 1024, 952, 0}},
    };
    for (const Case& c : cases) {
        Station s;
        s.view.autoClr = false;
        s.view.wrapWidth = 1000000;
        std::string sent;
        for (int i = 0; i < c.waiting; ++i)
            sent += static_cast<char>('a' + i % 26);
        s.arrive(sent);
        std::vector<int> perPoll;
        for (std::size_t poll = 0; poll < c.perPoll.size(); ++poll) {
            const int before = s.term.RxTotal;
            s.term.Timer_RecDataTimer();
            perPoll.push_back(s.term.RxTotal - before);
        }
        EXPECT_EQ(perPoll, c.perPoll) << c.waiting;
        EXPECT_EQ(s.view.rec, QString::fromStdString(sent)) << c.waiting;
        EXPECT_TRUE(s.dev->purges.empty()) << c.waiting;
        EXPECT_EQ(s.view.panels[5], QStringLiteral("RX : %1").arg(c.waiting));
    }
}

TEST(TerminalReceive, AutoClearStartsAfreshWithTheChunkThatCrossesTheLimit)
{
    // 40 characters without a line break fill one displayed row of a 40-character memo.
    struct Case {
        bool autoClr;
        int clearsOnPoll;
    };
    for (const Case c : {Case{true, 101}, Case{false, 1001}}) {
        Station s;
        s.view.autoClr = c.autoClr;
        int clearedOn = 0;
        for (int poll = 1; poll <= 1100 && clearedOn == 0; ++poll) {
            s.arrive(std::string(40, static_cast<char>('a' + poll % 26)));
            s.term.Timer_RecDataTimer();
            if (s.view.recClears > 0)
                clearedOn = poll;
            else
                ASSERT_EQ(s.view.recRowCount(), poll);
        }
        EXPECT_EQ(clearedOn, c.clearsOnPoll);
        EXPECT_EQ(s.view.recClears, 1);
        // The newest chunk is what the memo shows, never an empty memo.
        EXPECT_EQ(s.view.rec, QString(40, QLatin1Char(static_cast<char>('a' + clearedOn % 26))));
        EXPECT_EQ(s.term.RxTotal, 40 * clearedOn);
    }
}

TEST(TerminalReceive, DeviceGoneIsToldOnceAndPollingStops)
{
    for (const bool english : {true, false}) {
        Station s(english);
        s.view.trtt = QStringLiteral("abc");
        s.view.period = QStringLiteral("0");
        s.clickAutoTrtt(true);
        s.term.RecIdleTicks = 5;
        s.dev->isGone = true;
        // Both timers keep ticking while the message is up, and after it.
        s.dialogs.whileShown = [&] {
            for (int i = 0; i < 10; ++i) {
                s.term.Timer_RecDataTimer();
                s.term.Timer_TrttDataTimer();
            }
        };
        for (int i = 0; i < 20; ++i)
            s.term.Timer_RecDataTimer();
        for (int i = 0; i < 20; ++i)
            s.term.Timer_TrttDataTimer();

        ASSERT_EQ(s.dialogs.shown.size(), 1u);
        EXPECT_EQ(s.dialogs.last().text, english ? QStringLiteral("Port disconnected") : QStringLiteral("串口已断开"));
        EXPECT_FALSE(s.link.isOpen());
        EXPECT_FALSE(s.linkView.recDataTimer);
        EXPECT_EQ(s.term.RecIdleTicks, 5);
        EXPECT_EQ(s.term.TxTotal, 0);
        EXPECT_TRUE(s.dev->tx.empty());
    }
}

// ---- receive times ----

namespace {

// The receive area after `chunks`, one poll each, 50 ms apart from 17:45:03.123 on.
QString shownWithTimes(Station& s, const std::vector<std::string>& chunks)
{
    for (const std::string& chunk : chunks) {
        s.arrive(chunk);
        s.term.Timer_RecDataTimer();
        s.clock.advance(50);
    }
    return s.view.rec;
}

} // namespace

// Each chunk that shows anything starts a line with its time, also where the chunk before did not end
// one; a character split between chunks is whole after the time of the chunk that ends it.
TEST(TerminalReceiveTime, EachChunkStartsALineWithItsTime)
{
    struct Case {
        bool hex;
        const char* encoding;
        std::vector<std::string> chunks;
        QString shown;
    };
    const Case cases[] = {
        {false, "UTF-8", {"ab\r\n", "cd"}, u"[17:45:03.123]ab\n[17:45:03.173]cd"_s},
        // The last line did not end: the time starts a new one.
        {false, "UTF-8", {"abc", "def"}, u"[17:45:03.123]abc\n[17:45:03.173]def"_s},
        // A chunk that begins with a break ends the open line with it, not with an empty line.
        {false, "UTF-8", {"abc", "\r\ndef"}, u"[17:45:03.123]abc\n[17:45:03.173]def"_s},
        {false, "UTF-8", {"abc", "\r\n", "def"}, u"[17:45:03.123]abc\n[17:45:03.223]def"_s},
        // CR LF split between chunks is one break.
        {false, "UTF-8", {"x\r", "\ny"}, u"[17:45:03.123]x\n[17:45:03.173]y"_s},
        // Line breaks inside a chunk are the data's: one time per chunk.
        {false, "UTF-8", {"a\nb\n"}, u"[17:45:03.123]a\nb\n"_s},
        {false, "UTF-8", {"A\xE4\xB8", "\xAD" "B"}, u"[17:45:03.123]A\n[17:45:03.173]\u4E2DB"_s},
        // Chunks that only begin a character show nothing and get no time.
        {false, "UTF-8", {"\xF0\x9F", "\x98", "\x80!"}, u"[17:45:03.223]\U0001F600!"_s},
        {false, "GB18030", {"\xD6", "\xD0\xCE", "\xC4!"}, u"[17:45:03.173]\u4E2D\n[17:45:03.223]\u6587!"_s},
        {true, "UTF-8", {"AB", "CD"}, u"[17:45:03.123] 41 42 \n[17:45:03.173] 43 44 "_s},
        {true, "UTF-8", {std::string("\0\r\n", 3)}, u"[17:45:03.123] 00 0D 0A "_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        Station s;
        s.chooseEncoding(QString::fromLatin1(c.encoding));
        s.view.recHex = c.hex;
        s.view.recTime = true;
        EXPECT_EQ(shownWithTimes(s, c.chunks), c.shown);
        std::int64_t total = 0;
        for (const std::string& chunk : c.chunks)
            total += static_cast<std::int64_t>(chunk.size());
        EXPECT_EQ(s.term.RxTotal, total);
    }
}

// Checking or unchecking the box changes what arrives from then on; what is shown stays as it is.
TEST(TerminalReceiveTime, TheBoxChangesOnlyWhatArrivesNext)
{
    Station s;
    s.chooseEncoding(QStringLiteral("UTF-8"));
    struct Step {
        bool time, hex;
        std::string chunk;
        QString shown;  // the whole receive area after it
    };
    const Step steps[] = {
        {false, false, "ab", u"ab"_s},
        {true, false, "cd", u"ab\n[17:45:03.173]cd"_s},
        {false, false, "ef", u"ab\n[17:45:03.173]cdef"_s},
        {true, false, "g\xE4", u"ab\n[17:45:03.173]cdef\n[17:45:03.273]g"_s},
        // Hexadecimal from now on: the character left unfinished ends its own line, before the time.
        {true, true, "H", u"ab\n[17:45:03.173]cdef\n[17:45:03.273]g\uFFFD\n[17:45:03.323] 48 "_s},
        {false, true, "I", u"ab\n[17:45:03.173]cdef\n[17:45:03.273]g\uFFFD\n[17:45:03.323] 48 49 "_s},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.chunk);
        s.view.recTime = step.time;
        s.view.recHex = step.hex;
        EXPECT_EQ(shownWithTimes(s, {step.chunk}), step.shown);
    }
}

// The chunk that starts the receive area afresh starts it with its time, not with a break.
TEST(TerminalReceiveTime, AutoClearStartsAfreshWithTheTimedChunk)
{
    Station s;
    s.view.recTime = true;
    // Each chunk with its time fills one 40-character row.
    const std::string chunk(40 - 14, 'x');
    for (int poll = 1; poll <= 101; ++poll) {
        s.arrive(chunk);
        s.term.Timer_RecDataTimer();
        ASSERT_EQ(s.view.recClears, poll == 101 ? 1 : 0) << poll;
    }
    EXPECT_EQ(s.view.rec, u"[17:45:03.123]"_s + QString::fromStdString(chunk));
}

TEST(TerminalReceiveTime, TheChoiceIsKeptForTheNextRun)
{
    test::TempSettings file;
    for (const bool checked : {true, false}) {
        {
            Station s;
            s.view.recTime = !checked;
            Terminal term(s.link, s.dialogs, s.lang, s.timers, s.view, file.settings, s.clock);
            EXPECT_EQ(s.view.recTime, !checked);  // off at first, then as the run before left it
            s.view.recTime = checked;
            term.Check_RecTimeClick();
        }
        Station next;
        next.view.recTime = !checked;
        Terminal term(next.link, next.dialogs, next.lang, next.timers, next.view, file.settings, next.clock);
        EXPECT_EQ(next.view.recTime, checked);
    }
}
