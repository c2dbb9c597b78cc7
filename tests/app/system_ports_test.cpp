// SPDX-License-Identifier: GPL-3.0-or-later
// The port dialog where the system names the ports itself (Windows' COM1 ... COM255), on fake ports:
// it lists the ports present by their names, in number order, follows them as they come and go, and
// what is chosen there, of any number, is what the link opens and status panel 1 shows.
#include "app/app.h"
#include "app/language/form2.h"
#include "app/remembered.h"
#include "mainwindow/form1.h"
#include "radio/engine.h"
#include "serial/serial_form.h"
#include "support/fake_port.h"
#include "support/qstring_print.h"
#include "support/recording_dialogs.h"
#include "support/temp_settings.h"
#include "support/window_helpers.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <memory>

namespace rt {
namespace {

using test::child;

constexpr int DeviceRole = Qt::UserRole + 1;  // the device beside an item of the open list

// Ports the system names itself; `present` are those it has now.
class SystemNamedOpener : public test::FakeOpener {
public:
    QStringList present;
    bool systemNames() const override { return true; }
    QStringList presentNames() override { return present; }

    void plug(const QString& name)
    {
        add(name);
        InsertByNumber(present, name);
    }
    void unplug(const QString& name)
    {
        devices.erase(name);
        present.removeAll(name);
    }
};

class SystemPortsTest : public ::testing::Test {
protected:
    SystemNamedOpener opener;
    test::RecordingDialogs dialogs;
    test::RecordingExit exits;
    test::TempSettings settingsFile;
    std::unique_ptr<App> app;

    void startProgram()
    {
        app = std::make_unique<App>(opener, dialogs, exits, settingsFile.settings);
        app->start();
        child<QRadioButton>(app->form2(), "Radio_English")->setChecked(true);
        child<QAbstractButton>(app->form2(), "BitBtn1")->click();
        ASSERT_TRUE(app->form1().isVisible());
    }

    TSerial_Form& dialog() { return app->serialForm(); }
    QComboBox* ports() { return child<QComboBox>(dialog(), "Comb_ComNo"); }
    void openDialog() { child<QAbstractButton>(app->form1(), "Speed_O")->click(); }
    void clickOk() { child<QPushButton>(dialog(), "Button1")->click(); }
    // The user picks the item of `name` in the open list.
    void pick(const QString& name)
    {
        const int i = ports()->findText(name);
        ASSERT_GE(i, 0) << name.toStdString();
        ports()->setCurrentIndex(i);
        emit ports()->activated(i);
    }
    QStringList items()
    {
        QStringList names;
        for (int i = 0; i < ports()->count(); ++i)
            names << ports()->itemText(i);
        return names;
    }
    QString deviceOf(const QString& name) { return ports()->itemData(ports()->findText(name), DeviceRole).toString(); }
};

TEST_F(SystemPortsTest, TheListIsThePortsPresentAndWhatIsChosenThereIsOpened)
{
    opener.plug("COM12");
    opener.plug("COM3");
    startProgram();
    openDialog();
    EXPECT_EQ(items(), (QStringList{"COM3", "COM12"}));
    EXPECT_EQ(ports()->currentText(), "COM3");
    EXPECT_EQ(deviceOf("COM12"), "fake:COM12");
    EXPECT_EQ(dialog().portNote(), QString());

    pick("COM12");
    clickOk();
    ASSERT_TRUE(app->link().isOpen());
    EXPECT_EQ(app->link().ComNo, 12);
    EXPECT_TRUE(opener.devices.at("COM12")->isOpen);
    EXPECT_EQ(app->form1().statusPanelText(1), "COM12");
    EXPECT_FALSE(dialog().isVisible());

    // It comes and goes while the dialog is shown: the chosen one stays listed, without a device.
    openDialog();
    opener.unplug("COM12");
    opener.plug("COM40");
    dialog().refreshPorts();  // what the port watch does once it sees the change
    EXPECT_EQ(items(), (QStringList{"COM3", "COM12", "COM40"}));
    EXPECT_EQ(ports()->currentText(), "COM12");
    EXPECT_EQ(deviceOf("COM12"), QString());
    EXPECT_EQ(deviceOf("COM40"), "fake:COM40");
    opener.plug("COM12");
    opener.unplug("COM3");
    dialog().refreshPorts();
    EXPECT_EQ(items(), (QStringList{"COM12", "COM40"})) << "a port not chosen goes with its device";
    EXPECT_EQ(ports()->currentText(), "COM12");
    EXPECT_EQ(deviceOf("COM12"), "fake:COM12");
}

// A Read with no port chosen probes every port present in number order; the one it keeps is
// selected in the dialog and named in status panel 1.
TEST_F(SystemPortsTest, TheProbeNamesThePortItFoundPastNine)
{
    opener.plug("COM2");
    opener.plug("COM12");
    startProgram();
    auto holder = opener.open("COM2").port;  // another program has COM2
    opener.attempts.clear();
    app->engine().Speed_RClick();
    EXPECT_EQ(opener.attempts, (std::vector<QString>{"COM2", "COM12"}));
    EXPECT_EQ(app->link().ComNo, 12);
    EXPECT_EQ(app->form1().statusPanelText(1), "COM12");
    EXPECT_EQ(dialog().portFieldName(), "COM12");
    app->engine().CancelSequence();
}

TEST_F(SystemPortsTest, WithoutAPortTheDialogSaysSoAndOkOpensNothing)
{
    startProgram();
    openDialog();
    EXPECT_TRUE(items().isEmpty());
    EXPECT_EQ(dialog().portNote(), "No serial device is present.");
    clickOk();
    EXPECT_TRUE(opener.attempts.empty());
    EXPECT_FALSE(app->link().isOpen());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.last().detail, "No port is chosen.");

    // One comes: the list and the note follow.
    opener.plug("COM7");
    dialog().refreshPorts();
    EXPECT_EQ(items(), (QStringList{"COM7"}));
    EXPECT_EQ(dialog().portNote(), QString());
}

// The port confirmed last is selected at the next start where it is present; where it is not, the
// list has no place for it and the selection stays on the first port.
TEST_F(SystemPortsTest, ThePortConfirmedLastIsSelectedAgainWherePresent)
{
    opener.plug("COM3");
    opener.plug("COM12");
    startProgram();
    openDialog();
    pick("COM12");
    clickOk();
    ASSERT_EQ(app->link().ComNo, 12);
    app.reset();

    startProgram();
    EXPECT_EQ(dialog().portFieldName(), "COM12");
    EXPECT_EQ(app->link().ComNo, 0) << "selected, not opened";
    app.reset();

    opener.unplug("COM12");
    startProgram();
    EXPECT_EQ(items(), (QStringList{"COM3"}));
    EXPECT_EQ(dialog().portFieldName(), "COM3");
}

} // namespace
} // namespace rt
