// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/language.h"
#include "serial/link.h"
#include "support/fake_link_view.h"
#include "support/fake_port.h"
#include "support/qstring_print.h"
#include "support/recording_dialogs.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

using namespace rt;
using namespace rt::test;

namespace {

// Tests drive a SerialLink over fake devices. FakeOpener hands out the ports, and RecordingDialogs
// keeps each message instead of showing it. One FakeLinkView is passed as both view arguments, so
// panels, dialog selections, the receive timer and dialog closes can all be checked on one object.
class LinkTest : public ::testing::Test {
protected:
    FakeOpener opener;
    RecordingDialogs dialogs;
    Language lang;
    FakeLinkView view;
    // Declared last, so every member it is given is already constructed when it is built. The
    // default Language gives the Chinese texts until a test sets IsEnglish.
    SerialLink link{opener, dialogs, lang, view, view};

    // Opens COM1 (a fake device) directly, as the probe would.
    std::shared_ptr<FakeDevice> openCom1()
    {
        // Setting hComm and ComNo by hand skips ProbeFreePort and its dialogs. The returned device
        // lets a test preset settings, refuse them, make the device vanish, or read its purges.
        auto dev = opener.add("COM1");
        link.hComm = opener.open("COM1").port;
        link.ComNo = 1;
        return dev;
    }
};

// Writes the candidate the link holds as rate text plus parity letter, in the link's index order,
// so BaudIdx 1 with ParityIdx 2 gives "9600E". Only indexes 0..6 and 0..2 have entries, so call it
// only after ApplyProbeSettings has brought ParityIdx back into range.
std::string candidate(const SerialLink& link)
{
    static const char* const rates[] = {"19200", "9600", "4800", "2400", "1200", "600", "300"};
    static const char letters[] = {'N', 'O', 'E'};
    return std::string(rates[link.BaudIdx]) + letters[link.ParityIdx];
}

} // namespace

// One row for ApplyLineSettings: the dialog indexes going in, then the rate, parity byte, parity
// flag, panel 2 text and ReplyWait that must come out.
struct LineCase {
    std::uint8_t baud, parity;
    std::uint32_t rate;
    std::uint8_t dcbParity;
    bool fParity;
    const char* panel2;
    std::uint8_t replyWait;
};

TEST_F(LinkTest, ApplyLineSettingsTable)
{
    // ReplyWait comes out as BaudIdx + 6, kept in a byte: index 3 gives 9, and 255 gives 261 - 256
    // = 5. Indexes past either table fall back to 9600 and no parity.
    const LineCase cases[] = {
        {0, 0, 19200, 0, false, "19200-N-1", 6},
        {1, 1, 9600, 1, true, "9600-O-1", 7},
        {3, 2, 2400, 2, true, "2400-E-1", 9},
        {6, 2, 300, 2, true, "300-E-1", 12},
        {7, 3, 9600, 0, false, "9600-N-1", 13},       // first index past the table
        {255, 255, 9600, 0, false, "9600-N-1", 5},    // lists without a selection; ReplyWait wraps
    };
    auto dev = openCom1();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel2);
        // Reset each round to a line that differs in rate, byte size and stop bits, with two extra
        // flag bits set. Each field the apply writes is then seen to change, while the extra bits
        // must survive.
        dev->settings = {115200, 0x1 | 0x4000, 7, 0, TwoStopBits};  // the device's own attributes
        link.BaudIdx = c.baud;
        link.ParityIdx = c.parity;
        // Cleared so that only this apply's single purge is left to compare.
        dev->purges.clear();
        link.ApplyLineSettings();
        ASSERT_TRUE(link.isOpen());
        EXPECT_EQ(dev->settings.BaudRate, c.rate);
        EXPECT_EQ(dev->settings.Parity, c.dcbParity);
        EXPECT_EQ((dev->settings.Flags & fParityMask) != 0, c.fParity);
        EXPECT_EQ(dev->settings.Flags & ~fParityMask, 0x4001u) << "other flag bits kept";
        EXPECT_EQ(dev->settings.ByteSize, 8);
        EXPECT_EQ(dev->settings.StopBits, OneStopBit);
        EXPECT_EQ(link.ReplyWait, c.replyWait);
        EXPECT_EQ(view.panels[1], "COM1");
        EXPECT_EQ(view.panels[2], c.panel2);
        EXPECT_EQ(dev->purges, (std::vector<std::uint32_t>{12}));
    }
    // An accepted apply never shows a dialog.
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(LinkTest, RefusedLineSettingsAreReportedAndCloseThePort)
{
    // Runs once per language. Devices are cleared at the end of each round, so openCom1 adds a
    // fresh COM1 for the next one.
    for (std::uint8_t english : {0, 1}) {
        SCOPED_TRACE(english);
        lang.IsEnglish = english;
        dialogs.shown.clear();
        auto dev = openCom1();
        dev->refuseSettings = true;
        // Panel 3 and the receive timer start as they are while connecting, so the refusal is seen
        // to overwrite both.
        view.panels[3] = "连接中...";
        view.recDataTimer = true;
        // Index 2 with parity 1 is 4800 odd, which panel 2 must still show after the refusal.
        link.BaudIdx = 2;
        link.ParityIdx = 1;
        link.ApplyLineSettings();
        EXPECT_FALSE(link.isOpen());
        EXPECT_FALSE(dev->isOpen);
        EXPECT_EQ(link.ComNo, 0) << "no port number is left behind";
        EXPECT_EQ(link.BaudIdx, 2);
        EXPECT_EQ(link.ParityIdx, 1);
        EXPECT_EQ(view.panels[2], "4800-O-1") << "panels show the refused settings";
        EXPECT_EQ(view.panels[3], english ? "Disconnect" : "已断开");
        EXPECT_FALSE(view.recDataTimer);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_TRUE(dialogs.last().box);
        EXPECT_EQ(dialogs.last().buttons, MsgButtons::Ok);
        EXPECT_EQ(dialogs.last().text, english ? "Port open error!" : "通讯端口设置错误!");
        EXPECT_EQ(dialogs.last().caption, english ? "CommError" : "Set_Error");
        EXPECT_FALSE(dialogs.last().detail.isEmpty());
        opener.devices.clear();
    }
}

struct ProbeCase {
    std::uint8_t baud, parity, comNo, replyWaitBefore;
    std::uint8_t baudAfter, parityAfter, replyWaitAfter;
    std::uint32_t rate;
    const char* panel1;
    const char* panel2;
};

TEST_F(LinkTest, ApplyProbeSettingsTable)
{
    // ParityIdx 3 is past even. The rate then moves one step slower, parity goes back to none, and
    // ReplyWait is set from the new rate, so 4800 gives 2 + 6 = 8. From 1200, 600 or 300 the next
    // rate is 19200. Parity 0..2 keeps the rate index and ReplyWait. The dialog's port entry is
    // ComNo - 1 for COM1..COM9 and none otherwise, yet panel 1 is empty for both 0 and 9.
    const ProbeCase cases[] = {
        {1, 0, 1, 6, 1, 0, 6, 9600, "COM1", "9600-N-1"},      // parity 0..2 leaves ReplyWait alone
        {1, 2, 3, 40, 1, 2, 40, 9600, "COM3", "9600-E-1"},
        {1, 3, 1, 6, 2, 0, 8, 4800, "COM1", "4800-N-1"},      // past even: next rate, no parity
        {4, 3, 1, 6, 0, 0, 6, 19200, "COM1", "19200-N-1"},    // wraps after 1200
        {5, 3, 1, 6, 0, 0, 6, 19200, "COM1", "19200-N-1"},    // 600 and 300 wrap to 19200 too
        {6, 3, 8, 6, 0, 0, 6, 19200, "COM8", "19200-N-1"},
        {6, 1, 2, 6, 6, 1, 6, 300, "COM2", "300-O-1"},        // 300 is tried when the search starts there
        {0, 0, 0, 6, 0, 0, 6, 19200, "", "19200-N-1"},        // no port number: field loses its selection
        {0, 1, 9, 6, 0, 1, 6, 19200, "", "19200-O-1"},
    };
    // The same COM1 device serves every row. ComNo is overwritten per row, so only the panel and
    // the dialog selection follow it.
    auto dev = openCom1();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel2);
        // Two stop bits go in and must come out. Unlike ApplyLineSettings, the search leaves stop
        // bits alone while it sets the rate and byte size.
        dev->settings = {115200, 0x1, 7, 0, TwoStopBits};
        link.BaudIdx = c.baud;
        link.ParityIdx = c.parity;
        link.ComNo = c.comNo;
        link.ReplyWait = c.replyWaitBefore;
        dev->purges.clear();
        link.ApplyProbeSettings();
        EXPECT_EQ(link.BaudIdx, c.baudAfter);
        EXPECT_EQ(link.ParityIdx, c.parityAfter);
        EXPECT_EQ(link.ReplyWait, c.replyWaitAfter);
        EXPECT_EQ(dev->settings.BaudRate, c.rate);
        EXPECT_EQ(dev->settings.ByteSize, 8);
        EXPECT_EQ(dev->settings.StopBits, TwoStopBits) << "the search keeps the device's stop bits";
        EXPECT_EQ(view.port, c.comNo >= 1 && c.comNo <= 9 ? c.comNo - 1 : -1);
        EXPECT_EQ(view.baud, c.baudAfter);
        EXPECT_EQ(view.parity, c.parityAfter);
        EXPECT_EQ(view.panels[1], c.panel1);
        EXPECT_EQ(view.panels[2], c.panel2);
        EXPECT_EQ(view.panels[3], "连接中...");
        EXPECT_EQ(dev->purges, (std::vector<std::uint32_t>{12}));
    }
}

TEST_F(LinkTest, ProbeOutsideTheTableKeepsTheRateAndTheLastRateText)
{
    // The first probe, at 4800 with no parity, leaves "4800-N-1" in panel 2. With BaudIdx 200 and
    // parity 2 there is no rate to set. The device keeps the 57600 forced onto it, panel 2 keeps
    // the last rate text but takes the new parity letter, and the dialog's baud list loses its
    // selection.
    auto dev = openCom1();
    link.BaudIdx = 2;
    link.ParityIdx = 0;
    link.ApplyProbeSettings();
    dev->settings.BaudRate = 57600;
    link.BaudIdx = 200;
    link.ParityIdx = 2;
    link.ApplyProbeSettings();
    EXPECT_EQ(dev->settings.BaudRate, 57600u);
    EXPECT_EQ(view.panels[2], "4800-E-1");
    EXPECT_EQ(view.baud, -1);
}

TEST_F(LinkTest, RefusedProbeSettingsAreSilentAndStillPurge)
{
    lang.IsEnglish = 1;
    auto dev = openCom1();
    // A refused candidate during the search shows nothing and keeps the port open. The panels
    // still show the candidate, and the purge still happens.
    dev->refuseSettings = true;
    link.BaudIdx = 1;
    link.ParityIdx = 1;
    link.ApplyProbeSettings();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(link.isOpen());
    EXPECT_EQ(view.panels[2], "9600-O-1");
    EXPECT_EQ(view.panels[3], "Connect...");
    EXPECT_EQ(dev->purges, (std::vector<std::uint32_t>{12}));
}

// Starts at 9600 with no parity and raises ParityIdx after each apply. The 15 steps walk 9600,
// 4800, 2400 and 1200 with N, O and E each, skip 600 and 300 to reach 19200, and the sixteenth
// entry is 9600 N again: a cycle of 15 candidates.
TEST_F(LinkTest, SearchOrderFrom9600None)
{
    openCom1();
    link.BaudIdx = 1;
    link.ParityIdx = 0;
    link.ApplyProbeSettings();
    std::vector<std::string> order{candidate(link)};
    for (int i = 0; i < 15; ++i) {
        link.ParityIdx = static_cast<std::uint8_t>(link.ParityIdx + 1);
        link.ApplyProbeSettings();
        order.push_back(candidate(link));
    }
    const std::vector<std::string> expected{"9600N",  "9600O",  "9600E",  "4800N",  "4800O",  "4800E",
                                            "2400N",  "2400O",  "2400E",  "1200N",  "1200O",  "1200E",
                                            "19200N", "19200O", "19200E", "9600N"};
    EXPECT_EQ(order, expected);
}

TEST_F(LinkTest, PollInputAtAndAboveTheLimit)
{
    auto dev = openCom1();
    // 1024 bytes are waiting, with two line errors pending. The poll returns the queue count and
    // records both the errors and the queue status.
    dev->rx.assign(1024, 0x41);
    dev->pendingErrors = CE_RXPARITY | CE_FRAME;
    EXPECT_EQ(link.PollInput(1024), 1024u);
    EXPECT_EQ(dev->rx.size(), 1024u) << "exactly the limit is not an overflow";
    EXPECT_EQ(link.CommErrors, CE_RXPARITY | CE_FRAME);
    EXPECT_EQ(link.CommStat.cbInQue, 1024u);

    // One byte more than the limit. The count of 1025 is still returned, but the receive side is
    // purged alone.
    dev->rx.push_back(0x42);
    EXPECT_EQ(link.PollInput(1024), 1025u);
    EXPECT_TRUE(dev->rx.empty()) << "limit + 1 discards the received bytes";
    EXPECT_EQ(dev->purges.back(), PURGE_RXCLEAR);
    EXPECT_EQ(link.CommErrors, 0u) << "the poll cleared the error state";
}

TEST_F(LinkTest, PollInputWithoutPortLeavesTheLastPollAlone)
{
    // These are values from an earlier poll. With no port open, PollInput returns 0 and writes
    // neither field.
    link.CommErrors = 0x10;
    link.CommStat.cbInQue = 77;
    EXPECT_EQ(link.PollInput(100), 0u);
    EXPECT_EQ(link.CommErrors, 0x10u);
    EXPECT_EQ(link.CommStat.cbInQue, 77u);
}

// A device that goes away during a poll or a write is closed at once, but nothing is shown from inside
// the call: the caller ends its work first, then the loss is reported, once.
TEST_F(LinkTest, VanishedDeviceIsClosedInTheCallAndReportedOnceAfterIt)
{
    // Lives through both lambdas, because the write case captures it by reference.
    const std::uint8_t byte = 0x55;
    const struct {
        const char* name;
        bool english;
        std::function<void(SerialLink&)> call;
        const char* message;
        const char* panel3;
    } cases[] = {
        {"poll", false, [](SerialLink& l) { EXPECT_EQ(l.PollInput(1024), 0u); }, "串口已断开", "已断开"},
        {"write", true, [&](SerialLink& l) { l.Write(&byte, 1); }, "Port disconnected", "Disconnect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.shown.clear();
        lang.IsEnglish = c.english ? 1 : 0;
        auto dev = openCom1();
        view.recDataTimer = true;
        dev->isGone = true;
        // The call is made twice: the second one, on a closed link, must add no second loss. The
        // message waits for ReportLoss, which shows it once however often it is called.
        c.call(link);
        c.call(link);
        EXPECT_FALSE(link.isOpen());
        EXPECT_FALSE(view.recDataTimer);
        EXPECT_EQ(view.panels[3], c.panel3);
        EXPECT_TRUE(dialogs.shown.empty());
        EXPECT_TRUE(link.lossPending());
        link.ReportLoss();
        link.ReportLoss();
        EXPECT_FALSE(link.lossPending());
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.last().text, c.message);
    }
}

// --- opening, probing and closing ---

TEST_F(LinkTest, OpenChosenPortOpensAndAppliesTheDialogSettings)
{
    // Entry 1 is COM2, baud 3 is 2400, and parity 2 is even. ReplyWait becomes 3 + 6 = 9, as in
    // ApplyLineSettings, and the dialog is closed once on success.
    lang.IsEnglish = 1;
    auto dev = opener.add("COM2");
    view.port = 1;
    view.baud = 3;
    view.parity = 2;
    link.OpenChosenPort();
    ASSERT_TRUE(link.isOpen());
    EXPECT_EQ(link.ComNo, 2);
    EXPECT_EQ(link.BaudIdx, 3);
    EXPECT_EQ(link.ParityIdx, 2);
    EXPECT_EQ(link.ReplyWait, 9);
    EXPECT_EQ(dev->settings.BaudRate, 2400u);
    EXPECT_EQ(view.panels[1], "COM2");
    EXPECT_EQ(view.panels[2], "2400-E-1");
    EXPECT_EQ(view.panels[3], "Connect...");
    EXPECT_TRUE(view.recDataTimer);
    EXPECT_EQ(view.dialogCloses, 1);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(LinkTest, OpenChosenPortWithoutSelectionsUsesWhatTheLinkHasNoEntryFor)
{
    opener.add("COM9");
    // A list with no selection gives -1, which is stored as 255 in the byte indexes. That selects
    // the 9600, no-parity fallback and ReplyWait 255 + 6 - 256 = 5. Panel 1 is empty because the
    // ninth entry names no port.
    view.port = 8;  // the empty ninth entry
    view.baud = -1;
    view.parity = -1;
    link.OpenChosenPort();
    ASSERT_TRUE(link.isOpen());
    EXPECT_EQ(link.ComNo, 9);
    EXPECT_EQ(link.BaudIdx, 255);
    EXPECT_EQ(link.ParityIdx, 255);
    EXPECT_EQ(link.ReplyWait, 5);
    EXPECT_EQ(view.panels[1], "");
    EXPECT_EQ(view.panels[2], "9600-N-1");
}

// A failed open of another port leaves the working port open and in use, and says so; with no port
// open before, no port number stays behind to stop the next Read from probing.
TEST_F(LinkTest, OpenFailureKeepsTheWorkingPortOrLeavesNoPortBehind)
{
    for (std::uint8_t english : {0, 1}) {
        SCOPED_TRACE(english);
        lang.IsEnglish = english;
        dialogs.shown.clear();
        opener.devices.clear();
        // Each round starts with only COM2, opened from entry 1.
        auto com2 = opener.add("COM2");
        view.port = 1;
        link.OpenChosenPort();
        ASSERT_TRUE(com2->isOpen);
        // Panels 1 and 3 and the close count are set by hand, so an unchanged value shows the
        // failed open touched none of them.
        view.panels[1] = "COM2";
        view.panels[3] = "before";
        view.dialogCloses = 0;
        view.port = 3;  // COM4 is absent
        link.OpenChosenPort();
        EXPECT_TRUE(com2->isOpen) << "the working port stays open";
        EXPECT_TRUE(com2->purges.empty() || com2->purges.back() != 15u) << "nothing of it is purged";
        EXPECT_TRUE(link.isOpen());
        EXPECT_EQ(link.ComNo, 2);
        EXPECT_EQ(view.panels[3], "before");
        EXPECT_EQ(view.panels[1], "COM2");
        EXPECT_TRUE(view.recDataTimer);
        EXPECT_EQ(view.dialogCloses, 0) << "the dialog stays up";
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_TRUE(dialogs.last().box);
        EXPECT_EQ(dialogs.last().text, english ? "Port open error!" : "打开通讯端口错误!");
        EXPECT_EQ(dialogs.last().caption, "CommError");
        // The reason comes first, followed by a line naming the port that stays open.
        EXPECT_EQ(dialogs.last().detail, english ? "No such file or directory\nCOM2 stays open."
                                                 : "No such file or directory\nCOM2 仍保持打开。");
        // A port that opens replaces it: the old one is closed only then.
        auto com3 = opener.add("COM3");
        // Entry 2 is COM3, which opens, and only now is COM2 purged and closed.
        view.port = 2;
        link.OpenChosenPort();
        EXPECT_TRUE(com3->isOpen);
        EXPECT_FALSE(com2->isOpen);
        EXPECT_EQ(com2->purges.back(), 15u);
        EXPECT_EQ(link.ComNo, 3);
        // Closing leaves no port, so the next round starts like the first.
        link.ClosePort();
    }

    // With no port open, a failed open leaves none and says nothing of one.
    dialogs.shown.clear();
    // The language is still English from the last round, and the port there is absent.
    view.port = 3;
    link.OpenChosenPort();
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(link.ComNo, 0);
    EXPECT_EQ(view.panels[3], "Disconnect");
    EXPECT_FALSE(view.recDataTimer);
    EXPECT_EQ(dialogs.last().detail, "No such file or directory");

    // The next Read probes and finds the port that is there.
    auto com1 = opener.add("COM1");
    // Cleared so that only the probe's own tries are compared. COM1, the first name tried, opens
    // at once.
    opener.attempts.clear();
    EXPECT_TRUE(link.ProbeFreePort());
    EXPECT_EQ(link.ComNo, 1);
    EXPECT_TRUE(com1->isOpen);
    EXPECT_EQ(opener.attempts, (std::vector<QString>{"COM1"}));
}

// Settings the chosen port refuses: reported, and the port closed; the link then is as after any
// failed open.
TEST_F(LinkTest, SettingsRefusedByTheChosenPortLeaveNoPortBehind)
{
    lang.IsEnglish = 1;
    auto com3 = opener.add("COM3");
    com3->refuseSettings = true;
    // Entry 2 is COM3: it opens but refuses its settings. Unlike a failed open, the dialog is
    // closed here, yet the link ends closed with ComNo 0.
    view.port = 2;
    view.baud = 0;
    link.OpenChosenPort();
    EXPECT_FALSE(link.isOpen());
    EXPECT_FALSE(com3->isOpen);
    EXPECT_EQ(link.ComNo, 0);
    EXPECT_EQ(view.panels[3], "Disconnect");
    EXPECT_EQ(view.panels[2], "19200-N-1") << "the refused settings stay visible";
    EXPECT_FALSE(view.recDataTimer);
    EXPECT_EQ(view.dialogCloses, 1);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.last().text, "Port open error!");
}

// A backend's reason for a failure is worded in the window's language, for the dialog and the probe.
TEST_F(LinkTest, ReasonsAreInTheWindowsLanguage)
{
    // COM1 is held by a named program. COM2 to COM8, the other names a probe tries, have no
    // device.
    OpenFailure held;
    held.why = OpenProblem::InUse;
    held.device = QStringLiteral("/dev/ttyUSB0");
    held.pid = 77;
    held.program = QStringLiteral("minicom");
    opener.refusals[QStringLiteral("COM1")] = held;
    OpenFailure none;
    none.why = OpenProblem::NoDevice;
    for (int n = 2; n <= 8; ++n)
        opener.refusals[SerialLink::portName(n)] = none;
    for (std::uint8_t english : {0, 1}) {
        SCOPED_TRACE(english);
        lang.IsEnglish = english;
        dialogs.shown.clear();
        // Entry 0 picks COM1, whose open fails with the in-use reason.
        view.port = 0;
        link.OpenChosenPort();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        const QString reason = english ? QStringLiteral("/dev/ttyUSB0: in use by minicom (pid 77)")
                                       : QStringLiteral("/dev/ttyUSB0: 正被 minicom (pid 77) 占用");
        EXPECT_EQ(dialogs.last().detail, reason);

        // The probe says why each port with a device failed; names without one are left out.
        EXPECT_FALSE(link.ProbeFreePort());
        // The probe's failure adds a second dialog, and its detail holds only the COM1 line.
        ASSERT_EQ(dialogs.shown.size(), 2u);
        EXPECT_EQ(dialogs.last().detail, QStringLiteral("COM1: ") + reason);
    }

    // Nothing at all: one line says so.
    opener.refusals[QStringLiteral("COM1")] = none;
    for (std::uint8_t english : {0, 1}) {
        lang.IsEnglish = english;
        EXPECT_FALSE(link.ProbeFreePort());
        EXPECT_EQ(dialogs.last().detail, english ? "No serial device is present." : "没有串口设备。");
    }
}

TEST_F(LinkTest, PortOpenedAsCom9IsReleasedNotLeakedWhenReplaced)
{
    auto com9 = opener.add("COM9");
    auto com1 = opener.add("COM1");
    // COM9 comes from entry 8; then COM1 from entry 0 replaces it.
    view.port = 8;
    link.OpenChosenPort();
    ASSERT_TRUE(com9->isOpen);
    view.port = 0;
    link.OpenChosenPort();
    EXPECT_TRUE(com9->purges.size() == 1u) << "only the line-settings purge: not purged before the next open";
    EXPECT_FALSE(com9->isOpen) << "the replaced port is released, not left held";
    EXPECT_TRUE(com1->isOpen);
    EXPECT_EQ(link.ComNo, 1);
}

TEST_F(LinkTest, ProbeFreePortStateTable)
{
    struct Case {
        const char* name;
        std::vector<const char*> present;   // devices that exist
        std::vector<const char*> held;      // ... and are held by another program
        std::uint8_t comNoBefore;
        bool openBefore;
        bool result;
        std::uint8_t comNoAfter;
        std::vector<QString> attempts;
    };
    // Held names are also present. A comNoBefore of 9 is treated like 0 and probes from COM1,
    // while any other number left from a failed open stops the probe without a try. Every false
    // result shows one dialog.
    const Case cases[] = {
        {"COM1 free", {"COM1", "COM2"}, {}, 0, false, true, 1, {"COM1"}},
        {"COM1 held", {"COM1", "COM2"}, {"COM1"}, 0, false, true, 2, {"COM1", "COM2"}},
        {"all absent or held", {"COM3"}, {"COM3"}, 0, false, false, 0,
         {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"}},
        {"COM9 counts as none chosen", {"COM5"}, {}, 9, false, true, 5, {"COM1", "COM2", "COM3", "COM4", "COM5"}},
        {"failed COM3 is not probed", {"COM1"}, {}, 3, false, false, 3, {}},
        {"open port kept", {"COM1"}, {}, 1, true, true, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOpener op;
        RecordingDialogs dl;
        // Each row gets a fresh opener, dialog log and link. lang and view are the fixture's, so
        // the texts are Chinese.
        SerialLink l(op, dl, lang, view, view);
        // Ports opened here stay held for the whole row, because holders lives until the iteration
        // ends.
        std::vector<std::unique_ptr<SerialPort>> holders;
        for (auto n : c.present)
            op.add(n);
        for (auto n : c.held)
            holders.push_back(op.open(n).port);
        l.ComNo = c.comNoBefore;
        // Indexes and ReplyWait are set away from the search's start, so a reset to 9600 with no
        // parity can be seen.
        l.BaudIdx = 4;
        l.ParityIdx = 2;
        l.ReplyWait = 10;
        if (c.openBefore)
            l.hComm = op.open("COM1").port;
        op.attempts.clear();
        EXPECT_EQ(l.ProbeFreePort(), c.result);
        EXPECT_EQ(l.isOpen(), c.result);
        EXPECT_EQ(l.ComNo, c.comNoAfter);
        EXPECT_EQ(op.attempts, c.attempts);
        EXPECT_EQ(l.ReplyWait, 10) << "the probe never touches ReplyWait";
        if (c.result && !c.openBefore) {
            EXPECT_EQ(l.BaudIdx, 1);
            EXPECT_EQ(l.ParityIdx, 0);
        }
        if (!c.result) {
            ASSERT_EQ(dl.shown.size(), 1u);
            EXPECT_EQ(dl.last().text, "无空闲端口!");
            EXPECT_EQ(dl.last().caption, "CommError");
        } else {
            EXPECT_TRUE(dl.shown.empty());
        }
    }
}

TEST_F(LinkTest, ClosePortTwice)
{
    lang.IsEnglish = 1;
    auto dev = openCom1();
    // Line settings, the timer and panel 1 are set before the close, to show which of them it
    // changes.
    link.BaudIdx = 3;
    link.ParityIdx = 1;
    link.ReplyWait = 9;
    view.recDataTimer = true;
    view.panels[1] = "COM1";
    link.ClosePort();
    EXPECT_FALSE(link.isOpen());
    EXPECT_FALSE(dev->isOpen);
    EXPECT_EQ(dev->purges.size(), 0u) << "nothing is purged on close";
    EXPECT_EQ(link.ComNo, 0);
    EXPECT_EQ(view.panels[3], "Disconnect");
    EXPECT_FALSE(view.recDataTimer);
    EXPECT_EQ(view.panels[1], "COM1");
    EXPECT_EQ(link.BaudIdx, 3);
    EXPECT_EQ(link.ParityIdx, 1);
    EXPECT_EQ(link.ReplyWait, 9);

    // The second close finds no port, so panel 3, the timer and the dialogs must stay as they are.
    view.panels[3] = "untouched";
    view.recDataTimer = true;
    link.ClosePort();
    EXPECT_EQ(view.panels[3], "untouched");
    EXPECT_TRUE(view.recDataTimer);
    EXPECT_TRUE(dialogs.shown.empty());
}

// --- the port's events, as a session log hears them ---

namespace {

// Records each event as its name, the port text and the line text. The names array is indexed by
// the enum's value, so it must follow PortEvent's order.
struct RecordingWatcher : PortWatcher {
    std::vector<std::string> events;
    void portEvent(PortEvent event, const QString& port, const QString& line) override
    {
        static const char* const names[] = {"opened", "settings", "closed", "lost"};
        events.push_back(std::string(names[static_cast<int>(event)]) + ' ' + port.toStdString() + ' ' +
                         line.toStdString());
    }
};

} // namespace

// Each event once, after it has happened: the opening once the port has its first line settings, a
// change of them, the close, or the loss instead of a close when the device went away.
TEST_F(LinkTest, PortEventsAreToldOnceEachWithThePortAndItsLineSettings)
{
    auto com1 = opener.add("COM1");
    auto com9 = opener.add("COM9");
    // With these device names, the port text reads like "COM1 (ttyUSB0)".
    opener.deviceNames["COM1"] = "ttyUSB0";
    opener.deviceNames["COM9"] = "ttyS4";
    RecordingWatcher watcher;
    link.setWatcher(&watcher);
    const std::uint8_t byte = 0x55;
    const struct {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> events;
    } steps[] = {
        {"a probe opens a port", [&] { link.ProbeFreePort(); }, {}},
        {"its first candidate", [&] { link.ApplyProbeSettings(); }, {"opened COM1 (ttyUSB0) 9600-N-1"}},
        {"the next candidate",
         [&] {
             // Odd parity is a new candidate and is told as a settings change. Applying it again
             // changes nothing and tells nothing.
             link.ParityIdx = 1;
             link.ApplyProbeSettings();
         },
         {"settings COM1 (ttyUSB0) 9600-O-1"}},
        {"the same candidate again", [&] { link.ApplyProbeSettings(); }, {}},
        {"the device goes during a poll",
         [&] {
             // The loss is told as lost, with the line the port had. The ClosePort after it tells
             // nothing because the port is already closed.
             com1->isGone = true;
             link.PollInput(1024);
         },
         {"lost COM1 (ttyUSB0) 9600-O-1"}},
        {"closing no port", [&] { link.ClosePort(); }, {}},
        {"COM9 from the port dialog",
         [&] {
             // Entry 8, baud 0 and parity 2 open COM9 at 19200 even, and the open is told once
             // with those settings.
             view.port = 8;
             view.baud = 0;
             view.parity = 2;
             link.OpenChosenPort();
         },
         {"opened COM9 (ttyS4) 19200-E-1"}},
        {"a probe puts COM1 in its place",
         [&] {
             // With COM9 open, the probe still opens COM1, since COM9 counts as no chosen port.
             // The close of COM9 is told first, and COM1's open waits for its first candidate's
             // settings.
             com1->isGone = false;
             link.ProbeFreePort();
             link.ApplyProbeSettings();
         },
         {"closed COM9 (ttyS4) 19200-E-1", "opened COM1 (ttyUSB0) 9600-N-1"}},
        {"settings adopted after a write", [&] { link.AdoptLineSettings(2, 1); }, {"settings COM1 (ttyUSB0) 4800-O-1"}},
        {"the device goes during a write",
         [&] {
             com1->isGone = true;
             link.Write(&byte, 1);
         },
         {"lost COM1 (ttyUSB0) 4800-O-1"}},
    };
    // Events are cleared before each step, so each list holds only what that step told.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        watcher.events.clear();
        step.act();
        EXPECT_EQ(watcher.events, step.events);
    }

    // Without a watcher nothing is told; the line settings on the port are known all the same.
    link.setWatcher(nullptr);
    watcher.events.clear();
    com1->isGone = false;
    // Entry 0 opens COM1 with the dialog's baud and parity selections. For the line to read
    // 4800-O-1, AdoptLineSettings must have left 2 and 1 there.
    view.port = 0;
    link.OpenChosenPort();
    ASSERT_TRUE(link.isOpen());
    EXPECT_EQ(link.PortLine(), "4800-O-1");  // the dialog shows what the write adopted
    link.ClosePort();
    // With no port open, the line text is empty.
    EXPECT_EQ(link.PortLine(), "");
    EXPECT_TRUE(watcher.events.empty());
}
