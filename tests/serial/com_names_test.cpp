// SPDX-License-Identifier: GPL-3.0-or-later
// Port names past COM9, where the system names the ports (Windows): their numbers, their order, the
// merged port list, and the link's probe and choice over a list of present ports.
#include "core/language.h"
#include "serial/com_names.h"
#include "serial/link.h"
#include "support/fake_link_view.h"
#include "support/fake_port.h"
#include "support/qstring_print.h"
#include "support/recording_dialogs.h"

#include <gtest/gtest.h>

#include <vector>

using namespace rt;
using namespace rt::test;

namespace {

TEST(ComNumberTest, EveryDigitCountsUpTo255)
{
    const struct {
        const char* name;
        int number;  // 0: no port name
    } cases[] = {
        {"COM1", 1},   {"COM9", 9},     {"COM10", 10},  {"COM12", 12},  {"COM40", 40},  {"COM255", 255},
        {"COM256", 0}, {"COM999", 0},   {"COM1000", 0}, {"COM0", 0},    {"COM01", 0},   {"COM012", 0},
        {"com3", 0},   {"COM", 0},      {"COM 3", 0},   {"COM3:", 0},   {"COM-1", 0},   {"COM1x", 0},
        {"LPT1", 0},   {"", 0},         {"\\\\.\\COM3", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComNumber(QString::fromLatin1(c.name)), c.number) << c.name;
}

TEST(ComNumberTest, NamesGoInNumberOrderNotAsText)
{
    QStringList names{"COM10", "COM2", "LPT1", "COM255", "COM1", "COM9", "COM12"};
    SortByNumber(names);
    EXPECT_EQ(names, (QStringList{"COM1", "COM2", "COM9", "COM10", "COM12", "COM255", "LPT1"}));

    const struct {
        const char* name;
        QStringList after;
    } inserts[] = {
        {"COM12", {"COM3", "COM12", "COM40"}},
        {"COM1", {"COM1", "COM3", "COM40"}},
        {"COM255", {"COM3", "COM40", "COM255"}},
        {"COM3", {"COM3", "COM40"}},  // there already: once
    };
    for (const auto& c : inserts) {
        QStringList list{"COM3", "COM40"};
        InsertByNumber(list, QString::fromLatin1(c.name));
        EXPECT_EQ(list, c.after) << c.name;
    }
}

// SetupAPI first (it knows the adapter's name), then the registry's SERIALCOMM, then the DOS device
// names: each port once, in number order, with the first word on it and the gaps filled from the rest.
TEST(MergePortSourcesTest, EachPortOnceInNumberOrderFirstSourceFirst)
{
    const std::vector<WinPortEntry> setupApi{
        {"COM12", "", "USB-SERIAL CH340 (COM12)"},
        {"COM3", "", ""},
        {"LPT1", "", "Printer Port (LPT1)"},
    };
    const std::vector<WinPortEntry> serialComm{{"COM3", "", ""}, {"COM12", "", ""}, {"COM4", "", ""}};
    const std::vector<WinPortEntry> dosNames{
        {"COM4", "\\Device\\Serial3", ""}, {"COM12", "\\Device\\VCP0", "other"}, {"COM1", "", ""}, {"COMX", "", ""},
    };
    const std::vector<WinPortEntry> merged = MergePortSources({setupApi, serialComm, dosNames});
    ASSERT_EQ(merged.size(), 4u);
    const WinPortEntry want[] = {
        {"COM1", "", ""},
        {"COM3", "", ""},
        {"COM4", "\\Device\\Serial3", ""},
        {"COM12", "\\Device\\VCP0", "USB-SERIAL CH340 (COM12)"},
    };
    for (std::size_t i = 0; i < merged.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(merged[i].name, want[i].name);
        EXPECT_EQ(merged[i].device, want[i].device);
        EXPECT_EQ(merged[i].description, want[i].description);
    }
    EXPECT_TRUE(MergePortSources({{}, {}, {}}).empty());
}

TEST(MergePortSourcesTest, ShownBesideIsTheAdaptersNameWithoutItsPortElseTheDevice)
{
    const struct {
        WinPortEntry entry;
        const char* shown;
    } cases[] = {
        {{"COM12", "\\Device\\VCP0", "USB-SERIAL CH340 (COM12)"}, "USB-SERIAL CH340"},
        {{"COM1", "\\Device\\Serial0", "Communications Port (COM1)"}, "Communications Port"},
        {{"COM1", "\\Device\\Serial0", "Adapter (COM12)"}, "Adapter (COM12)"},  // another port's name stays
        {{"COM3", "\\Device\\Serial2", "Bluetooth link"}, "Bluetooth link"},
        {{"COM3", "\\Device\\Serial2", ""}, "\\Device\\Serial2"},
        {{"COM3", "", ""}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShownBeside(c.entry), QString::fromLatin1(c.shown)) << c.entry.description.toStdString();
}

// ---- the link over the system's ports ------------------------------------------------------------

// A system that names its ports itself: `present` are its ports now.
class SystemNamedOpener : public FakeOpener {
public:
    QStringList present;
    bool systemNames() const override { return true; }
    QStringList presentNames() override { return present; }
};

// The port dialog listing the system's ports: its items are their names.
class SystemListView : public FakeLinkView {
public:
    QString portFieldName() const override
    {
        return port >= 0 && port < portItems.size() ? portItems[port] : QString();
    }
    void selectPortName(const QString& name) override { port = static_cast<int>(portItems.indexOf(name)); }
};

class SystemNamesTest : public ::testing::Test {
protected:
    Language lang{1};
    SystemNamedOpener opener;
    RecordingDialogs dialogs;
    SystemListView view;
    SerialLink link{opener, dialogs, lang, view, view};

    // The ports present, as the dialog lists them; `held` ones another program has open.
    void plug(const QStringList& names, const QStringList& held = {})
    {
        opener.present = names;
        view.portItems = names;
        view.port = -1;
        for (const QString& n : names)
            opener.add(n);
        OpenFailure inUse;
        inUse.why = OpenProblem::InUse;
        for (const QString& n : held)
            opener.refusals[n] = inUse;
    }
};

TEST_F(SystemNamesTest, ProbeTriesEveryPresentPortInNumberOrderAndKeepsTheFirstThatOpens)
{
    const struct {
        const char* name;
        QStringList present, held;
        std::vector<QString> attempts;
        int comNo;  // 0: none opened
        const char* passedOver;
    } cases[] = {
        {"past nine, after a busy one", {"COM3", "COM12", "COM40"}, {"COM3"}, {"COM3", "COM12"}, 12,
         "COM3: in use by another program"},
        {"COM10 after COM9", {"COM9", "COM10", "COM11"}, {"COM9"}, {"COM9", "COM10"}, 10,
         "COM9: in use by another program"},
        {"the first free", {"COM2", "COM255"}, {}, {"COM2"}, 2, ""},
        {"the last of all", {"COM1", "COM2", "COM255"}, {"COM1", "COM2"}, {"COM1", "COM2", "COM255"}, 255,
         "COM1: in use by another program\nCOM2: in use by another program"},
        {"all busy", {"COM4", "COM30"}, {"COM4", "COM30"}, {"COM4", "COM30"}, 0, ""},
        {"none present", {}, {}, {}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SystemNamedOpener op;
        RecordingDialogs dl;
        SystemListView v;
        SerialLink l(op, dl, lang, v, v);
        op.present = c.present;
        v.portItems = c.present;
        for (const QString& n : c.present)
            op.add(n);
        OpenFailure inUse;
        inUse.why = OpenProblem::InUse;
        for (const QString& n : c.held)
            op.refusals[n] = inUse;

        EXPECT_EQ(l.ProbeFreePort(), c.comNo != 0);
        EXPECT_EQ(op.attempts, c.attempts);
        EXPECT_EQ(l.ComNo, c.comNo);
        if (c.comNo != 0) {
            EXPECT_TRUE(dl.shown.empty());
            EXPECT_EQ(l.PassedOver(), QString::fromLatin1(c.passedOver));
            EXPECT_EQ(l.PortLabel(), SerialLink::portName(c.comNo));
            // The search's first try shows the port in status panel 1, selected in the dialog.
            l.ApplyProbeSettings();
            EXPECT_EQ(v.panels[1], SerialLink::portName(c.comNo));
            EXPECT_EQ(v.portFieldName(), SerialLink::portName(c.comNo));
        } else {
            ASSERT_EQ(dl.shown.size(), 1u);
            EXPECT_EQ(dl.last().text, "No idle Port!");
            EXPECT_EQ(dl.last().detail, c.present.isEmpty() ? QStringLiteral("No serial device is present.")
                                                            : QStringLiteral("COM4: in use by another program\n"
                                                                             "COM30: in use by another program"));
        }
    }
}

// A port chosen in the dialog is the port, whatever its number: Read and Write use it, and when
// another takes its place what waits on its line is dropped first.
TEST_F(SystemNamesTest, AChosenPortOfAnyNumberIsUsedNotProbed)
{
    plug({"COM1", "COM12", "COM40"});
    view.selectPortName("COM12");
    view.baud = 3;
    link.OpenChosenPort();
    ASSERT_TRUE(link.isOpen());
    EXPECT_EQ(link.ComNo, 12);
    EXPECT_EQ(view.panels[1], "COM12");
    EXPECT_EQ(view.panels[2], "2400-N-1");
    const auto com12 = opener.devices.at("COM12");

    opener.attempts.clear();
    EXPECT_TRUE(link.ProbeFreePort());
    EXPECT_TRUE(opener.attempts.empty()) << "COM1 is free, but COM12 was chosen";
    EXPECT_EQ(link.ComNo, 12);
    EXPECT_TRUE(com12->isOpen);

    view.selectPortName("COM40");
    link.OpenChosenPort();
    EXPECT_EQ(link.ComNo, 40);
    EXPECT_FALSE(com12->isOpen);
    ASSERT_FALSE(com12->purges.empty());
    EXPECT_EQ(com12->purges.back(), PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    EXPECT_EQ(view.panels[1], "COM40");

    // Closed, the number is gone: the next Read probes again.
    link.ClosePort();
    opener.attempts.clear();
    EXPECT_TRUE(link.ProbeFreePort());
    EXPECT_EQ(opener.attempts, (std::vector<QString>{"COM1"}));
    EXPECT_EQ(link.ComNo, 1);
}

// A list without a port present has nothing to open: OK says so and opens nothing.
TEST_F(SystemNamesTest, NothingChosenOpensNothing)
{
    for (const bool portOpen : {false, true}) {
        SCOPED_TRACE(portOpen);
        plug({"COM5"});
        if (portOpen) {
            view.selectPortName("COM5");
            link.OpenChosenPort();
            ASSERT_TRUE(link.isOpen());
        }
        dialogs.shown.clear();
        opener.attempts.clear();
        view.selectPortName({});
        ASSERT_EQ(view.portFieldName(), QString());
        link.OpenChosenPort();
        EXPECT_TRUE(opener.attempts.empty());
        EXPECT_EQ(link.isOpen(), portOpen);
        EXPECT_EQ(link.ComNo, portOpen ? 5 : 0);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.last().text, "Port open error!");
        EXPECT_EQ(dialogs.last().detail, portOpen ? "No port is chosen.\nCOM5 stays open." : "No port is chosen.");
        link.ClosePort();
        opener.devices.clear();
    }
}

} // namespace
