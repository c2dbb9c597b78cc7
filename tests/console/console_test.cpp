// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/language.h"
#include "console/console_view.h"
#include "console/test_console.h"
#include "serial/link.h"
#include "support/fake_link_view.h"
#include "support/fake_port.h"
#include "support/recording_dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using namespace rt;
using namespace rt::test;

using Bytes = std::vector<std::uint8_t>;

namespace {

// Stands in for the window: the edits return preset text, and every reply text, colour and busy
// stretch is recorded for the tests.
class FakeConsoleView : public ConsoleView {
public:
    // The three input fields start as "00", so a test that does not set them sends register 0 and
    // value 0.
    QString edit2{"00"}, edit3{"00"}, edit4{"00"};
    QString editDis;
    QString memo1{"Memo1"};
    std::vector<QString> editDisTexts;      // every text set, in order
    std::vector<ReplyColour> colours;       // every colour set, in order
    // busyDepth must be 1 during each wait and 0 when a message shows; busyStretches counts each
    // beginBusy call.
    int busyDepth = 0;
    int busyStretches = 0;

    QString edit2Text() const override { return edit2; }
    QString edit3Text() const override { return edit3; }
    QString edit4Text() const override { return edit4; }
    void setEditDisText(const QString& text) override
    {
        editDis = text;
        editDisTexts.push_back(text);
    }
    void setEditDisColour(ReplyColour colour) override { colours.push_back(colour); }
    void setMemo1Text(const QString& text) override { memo1 = text; }
    void beginBusy() override
    {
        ++busyDepth;
        ++busyStretches;
    }
    void endBusy() override { --busyDepth; }
};

// Builds a reply frame with its checksum (sum of the length, command and payload bytes, high byte first).
Bytes frame(std::uint8_t command, Bytes payload)
{
    // Header 55 AA, then length (payload size + 2) and command. For example, frame(0x99, {0x3C})
    // sums 03+99+3C = 0xD8 and ends 00 D8.
    Bytes f{0x55, 0xAA, static_cast<std::uint8_t>(payload.size() + 2), command};
    for (std::uint8_t b : payload)
        f.push_back(b);
    unsigned sum = 0;
    // The sum starts at index 2, so the two header bytes are left out.
    for (std::size_t i = 2; i < f.size(); ++i)
        sum += f[i];
    f.push_back(static_cast<std::uint8_t>(sum >> 8));
    f.push_back(static_cast<std::uint8_t>(sum));
    return f;
}

struct Console : ::testing::Test {
    FakeOpener opener;
    RecordingDialogs dialogs;
    Language lang{1};
    FakeLinkView linkView;
    // The same FakeLinkView serves as both views that SerialLink takes.
    SerialLink link{opener, dialogs, lang, linkView, linkView};
    FakeConsoleView view;
    std::shared_ptr<FakeDevice> device;
    std::vector<std::uint32_t> sleeps;
    // Each entry holds the bytes written since the previous wait.
    std::vector<Bytes> frames;  // every frame the console sent, one per write
    // The radio: given the frame just sent, what it has sent back by the end of the wait.
    std::function<Bytes(const Bytes&)> radio = [](const Bytes&) { return Bytes{}; };
    // How many transmitted bytes have already been handed to the radio, so each wait sees only the
    // newest frame.
    std::size_t seen = 0;

    // The console's sleep is this fixture's wait, so replies arrive only inside a wait, after the
    // console has purged and written.
    TestConsole console{link, dialogs, lang, view, [this](std::uint32_t ms) { wait(ms); }};

    Console()
    {
        // Messages are modal, so showing one while the busy cursor is up would be checked here and
        // fail the test.
        dialogs.whileShown = [this] { EXPECT_EQ(view.busyDepth, 0) << "message shown under the busy cursor"; };
    }

    // Opens the fake COM1 through the opener and sets the link's fields directly. BaudIdx 1 gives
    // exchanges a 110 ms wait.
    void openPort()
    {
        device = opener.add(QStringLiteral("COM1"));
        link.hComm = opener.open(QStringLiteral("COM1")).port;
        link.ComNo = 1;
        link.BaudIdx = 1;
    }

    // Without a device, as when no port is open, only the wait time is recorded and nothing is
    // answered.
    void wait(std::uint32_t ms)
    {
        EXPECT_EQ(view.busyDepth, 1) << "blocking wait without the busy cursor";
        sleeps.push_back(ms);
        if (!device)
            return;
        // The bytes sent since the last wait form the frame given to `radio`, and its answer is
        // appended to what the device will return.
        Bytes sent(device->tx.begin() + static_cast<std::ptrdiff_t>(seen), device->tx.end());
        seen = device->tx.size();
        frames.push_back(sent);
        const Bytes reply = radio(sent);
        device->rx.insert(device->rx.end(), reply.begin(), reply.end());
    }

    // Collects every message text shown, checking that none was shown as a box.
    std::vector<QString> messages() const
    {
        std::vector<QString> texts;
        for (const auto& s : dialogs.shown) {
            EXPECT_FALSE(s.box) << "console messages are plain messages";
            texts.push_back(s.text);
        }
        return texts;
    }

    void TearDown() override { EXPECT_EQ(view.busyDepth, 0); }
};

// ---- frames on the wire

struct WireCase {
    const char* name;
    std::function<void(FakeConsoleView&, TestConsole&)> press;
    Bytes sent;
};

// Expected bytes per button. For example, ReadOne_05 gives 03+99+05 = 0xA1, hence 00 A1, and
// ReadOne_ff gives 03+99+FF = 0x19B, hence 01 9B. An empty field is read as register 00, and the
// WriteOne cases carry register then value.
const WireCase WireCases[] = {
    {"ReadOne_05", [](auto& v, auto& c) { v.edit2 = "05"; c.Button3Click(); }, {0x55, 0xAA, 0x03, 0x99, 0x05, 0x00, 0xA1}},
    {"ReadOne_empty_reads_00", [](auto& v, auto& c) { v.edit2 = ""; c.Button3Click(); }, {0x55, 0xAA, 0x03, 0x99, 0x00, 0x00, 0x9C}},
    {"ReadOne_ff", [](auto& v, auto& c) { v.edit2 = "ff"; c.Button3Click(); }, {0x55, 0xAA, 0x03, 0x99, 0xFF, 0x01, 0x9B}},
    {"WriteOne_05_3C", [](auto& v, auto& c) { v.edit3 = "05"; v.edit4 = "3C"; c.Button4Click(); }, {0x55, 0xAA, 0x04, 0x88, 0x05, 0x3C, 0x00, 0xCD}},
    {"WriteOne_lower_case_single_digit", [](auto& v, auto& c) { v.edit3 = "5"; v.edit4 = "3c"; c.Button4Click(); }, {0x55, 0xAA, 0x04, 0x88, 0x05, 0x3C, 0x00, 0xCD}},
    {"start_test", [](auto&, auto& c) { c.Button1Click(); }, {0x55, 0xAA, 0x04, 0x20, 0x08, 0x00, 0x00, 0x2C}},
    {"end_test", [](auto&, auto& c) { c.Button5Click(); }, {0x55, 0xAA, 0x04, 0x20, 0x09, 0x00, 0x00, 0x2D}},
    {"transmit_frequency", [](auto&, auto& c) { c.Button6Click(); }, {0x55, 0xAA, 0x04, 0x20, 0x08, 0x03, 0x00, 0x2F}},
};

class WireFrames : public Console, public ::testing::WithParamInterface<WireCase> {};

TEST_P(WireFrames, SendsExactlyTheFrameAfterDiscardingBothWays)
{
    openPort();
    // A valid reply keeps the no-reply message from showing, so each case exercises only the
    // sending.
    radio = [](const Bytes&) { return frame(0x99, {0x00}); };
    GetParam().press(view, console);
    EXPECT_EQ(device->tx, GetParam().sent);
    // Receive cleared, transmit cleared, [write], receive cleared: earlier traffic never counts.
    EXPECT_EQ(device->purges, (std::vector<std::uint32_t>{8, 4, 8}));
    // One exchange at BaudIdx 1 waits exactly 110 ms, inside one busy stretch.
    EXPECT_EQ(sleeps, std::vector<std::uint32_t>{110});
    EXPECT_EQ(view.busyStretches, 1);
}

INSTANTIATE_TEST_SUITE_P(Console, WireFrames, ::testing::ValuesIn(WireCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- hexadecimal fields

struct HexCase {
    const char* text;
    std::optional<std::uint8_t> value;
};

// An empty string reads as 0; otherwise only one or two ASCII hexadecimal digits of either case
// are taken, and anything else, including spaces, signs, "0x" or three digits, gives nullopt.
TEST(ParseHexByte, AcceptsOneOrTwoDigitsOnly)
{
    const HexCase cases[] = {
        {"", 0x00},           {"0", 0x00},           {"F", 0x0F},           {"f", 0x0F},
        {"3C", 0x3C},         {"3c", 0x3C},          {"fF", 0xFF},          {"00", 0x00},
        {"9", 0x09},          {"1G", std::nullopt},  {"123", std::nullopt}, {"1ff", std::nullopt},
        {"zz", std::nullopt}, {"G", std::nullopt},   {"g", std::nullopt},   {"1g", std::nullopt},
        {" 3", std::nullopt}, {"3 ", std::nullopt},  {" ", std::nullopt},   {"-1", std::nullopt},
        {"0x", std::nullopt}, {"001", std::nullopt},
        {"３", std::nullopt},  // a full-width digit is not a hexadecimal digit here
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseHexByte(QString::fromUtf8(c.text)), c.value) << '"' << c.text << '"';
}

// writeOne selects the write button (Button4Click); otherwise the read button (Button3Click) is
// pressed.
struct BadFieldCase {
    const char* edit2;
    const char* edit3;
    const char* edit4;
    bool writeOne;
};

TEST_F(Console, InvalidFieldShowsTheMessageClearsTheReplyAndSendsNothing)
{
    openPort();
    const BadFieldCase cases[] = {
        {"1G", "00", "00", false}, {"123", "00", "00", false}, {"zz", "00", "00", false},
        {"00", "1G", "00", true},  {"00", "00", "123", true},  {"00", "x", "y", true},
        // A write names its register and its value: an empty field is refused like a bad one.
        {"00", "", "3C", true},    {"00", "05", "", true},     {"00", "", "", true},
    };
    for (const auto& c : cases) {
        // Each bad case is run in English and then in Chinese, clearing the records before each
        // run.
        for (std::uint8_t english : {1, 0}) {
            lang.IsEnglish = english;
            dialogs.shown.clear();
            view.editDisTexts.clear();
            view.edit2 = c.edit2;
            view.edit3 = c.edit3;
            view.edit4 = c.edit4;
            c.writeOne ? console.Button4Click() : console.Button3Click();
            EXPECT_EQ(messages(), std::vector<QString>{english ? "Invalid hex value" : "无效的十六进制数"})
                << c.edit2 << ' ' << c.edit3 << ' ' << c.edit4;
            // The reply of an earlier command is not left standing as if it answered this one.
            EXPECT_EQ(view.editDisTexts, std::vector<QString>{QString()}) << c.edit2 << ' ' << c.edit3;
        }
    }
    // Across all the bad cases the port is never touched: nothing is sent or purged, nothing is
    // waited for and the busy cursor never comes up.
    EXPECT_TRUE(device->tx.empty());
    EXPECT_TRUE(device->purges.empty());
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(view.busyStretches, 0);
}

// ---- replies of single exchanges

TEST_F(Console, IdenticalRepliesAlternateRedAndHotLight)
{
    openPort();
    const Bytes reply{0x55, 0xAA, 0x03, 0x99, 0x3C, 0x00, 0xD8};
    radio = [&](const Bytes&) { return reply; };
    console.Button3Click();
    EXPECT_EQ(view.editDis, "55 AA 03 99 3C 00 D8 ");
    console.Button3Click();
    EXPECT_EQ(view.editDis, "55 AA 03 99 3C 00 D8 ");
    // A missing reply leaves the colour where it was.
    radio = [](const Bytes&) { return Bytes{}; };
    console.Button3Click();
    radio = [&](const Bytes&) { return reply; };
    console.Button1Click();
    EXPECT_EQ(view.colours, (std::vector<ReplyColour>{ReplyColour::Red, ReplyColour::HotLight, ReplyColour::Red}));
    EXPECT_EQ(console.replyColour(), ReplyColour::Red);
    EXPECT_EQ(messages(), std::vector<QString>{"No respond"});
}

struct ReplySizeCase {
    std::size_t bytes;
    bool shown;
};

// The limit is inclusive: 20 bytes are shown, while 21 or more leave " " with no colour and no
// message.
TEST_F(Console, ReplyOfUpTo20BytesIsShownAndMoreAreDiscardedSilently)
{
    openPort();
    for (const ReplySizeCase c : {ReplySizeCase{1, true}, {19, true}, {20, true}, {21, false}, {64, false}}) {
        // The view is reset for each size, so the colour count refers to one press only.
        view = FakeConsoleView{};
        dialogs.shown.clear();
        radio = [&](const Bytes&) {
            Bytes r;
            for (std::size_t i = 0; i < c.bytes; ++i)
                r.push_back(static_cast<std::uint8_t>(0xA0 + i));
            return r;
        };
        console.Button3Click();
        QString expected = " ";
        if (c.shown) {
            expected.clear();
            for (std::size_t i = 0; i < c.bytes; ++i)
                expected += QString::asprintf("%02X ", static_cast<unsigned>(0xA0 + i));
        }
        EXPECT_EQ(view.editDis, expected) << c.bytes;
        // Each byte takes three characters ("A0 "), so 20 bytes make 60 characters.
        EXPECT_EQ(view.editDis.size(), c.shown ? static_cast<qsizetype>(3 * c.bytes) : 1) << c.bytes;
        EXPECT_EQ(view.colours.size(), c.shown ? 1u : 0u) << c.bytes;
        EXPECT_TRUE(dialogs.shown.empty()) << c.bytes;
        EXPECT_TRUE(device->rx.empty()) << c.bytes;  // read or discarded, never left for others
    }
    // 0xA0 + 19 = 0xB3 is the last byte of the 20-byte case.
    EXPECT_EQ(QString::asprintf("%02X ", 0xB3), "B3 ");  // the 20th byte of the case above
}

// Button5 with a silent radio blanks the reply field to a single space and shows the no-reply
// message in the current language.
TEST_F(Console, NoReplyShowsTheMessagePairAndEditDisKeepsABlank)
{
    openPort();
    for (std::uint8_t english : {1, 0}) {
        lang.IsEnglish = english;
        dialogs.shown.clear();
        view.editDis = "old";
        console.Button5Click();
        EXPECT_EQ(view.editDis, " ");
        EXPECT_EQ(messages(), std::vector<QString>{english ? "No respond" : "无响应"});
    }
}

TEST_F(Console, BytesWaitingBeforeTheExchangeAreNotTakenAsTheReply)
{
    openPort();
    // A reply already waiting before the press is purged before the write, so it cannot be taken
    // as the answer.
    device->rx = frame(0x99, {0x42});
    console.Button3Click();
    EXPECT_EQ(view.editDis, " ");
    EXPECT_EQ(messages(), std::vector<QString>{"No respond"});
}

// ---- waits

struct WaitCase {
    std::uint8_t baudIdx;
    std::uint32_t exchangeMs;
    std::uint32_t dumpMs;
};

TEST_F(Console, WaitGrowsWithTheRateIndex)
{
    openPort();
    // The exchange wait is 20 + 90 × index and the dump wait is 100 + 50 × index. For example,
    // index 255 gives 20 + 22950 = 22970 and 100 + 12750 = 12850.
    const WaitCase cases[] = {
        {0, 20, 100},  {1, 110, 150}, {2, 200, 200}, {3, 290, 250},
        {4, 380, 300}, {5, 470, 350}, {6, 560, 400}, {255, 22970, 12850},  // no bound on the index
    };
    for (const auto& c : cases) {
        link.BaudIdx = c.baudIdx;
        EXPECT_EQ(ExchangeWaitMs(c.baudIdx), c.exchangeMs);
        EXPECT_EQ(DumpWaitMs(c.baudIdx), c.dumpMs);
        sleeps.clear();
        console.Button6Click();
        EXPECT_EQ(sleeps, std::vector<std::uint32_t>{c.exchangeMs}) << int(c.baudIdx);
        sleeps.clear();
        // With a silent radio the dump stops after its first exchange, so one wait is recorded.
        console.Button2Click();  // no reply: one exchange
        EXPECT_EQ(sleeps, std::vector<std::uint32_t>{c.dumpMs}) << int(c.baudIdx);
    }
}

// ---- dump

enum class Fault { None, Corrupt, Silent, Overflow, StrayByte, ExactlyHundred };

// `reg` is -1 when no register is faulty; `exchanges` is how many frames the dump must send before
// it ends.
struct DumpCase {
    const char* name;
    int reg;  // register whose reply has the fault
    Fault fault;
    const char* message;
    std::size_t exchanges;
};

// The dump reads registers 0 to 32. A corrupt or shifted reply before 32 shows "--" and the dump
// goes on to "Read End". The same fault at 32, a silent register r (which stops after r + 1
// frames) or 101 bytes ends with "Read Error".
const DumpCase DumpCases[] = {
    {"all_valid", -1, Fault::None, "Read End", 33},
    {"corrupt_at_5", 5, Fault::Corrupt, "Read End", 33},
    {"corrupt_at_0", 0, Fault::Corrupt, "Read End", 33},
    {"stray_byte_at_31", 31, Fault::StrayByte, "Read End", 33},
    {"hundred_bytes_at_9", 9, Fault::ExactlyHundred, "Read End", 33},
    {"corrupt_at_32", 32, Fault::Corrupt, "Read Error", 33},
    {"stray_byte_at_32", 32, Fault::StrayByte, "Read Error", 33},
    {"no_reply_at_0", 0, Fault::Silent, "Read Error", 1},
    {"no_reply_at_7", 7, Fault::Silent, "Read Error", 8},
    {"no_reply_at_32", 32, Fault::Silent, "Read Error", 33},
    {"overflow_at_3", 3, Fault::Overflow, "Read Error", 4},
};

class Dump : public Console, public ::testing::WithParamInterface<DumpCase> {
protected:
    // Register r answers 0xC0 + r; for example, register 5 answers C5.
    static std::uint8_t valueOf(int reg) { return static_cast<std::uint8_t>(0xC0 + reg); }

    // The register is byte 4 of the frame sent. Only the case's register gets the fault: a flipped
    // checksum bit, a leading 00, 101 bytes of 55, or the valid frame padded with EE to exactly
    // 100 bytes, which still counts as valid.
    Bytes answer(const Bytes& sent) const
    {
        const int reg = sent.at(4);
        Bytes reply = frame(0x99, {valueOf(reg)});
        if (reg != GetParam().reg)
            return reply;
        switch (GetParam().fault) {
        case Fault::None: return reply;
        case Fault::Corrupt: reply.back() ^= 0x01; return reply;
        case Fault::Silent: return {};
        case Fault::Overflow: return Bytes(101, 0x55);
        case Fault::StrayByte: reply.insert(reply.begin(), 0x00); return reply;
        case Fault::ExactlyHundred: reply.resize(100, 0xEE); return reply;
        }
        return reply;
    }
};

TEST_P(Dump, EndsAsTheRepliesDecide)
{
    openPort();
    radio = [this](const Bytes& sent) { return answer(sent); };
    // Records the memo as it stands when the message shows; it must still be " " then, so the dump
    // text appears only after the message.
    QString memoWhileShown;
    dialogs.whileShown = [&] {
        EXPECT_EQ(view.busyDepth, 0);
        memoWhileShown = view.memo1;
    };
    console.Button2Click();

    const DumpCase& c = GetParam();
    ASSERT_EQ(frames.size(), c.exchanges);
    EXPECT_EQ(frames.front(), (Bytes{0x55, 0xAA, 0x03, 0x99, 0x00, 0x00, 0x9C}));
    if (c.exchanges == 33) {
        // The last frame reads register 0x20: 03+99+20 = 0xBC.
        EXPECT_EQ(frames.back(), (Bytes{0x55, 0xAA, 0x03, 0x99, 0x20, 0x00, 0xBC}));
    }
    for (std::size_t r = 0; r < frames.size(); ++r)
        EXPECT_EQ(frames[r].at(4), r);
    // At BaudIdx 1 every dump exchange waits 150 ms.
    EXPECT_EQ(sleeps, std::vector<std::uint32_t>(c.exchanges, 150));
    EXPECT_EQ(messages(), std::vector<QString>{c.message});
    EXPECT_EQ(memoWhileShown, " ");
    EXPECT_EQ(view.busyStretches, 1);

    if (QString(c.message) == "Read Error") {
        EXPECT_EQ(view.memo1, " ");
        return;
    }
    QString expected;
    for (int r = 0; r < 33; ++r) {
        const bool failed = r == c.reg && (c.fault == Fault::Corrupt || c.fault == Fault::StrayByte);
        expected += failed ? QStringLiteral("-- ") : QString::asprintf("%02X ", valueOf(r));
    }
    EXPECT_EQ(view.memo1, expected);
    // 33 registers at three characters each make 99 characters.
    EXPECT_EQ(view.memo1.size(), 99);
}

INSTANTIATE_TEST_SUITE_P(Console, Dump, ::testing::ValuesIn(DumpCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Console, DumpTextForAllValidRepliesSpelledOut)
{
    openPort();
    // Each register answers its number times 7, kept to a byte; register 32 gives 224 = E0.
    radio = [](const Bytes& sent) { return frame(0x99, {static_cast<std::uint8_t>(sent.at(4) * 7)}); };
    console.Button2Click();
    EXPECT_EQ(view.memo1, "00 07 0E 15 1C 23 2A 31 38 3F 46 4D 54 5B 62 69 70 77 7E 85 8C 93 9A A1 A8 AF B6 BD "
                          "C4 CB D2 D9 E0 ");
}

// ---- without a port

TEST_F(Console, WithoutAPortEachActionWaitsOnceAndFails)
{
    // Without an open port BaudIdx is still 0, so the read waits 20 ms and the dump waits 100 ms
    // once before failing.
    for (std::uint8_t english : {1, 0}) {
        lang.IsEnglish = english;
        dialogs.shown.clear();
        sleeps.clear();
        console.Button3Click();
        console.Button2Click();
        EXPECT_EQ(sleeps, (std::vector<std::uint32_t>{20, 100}));  // BaudIdx 0 at start
        EXPECT_EQ(messages(), (std::vector<QString>{english ? "No respond" : "无响应", "Read Error"}));
        EXPECT_EQ(view.editDis, " ");
        EXPECT_EQ(view.memo1, " ");
    }
}

// The dump's closing messages are the same English text whatever the language setting.
TEST_F(Console, ReadEndAndReadErrorStayEnglishInChinese)
{
    openPort();
    lang.IsEnglish = 0;
    radio = [](const Bytes& sent) { return frame(0x99, {sent.at(4)}); };
    console.Button2Click();
    radio = [](const Bytes&) { return Bytes{}; };
    console.Button2Click();
    EXPECT_EQ(messages(), (std::vector<QString>{"Read End", "Read Error"}));
}

} // namespace
