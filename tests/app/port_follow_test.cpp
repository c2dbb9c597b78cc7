// SPDX-License-Identifier: GPL-3.0-or-later
// The port dialog on a device folder of the test's own, where adapters come, go and change numbers as
// udev would make them: its list follows them while it is shown, the adapter chosen stays chosen, and
// the adapter opened last is chosen again at whatever number it then has, in this run and the next.
#include "app/app.h"
#include "app/language/form2.h"
#include "mainwindow/form1.h"
#include "serial/posix_port.h"
#include "serial/serial_form.h"
#include "support/pty_pair.h"
#include "support/qstring_print.h"
#include "support/recording_dialogs.h"
#include "support/temp_settings.h"
#include "support/window_helpers.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>
#include <sys/inotify.h>
#include <unistd.h>

namespace rt {
namespace {

using test::child;

// Generous for a loaded machine: the list follows within a second.
constexpr int FollowsWithinMs = 10000;
constexpr int DeviceRole = Qt::UserRole + 1;  // the device beside an item of the open list

// A USB serial adapter as sysfs and udev know it.
struct Adapter {
    const char* byId;     // its name in /dev/serial/by-id
    const char* usbDir;   // its USB device below the fake sysfs devices folder
    const char* product;  // what it calls itself
};

const Adapter A{"usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "usb1/1-1", "FT232R USB UART"};
const Adapter B{"usb-Silicon_Labs_CP2102_0001-if00-port0", "usb1/1-2", "CP2102 USB to UART Bridge Controller"};
const Adapter C{"usb-Prolific_PL2303_C3-if00-port0", "usb1/1-3", "USB-Serial Controller"};

class PortFollowTest : public ::testing::TestWithParam<bool> {
protected:
    QTemporaryDir root;
    test::PtyPair ptyA, ptyB, ptyC;
    test::RecordingDialogs dialogs;
    test::RecordingExit exits;
    test::TempSettings settingsFile;
    std::unique_ptr<PosixPortOpener> opener;
    std::unique_ptr<App> app;

    bool english() const { return GetParam(); }
    QString pick(const char* zh, const char* en) const { return QString::fromUtf8(english() ? en : zh); }
    QString dir(const QString& path) const { return root.filePath(path); }

    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        for (const test::PtyPair* p : {&ptyA, &ptyB, &ptyC})
            ASSERT_TRUE(p->ok()) << p->error().toStdString();
        for (const char* d : {"dev/serial/by-id", "sys/class/tty", "lock"})
            ASSERT_TRUE(QDir(root.path()).mkpath(d));
        for (const Adapter* a : {&A, &B, &C}) {
            const QString usb = dir(QStringLiteral("sys/devices/") + a->usbDir);
            ASSERT_TRUE(QDir().mkpath(usb + "/port"));
            writeFile(usb + "/idVendor", "0403\n");
            writeFile(usb + "/product", QByteArray(a->product) + "\n");
        }
    }

    void TearDown() override { app.reset(); }

    static void writeFile(const QString& path, const QByteArray& content)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(content);
    }

    const test::PtyPair& ptyOf(const Adapter& a) const { return &a == &A ? ptyA : &a == &B ? ptyB : ptyC; }

    // The adapter appears as /dev/<name>: its node (a link to its pseudo-terminal), its by-id name and
    // what sysfs says of the tty.
    void plug(const Adapter& a, const QString& name)
    {
        ASSERT_TRUE(ptyOf(a).linkAs(dir("dev/" + name)));
        ASSERT_TRUE(QFile::link("../../" + name, dir(QStringLiteral("dev/serial/by-id/") + a.byId)));
        ASSERT_TRUE(QDir().mkpath(dir("sys/class/tty/" + name)));
        ASSERT_TRUE(QFile::link(dir(QStringLiteral("sys/devices/") + a.usbDir + "/port"),
                                dir("sys/class/tty/" + name + "/device")));
    }

    void unplug(const Adapter& a, const QString& name)
    {
        ASSERT_TRUE(QFile::remove(dir("dev/" + name)));
        ASSERT_TRUE(QFile::remove(dir(QStringLiteral("dev/serial/by-id/") + a.byId)));
        ASSERT_TRUE(QDir(dir("sys/class/tty/" + name)).removeRecursively());
    }

    // The program on the test's device folder, its language chosen.
    void startProgram()
    {
        app.reset();
        opener = std::make_unique<PosixPortOpener>(dir("dev"), dir("sys/class/tty"), dir("lock"));
        app = std::make_unique<App>(*opener, dialogs, exits, settingsFile.settings);
        app->start();
        child<QRadioButton>(app->form2(), english() ? "Radio_English" : "Radio_Chinese")->setChecked(true);
        child<QAbstractButton>(app->form2(), "BitBtn1")->click();
        ASSERT_TRUE(app->form1().isVisible());
    }

    TSerial_Form& dialog() { return app->serialForm(); }
    QComboBox* ports() { return child<QComboBox>(dialog(), "Comb_ComNo"); }
    QString deviceAt(int index) { return ports()->itemData(index, DeviceRole).toString(); }
    void openDialog() { child<QAbstractButton>(app->form1(), "Speed_O")->click(); }
    void clickDialog(const char* button) { child<QPushButton>(dialog(), button)->click(); }

    // Waits until the open list shows `device` beside item `index` ("" for none).
    bool listShows(int index, const QString& device)
    {
        return QTest::qWaitFor([&] { return deviceAt(index) == device; }, FollowsWithinMs);
    }

    // Status panel 1's tooltip as it shows when the pointer rests on it.
    QString panel1Tip()
    {
        QLabel* panel = app->form1().statusPanel(1);
        QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), panel->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(panel, &hover);
        return panel->toolTip();
    }
};

// Each open of a device, by anyone, from the moment this is made.
class OpenWatch {
public:
    OpenWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenWatch() { ::close(fd_); }
    bool add(const QString& device)
    {
        return ::inotify_add_watch(fd_, QFile::encodeName(device).constData(), IN_OPEN) >= 0;
    }
    int opens() const
    {
        int n = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                n += (e->mask & IN_OPEN) ? 1 : 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return n;
    }

private:
    int fd_;
};

} // namespace

TEST_P(PortFollowTest, TheListFollowsTheDevicesAndTheChosenAdapterStaysChosenWithoutAnyOpened)
{
    plug(A, "ttyUSB0");
    plug(B, "ttyUSB1");
    startProgram();
    OpenWatch watch;
    for (const test::PtyPair* p : {&ptyA, &ptyB, &ptyC})
        ASSERT_TRUE(watch.add(p->slavePath()));
    const QString a0 = QStringLiteral("ttyUSB0 - FT232R USB UART");
    const QString b1 = QStringLiteral("ttyUSB1 - CP2102 USB to UART Bridge Controller");

    EXPECT_FALSE(dialog().watchingPorts());
    openDialog();
    EXPECT_TRUE(dialog().watchingPorts());
    EXPECT_EQ(deviceAt(0), a0);
    EXPECT_EQ(deviceAt(1), b1);
    ports()->setFocus();
    QTest::keyClick(ports(), Qt::Key_Down);  // the user picks COM2, adapter B
    ASSERT_EQ(ports()->currentIndex(), 1);

    // A goes: B is COM1 now, and stays chosen there.
    unplug(A, "ttyUSB0");
    ASSERT_TRUE(listShows(0, b1));
    EXPECT_EQ(deviceAt(1), QString());
    EXPECT_EQ(ports()->currentIndex(), 0);
    EXPECT_EQ(dialog().portNote(), QString());

    // A comes back as ttyUSB0: B is COM2 again, and so is the choice.
    plug(A, "ttyUSB0");
    ASSERT_TRUE(listShows(1, b1));
    EXPECT_EQ(deviceAt(0), a0);
    EXPECT_EQ(ports()->currentIndex(), 1);

    // B goes: the choice stays on COM2, which names no device.
    unplug(B, "ttyUSB1");
    ASSERT_TRUE(listShows(1, QString()));
    EXPECT_EQ(ports()->currentIndex(), 1);
    EXPECT_EQ(ports()->toolTip(), pick("COM2: 无设备", "COM2: no device"));
    EXPECT_EQ(dialog().portNote(), QString()) << "the list says it already";

    // Another adapter takes COM2: the note under the list says it is not the one chosen.
    plug(C, "ttyUSB2");
    ASSERT_TRUE(listShows(1, QStringLiteral("ttyUSB2 - USB-Serial Controller")));
    EXPECT_EQ(ports()->currentIndex(), 1);
    const QString note = pick("COM2 现在是 ttyUSB2 (USB-Serial Controller)；之前选择的适配器未接入",
                              "COM2 is now ttyUSB2 (USB-Serial Controller); the adapter chosen before is not present");
    EXPECT_EQ(dialog().portNote(), note);
    EXPECT_TRUE(ports()->toolTip().endsWith(note)) << ports()->toolTip().toStdString();
    // The note stands whole between the list's group and the buttons, inside the dialog.
    auto* label = child<QLabel>(dialog(), "Label_PortNote");
    EXPECT_TRUE(label->isVisible());
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_GE(label->y(), child<QWidget>(dialog(), "GroupBox1")->geometry().bottom());
    EXPECT_LE(label->geometry().bottom(), child<QWidget>(dialog(), "Button1")->y());
    EXPECT_LE(child<QWidget>(dialog(), "Button1")->geometry().bottom(), dialog().height());

    // Cancelled: the watch ends with the dialog, and nothing was ever opened.
    clickDialog("Button2");
    EXPECT_FALSE(dialog().watchingPorts());
    EXPECT_EQ(watch.opens(), 0);
    EXPECT_FALSE(app->link().isOpen());
}

// B opened as COM2; a replug gives it ttyUSB0, so it is COM1 and COM2 names A.
TEST_P(PortFollowTest, TheAdapterOpenedLastIsChosenAgainAtItsNewNumberInThisRunAndTheNext)
{
    plug(A, "ttyUSB0");
    plug(B, "ttyUSB1");
    startProgram();
    openDialog();
    ports()->setCurrentIndex(1);
    clickDialog("Button1");
    ASSERT_TRUE(app->link().isOpen());
    ASSERT_EQ(app->link().ComNo, 2);
    EXPECT_EQ(panel1Tip(), QString());

    unplug(A, "ttyUSB0");
    unplug(B, "ttyUSB1");
    plug(B, "ttyUSB0");
    plug(A, "ttyUSB1");
    // The port open is still B, which panel 1 calls COM2: its tooltip says what COM2 is now.
    EXPECT_EQ(panel1Tip(), pick("COM2 现在是 ttyUSB1 (FT232R USB UART)；之前选择的适配器现在是 COM1",
                                "COM2 is now ttyUSB1 (FT232R USB UART); the adapter chosen before is now COM1"));

    // The dialog chooses B where it is now; OK opens it again there, without a word.
    openDialog();
    EXPECT_EQ(ports()->currentIndex(), 0);
    EXPECT_EQ(dialog().portNote(), QString());
    clickDialog("Button1");
    EXPECT_TRUE(dialogs.shown.empty());
    ASSERT_TRUE(app->link().isOpen());
    EXPECT_EQ(app->link().ComNo, 1);
    EXPECT_EQ(panel1Tip(), QString());

    // The next run, after another renumbering: B is chosen at COM2, not at COM1, confirmed last.
    app.reset();
    unplug(A, "ttyUSB1");
    unplug(B, "ttyUSB0");
    plug(A, "ttyUSB0");
    plug(B, "ttyUSB1");
    startProgram();
    openDialog();
    EXPECT_EQ(ports()->currentIndex(), 1);
    EXPECT_EQ(dialog().portNote(), QString());
    clickDialog("Button2");

    // And a run without B: the number confirmed last (COM1), which names A now, and the note says so.
    app.reset();
    unplug(B, "ttyUSB1");
    plug(C, "ttyUSB1");
    startProgram();
    openDialog();
    EXPECT_EQ(ports()->currentIndex(), 0);
    EXPECT_EQ(dialog().portNote(),
              pick("COM1 现在是 ttyUSB0 (FT232R USB UART)；之前选择的适配器未接入",
                   "COM1 is now ttyUSB0 (FT232R USB UART); the adapter chosen before is not present"));
    EXPECT_FALSE(app->link().isOpen());
}

// A read with no port chosen opens the first free one; its adapter is the one chosen from then on.
TEST_P(PortFollowTest, TheAdapterAReadOpenedIsChosenAgainAfterARenumbering)
{
    plug(A, "ttyUSB0");
    startProgram();
    child<QAbstractButton>(app->form1(), "Speed_R")->click();
    ASSERT_TRUE(app->link().isOpen());
    ASSERT_EQ(app->link().ComNo, 1);
    child<QPushButton>(app->formProgress(), "Button_Cancel")->click();
    child<QAbstractButton>(app->form1(), "Speed_C")->click();
    ASSERT_FALSE(app->link().isOpen());

    plug(B, "ttyUSB1");
    unplug(A, "ttyUSB0");
    plug(A, "ttyUSB2");
    openDialog();
    EXPECT_EQ(ports()->currentIndex(), 1);
    EXPECT_EQ(deviceAt(1), QStringLiteral("ttyUSB2 - FT232R USB UART"));
}

// A read selects the port the link has open in the dialog: that is the choice the list follows then,
// not what the user had picked there before.
TEST_P(PortFollowTest, TheLinksPortSelectedByAReadIsTheChoiceTheListFollows)
{
    plug(A, "ttyUSB0");
    plug(B, "ttyUSB1");
    startProgram();
    openDialog();
    clickDialog("Button1");
    ASSERT_EQ(app->link().ComNo, 1);

    openDialog();
    ports()->setFocus();
    QTest::keyClick(ports(), Qt::Key_Down);
    ASSERT_EQ(ports()->currentIndex(), 1);
    child<QAbstractButton>(app->form1(), "Speed_R")->click();
    EXPECT_EQ(ports()->currentIndex(), 0);
    child<QPushButton>(app->formProgress(), "Button_Cancel")->click();

    plug(C, "ttyUSB2");
    ASSERT_TRUE(listShows(2, QStringLiteral("ttyUSB2 - USB-Serial Controller")));
    EXPECT_EQ(ports()->currentIndex(), 0);
    EXPECT_EQ(dialog().portNote(), QString());
}

INSTANTIATE_TEST_SUITE_P(Languages, PortFollowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "English" : "Chinese"; });

} // namespace rt
