// SPDX-License-Identifier: GPL-3.0-or-later
// Adapters that move between port numbers (a plug renumbers COMn on Linux): the link keeps the adapter
// it opened, and the note says where a chosen adapter went.
#include "core/language.h"
#include "serial/link.h"
#include "serial/port_adapters.h"
#include "support/fake_link_view.h"
#include "support/fake_port.h"
#include "support/qstring_print.h"
#include "support/recording_dialogs.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace rt;
using namespace rt::test;

namespace {

// Ports whose adapters are known by identities of their own, as on Linux; a test moves them between
// numbers by moving the entries.
class AdapterOpener : public FakeOpener {
public:
    std::map<QString, QString> adapterAt;  // "COM1" -> its adapter's identity
    std::map<QString, QString> shown;      // what describe gives
    std::map<QString, QString> devices_;   // what deviceName gives

    QString adapterKey(const QString& name) override { return value(adapterAt, name); }
    QString describe(const QString& name) override { return value(shown, name); }
    QString deviceName(const QString& name) override { return value(devices_, name); }

private:
    static QString value(const std::map<QString, QString>& m, const QString& name)
    {
        const auto it = m.find(name);
        return it == m.end() ? QString() : it->second;
    }
};

// Remembers what the link told of the ports it opened.
struct OpenedPorts : OpenedPortListener {
    std::vector<QString> adapters;
    void portOpened(const QString& adapter) override { adapters.push_back(adapter); }
};

class AdapterLinkTest : public ::testing::Test {
protected:
    AdapterOpener opener;
    RecordingDialogs dialogs;
    Language lang;
    FakeLinkView view;
    SerialLink link{opener, dialogs, lang, view, view};
    OpenedPorts opened;

    void SetUp() override
    {
        lang.IsEnglish = 1;
        link.setOpenedPortListener(&opened);
    }

    // Puts the device of `adapter` at COMn.
    void place(int n, const std::shared_ptr<FakeDevice>& device, const QString& adapter)
    {
        const QString name = SerialLink::portName(n);
        opener.devices[name] = device;
        opener.adapterAt[name] = adapter;
    }

    void choose(int n)
    {
        view.port = n - 1;
        link.OpenChosenPort();
    }
};

} // namespace

// COM1 opened on adapter A; a plug puts adapter N before it, so A is COM2 now and COM1 names N.
TEST_F(AdapterLinkTest, TheAdapterHeldIsKnownUnderItsNewNumberAndNotForTheOneAtItsOldNumber)
{
    auto a = std::make_shared<FakeDevice>();
    place(1, a, "A");
    choose(1);
    ASSERT_TRUE(a->isOpen);
    EXPECT_EQ(link.AdapterKey(), "A");

    auto n = std::make_shared<FakeDevice>();
    place(1, n, "N");
    place(2, a, "A");
    EXPECT_EQ(link.AdapterKey(), "A") << "the adapter opened, not what COM1 names now";

    // COM1 now is another adapter: it opens before A is let go, and A stays when it cannot.
    OpenFailure busy;
    busy.why = OpenProblem::InUse;
    opener.refusals["COM1"] = busy;
    choose(1);
    EXPECT_TRUE(a->isOpen);
    EXPECT_TRUE(link.isOpen());
    EXPECT_EQ(link.AdapterKey(), "A");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.last().detail.endsWith("COM1 stays open.")) << dialogs.last().detail.toStdString();

    // COM2 is A itself: let go first, or it would find itself busy.
    dialogs.shown.clear();
    choose(2);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(a->isOpen);
    EXPECT_EQ(a->opens, 2);
    EXPECT_EQ(link.ComNo, 2);
    EXPECT_EQ(link.AdapterKey(), "A");
    EXPECT_EQ(view.panels[1], "COM2");
}

TEST_F(AdapterLinkTest, EveryPortOpenedIsToldWithItsAdapterByTheDialogAndByTheProbe)
{
    place(2, std::make_shared<FakeDevice>(), "B");
    auto c = std::make_shared<FakeDevice>();
    place(3, c, "C");

    choose(4);  // nothing there
    choose(2);
    EXPECT_EQ(opened.adapters, (std::vector<QString>{"B"}));

    // Settings the port refuses leave no port: nothing opened to tell of.
    c->refuseSettings = true;
    choose(3);
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(opened.adapters, (std::vector<QString>{"B"}));

    // The probe (no number chosen) opens the first port free: COM2.
    ASSERT_EQ(link.ComNo, 0);
    ASSERT_TRUE(link.ProbeFreePort());
    EXPECT_EQ(link.ComNo, 2);
    EXPECT_EQ(opened.adapters, (std::vector<QString>{"B", "B"}));
    link.ClosePort();
    EXPECT_EQ(link.AdapterKey(), QString());
}

namespace {

struct NoteCase {
    const char* what;
    int comNo;
    const char* chosen;
    std::vector<const char*> adapters;  // COM1, COM2, ...; the rest name nothing
    const char* english;
    const char* chinese;
};

// COMn, where it names an adapter, is ttyUSB<n-1>, an FT232R (or a bare link, for COM3).
const NoteCase NoteCases[] = {
    {"the same adapter still", 1, "A", {"A", "B"}, "", ""},
    {"nothing chosen", 1, "", {"B"}, "", ""},
    {"no port", 0, "A", {"B"}, "", ""},
    {"another adapter; the chosen one is gone", 1, "A", {"B"},
     "COM1 is now ttyUSB0 (FT232R USB UART); the adapter chosen before is not present",
     "COM1 现在是 ttyUSB0 (FT232R USB UART)；之前选择的适配器未接入"},
    {"another adapter; the chosen one moved", 1, "A", {"B", "A"},
     "COM1 is now ttyUSB0 (FT232R USB UART); the adapter chosen before is now COM2",
     "COM1 现在是 ttyUSB0 (FT232R USB UART)；之前选择的适配器现在是 COM2"},
    {"moved to the ninth", 2, "A", {"B", "C", "D", "E", "F", "G", "H", "I", "A"},
     "COM2 is now ttyUSB1 (FT232R USB UART); the adapter chosen before is now COM9",
     "COM2 现在是 ttyUSB1 (FT232R USB UART)；之前选择的适配器现在是 COM9"},
    {"nothing there now; the chosen one moved", 2, "A", {"A"},
     "COM2 names no device now; the adapter chosen before is now COM1",
     "COM2 现在没有设备；之前选择的适配器现在是 COM1"},
    {"nothing there and the chosen one gone: the list shows it", 2, "A", {"B"}, "", ""},
    {"what sysfs does not know is told as the list tells it", 3, "A", {"B", "C", "D"},
     "COM3 is now ttyUSB2 -> /dev/pts/4; the adapter chosen before is not present",
     "COM3 现在是 ttyUSB2 -> /dev/pts/4；之前选择的适配器未接入"},
};

} // namespace

TEST(AdapterNoteTest, SaysWhatTheChosenNumberNamesNowAndWhereTheChosenAdapterWent)
{
    for (const NoteCase& c : NoteCases) {
        SCOPED_TRACE(c.what);
        AdapterOpener opener;
        for (std::size_t i = 0; i < c.adapters.size(); ++i) {
            const QString name = SerialLink::portName(static_cast<int>(i) + 1);
            const QString device = QStringLiteral("ttyUSB%1").arg(i);
            opener.adapterAt[name] = QLatin1String(c.adapters[i]);
            opener.devices_[name] = device;
            opener.shown[name] = i == 2 ? device + " -> /dev/pts/4" : device + " - FT232R USB UART";
        }
        const QStringList adapters = PresentAdapters(opener);
        ASSERT_EQ(adapters.size(), ListedPorts);
        for (std::uint8_t english : {0, 1}) {
            Language lang;
            lang.IsEnglish = english;
            EXPECT_EQ(AdapterMovedNote(opener, lang, c.comNo, QLatin1String(c.chosen), adapters),
                      QString::fromUtf8(english ? c.english : c.chinese));
        }
    }
}
