// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's "Reconnect": the same adapter opened again at the same line when it comes back.
#include "core/language.h"
#include "serial/link.h"
#include "support/fake_link_view.h"
#include "support/fake_port.h"
#include "support/qstring_print.h"
#include "support/recording_dialogs.h"
#include "terminal/reconnect.h"

#include <gtest/gtest.h>

namespace rt {
namespace {

// Fixture wiring one SerialLink and one PortReconnect to shared fakes, with FakeLinkView passed
// for two of the link's parameters; `device` must point at the device now standing as COM1, since
// unplug marks that one gone.
class ReconnectTest : public ::testing::Test {
public:
    Language lang{1};
    test::FakeOpener opener;
    test::RecordingDialogs dialogs;
    test::FakeLinkView view;
    // link must come after opener, dialogs, lang and view, and reconnect after link, because
    // members are built in declaration order and each takes the earlier ones.
    SerialLink link{opener, dialogs, lang, view, view};
    PortReconnect reconnect{link, opener, view, lang};
    std::shared_ptr<test::FakeDevice> device = opener.add("COM1");

    void SetUp() override
    {
        // The adapter identity for COM1; the returning port is matched by this string, not by its
        // COM name.
        opener.adapters["COM1"] = "by-id:usb-A";
        // Without this handler a lost port reaches no PortReconnect, and waiting() would stay
        // false after unplug.
        link.setLossHandler([this](const SerialLink::LostPort& lost) { reconnect.portLost(lost); });
        reconnect.setEnabled(true);
        // COM1 at 2400 odd, through the port dialog.
        view.port = 0;
        view.baud = 3;
        view.parity = 1;
        link.OpenChosenPort();
        ASSERT_TRUE(link.isOpen());
    }

    // The device goes away under a write of the terminal.
    void unplug()
    {
        // Marking the device gone alone changes nothing; the failing write is what makes the link
        // notice the loss. Erasing COM1 afterwards leaves the opener with no device by that name
        // until a test adds one.
        device->isGone = true;
        const std::uint8_t b[] = {'x'};
        link.Write(b, sizeof b);
        opener.devices.erase("COM1");
        ASSERT_FALSE(link.isOpen());
        ASSERT_TRUE(link.lossPending());
    }
};

TEST_F(ReconnectTest, TheSameAdapterOpensAgainAtTheSameLineWhereverItNowStands)
{
    unplug();
    ASSERT_TRUE(reconnect.waiting());
    // Nothing there, or another adapter: nothing is opened.
    const std::size_t attempts = opener.attempts.size();
    EXPECT_FALSE(reconnect.check());
    // A device stands at COM1 again, but with another adapter identity, so it must not match.
    opener.add("COM1");
    opener.adapters["COM1"] = "by-id:usb-B";
    EXPECT_FALSE(reconnect.check());
    EXPECT_EQ(opener.attempts.size(), attempts);

    // Back as COM2 (the other adapter took COM1).
    auto back = opener.add("COM2");
    opener.adapters["COM2"] = "by-id:usb-A";
    // Opened on COM2 with the baud index 3 and parity index 1 from SetUp carried over, shown as
    // "2400-O-1".
    EXPECT_TRUE(reconnect.check());
    EXPECT_TRUE(link.isOpen());
    EXPECT_EQ(link.ComNo, 2);
    EXPECT_TRUE(back->isOpen);
    ASSERT_FALSE(back->applied.empty());
    EXPECT_EQ(back->applied.back().BaudRate, 2400u);
    EXPECT_EQ(link.ParityIdx, 1);
    EXPECT_EQ(view.panels[1], "COM2");
    EXPECT_EQ(view.panels[2], "2400-O-1");
    EXPECT_EQ(view.panels[3], "Reconnected");
    EXPECT_TRUE(view.recDataTimer);
    EXPECT_FALSE(reconnect.waiting());
}

TEST_F(ReconnectTest, NoReconnectWhenOffOrWhenTheUserHasOpenedAPortMeanwhile)
{
    struct Case {
        const char* what;
        std::function<void(ReconnectTest&)> meanwhile;
    };
    const Case cases[] = {
        {"switched off after the loss", [](ReconnectTest& t) { t.reconnect.setEnabled(false); }},
        {"another port opened by hand",
         [](ReconnectTest& t) {
             t.opener.add("COM3");
             t.view.port = 2;
             t.link.OpenChosenPort();
             ASSERT_TRUE(t.link.isOpen());
         }},
        {"the wait given up by closing the port", [](ReconnectTest& t) { t.reconnect.forget(); }},
    };
    // Each round starts from a fresh open of COM1, because the previous round's unplug erased it
    // and may have left another port open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        link.ClosePort();
        device = opener.add("COM1");
        view.port = 0;
        reconnect.setEnabled(true);
        link.OpenChosenPort();
        ASSERT_TRUE(link.isOpen());
        unplug();
        c.meanwhile(*this);
        // Read after the case ran, so in the hand-opened case it holds 3 and any reopening by
        // check would change it.
        const std::uint8_t openBefore = link.ComNo;
        opener.add("COM1");
        EXPECT_FALSE(reconnect.check());
        EXPECT_EQ(link.ComNo, openBefore);
        EXPECT_FALSE(reconnect.waiting());
    }
    // Off from the start: a loss arms nothing.
    link.ClosePort();
    reconnect.setEnabled(false);
    device = opener.add("COM1");
    view.port = 0;
    link.OpenChosenPort();
    ASSERT_TRUE(link.isOpen());
    unplug();
    EXPECT_FALSE(reconnect.waiting());
}

// Where the system names the ports, an adapter keeps its name, which may be past COM9: it is looked for
// among the ports present, whatever their numbers.
TEST(SystemNamedReconnectTest, ThePortIsLookedForAmongThePortsPresent)
{
    // Opener that reports system-given port names and lists as present only the names in
    // `present`.
    struct SystemNamedOpener : test::FakeOpener {
        QStringList present;
        bool systemNames() const override { return true; }
        QStringList presentNames() override { return present; }
    } opener;
    struct SystemListView : test::FakeLinkView {
        QString portFieldName() const override
        {
            // Returns an empty name when port lies outside portItems, such as the -1 that indexOf
            // gives for an unknown name.
            return port >= 0 && port < portItems.size() ? portItems[port] : QString();
        }
        void selectPortName(const QString& name) override { port = static_cast<int>(portItems.indexOf(name)); }
    } view;
    Language lang{1};
    test::RecordingDialogs dialogs;
    SerialLink link{opener, dialogs, lang, view, view};
    PortReconnect reconnect{link, opener, view, lang};
    link.setLossHandler([&](const SerialLink::LostPort& lost) { reconnect.portLost(lost); });
    reconnect.setEnabled(true);

    // COM40 lies past COM9, so it has to be found among the present names rather than by counting
    // port numbers.
    opener.present = view.portItems = {"COM3", "COM40"};
    opener.add("COM3");
    auto device = opener.add("COM40");
    view.selectPortName("COM40");
    view.baud = 3;
    link.OpenChosenPort();
    ASSERT_EQ(link.ComNo, 40);
    device->isGone = true;
    const std::uint8_t b[] = {'x'};
    link.Write(b, sizeof b);
    // Here the loss is seen only through reconnect.waiting(), right after the failing write.
    ASSERT_TRUE(reconnect.waiting());
    opener.devices.erase("COM40");
    // Taken out of both the devices and the present list, so check has nothing to find.
    opener.present = {"COM3"};
    EXPECT_FALSE(reconnect.check());

    auto back = opener.add("COM40");
    opener.present = {"COM3", "COM40"};
    EXPECT_TRUE(reconnect.check());
    EXPECT_EQ(link.ComNo, 40);
    EXPECT_TRUE(back->isOpen);
    EXPECT_EQ(view.panels[1], "COM40");
    // Parity was left untouched in this test, so the line shows N where the fixture's tests showed
    // O.
    EXPECT_EQ(view.panels[2], "2400-N-1");
    EXPECT_EQ(view.panels[3], "Reconnected");
}

} // namespace
} // namespace rt
