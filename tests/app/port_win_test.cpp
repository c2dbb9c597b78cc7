// SPDX-License-Identifier: GPL-3.0-or-later
// The program's windows on the system's COM ports, under Wine: the port dialog lists them by name,
// a Read with no port chosen probes them all in number order, and status panel 1 names the port past
// COM9 where the simulated radio of this machine answers. tests/serial/wine_com_station.py holds the
// far ends; the Wine prefix maps COM1 ... COM12 (scripts/windows/wine-prefix.sh).
#include "app/app.h"
#include "app/language/form2.h"
#include "mainwindow/form1.h"
#include "radio/engine.h"
#include "radio/fields.h"
#include "serial/serial_form.h"
#include "serial/win_port.h"
#include "support/qstring_print.h"
#include "support/recording_dialogs.h"
#include "support/temp_settings.h"
#include "support/wait.h"
#include "support/window_helpers.h"
#include "support/wine_station.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <windows.h>

namespace rt {
namespace {

using test::child;
using test::waitFor;

constexpr int RadioCom = 12;
constexpr int DeviceRole = Qt::UserRole + 1;  // the device beside an item of the open list

QString comName(int n) { return QStringLiteral("COM%1").arg(n); }

class PortWinTest : public ::testing::Test {
protected:
    test::Station station;
    WinPortOpener opener;
    test::RecordingDialogs dialogs;
    test::RecordingExit exits;
    test::TempSettings settingsFile;
    std::unique_ptr<App> app;

    void SetUp() override
    {
        ASSERT_EQ(station.error(), "");
        // Every port before the radio's has nothing behind it, whatever a test before left there.
        for (int n = 1; n < RadioCom; ++n)
            station.unplug(n);
        station.radio(RadioCom, "--baud 9600 --parity N --id 112233 --channel 200");
    }

    void TearDown() override { app.reset(); }

    void startProgram()
    {
        app = std::make_unique<App>(opener, dialogs, exits, settingsFile.settings);
        app->start();
        child<QRadioButton>(app->form2(), "Radio_English")->setChecked(true);
        child<QAbstractButton>(app->form2(), "BitBtn1")->click();
        ASSERT_TRUE(app->form1().isVisible());
    }

    // A Read from the main window, to its end.
    void read()
    {
        app->engine().Speed_RClick();
        ASSERT_TRUE(waitFor([&] { return !app->engine().running(); }, 60000)) << "the read did not end";
        EXPECT_EQ(app->engine().outcome().ending, ProgrammingEngine::Ending::ReadDone)
            << (dialogs.shown.empty() ? std::string() : dialogs.last().detail.toStdString());
        EXPECT_EQ(app->fields().ShownIdText, "112233");
    }

    QComboBox* ports() { return child<QComboBox>(app->serialForm(), "Comb_ComNo"); }
    QStringList items()
    {
        QStringList names;
        for (int i = 0; i < ports()->count(); ++i)
            names << ports()->itemText(i);
        return names;
    }
};

// The first port that opens is the one: those before it that are busy or no serial device are passed
// over and said why, the busy one as busy.
TEST_F(PortWinTest, AReadWithNoPortChosenFindsTheRadioOnCom12PastABusyPort)
{
    station.file(7);
    // Another program's open, with no sharing.
    const HANDLE holder =
        CreateFileW(L"\\\\.\\COM7", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE) << GetLastError();
    startProgram();
    read();
    CloseHandle(holder);

    EXPECT_EQ(app->link().ComNo, RadioCom);
    EXPECT_EQ(app->form1().statusPanelText(1), comName(RadioCom));
    EXPECT_EQ(app->serialForm().portFieldName(), comName(RadioCom));
    const QStringList passed = app->link().PassedOver().split(QLatin1Char('\n'));
    EXPECT_TRUE(passed.contains("COM7: in use by another program")) << app->link().PassedOver().toStdString();
    EXPECT_TRUE(passed.contains("COM3: not a serial device")) << app->link().PassedOver().toStdString();
    for (const QString& line : passed)
        EXPECT_LT(ComNumber(line.section(QLatin1Char(':'), 0, 0)), RadioCom) << line.toStdString();
}

// The dialog lists the ports by name; the one chosen there, COM12, is the port: a Read uses it without
// a probe, and when its device goes and comes back the reconnect opens it again under its name.
TEST_F(PortWinTest, TheDialogListsThePortsByNameAndWhatIsChosenIsThePort)
{
    station.plug(3);
    startProgram();
    child<QAbstractButton>(app->form1(), "Speed_O")->click();
    ASSERT_TRUE(app->serialForm().isVisible());
    const QStringList names = items();
    for (int n = 1; n <= RadioCom; ++n)
        EXPECT_TRUE(names.contains(comName(n))) << n;
    EXPECT_LT(names.indexOf("COM9"), names.indexOf("COM10"));
    EXPECT_LT(names.indexOf("COM3"), names.indexOf("COM12"));
    EXPECT_FALSE(names.contains("COM255"));
    const int at = ports()->findText(comName(RadioCom));
    ASSERT_GE(at, 0);
    EXPECT_EQ(ports()->itemData(at, DeviceRole).toString(), winPortDevice(comName(RadioCom)));
    EXPECT_FALSE(winPortDevice(comName(RadioCom)).isEmpty());

    ports()->setCurrentIndex(at);
    emit ports()->activated(at);
    child<QPushButton>(app->serialForm(), "Button1")->click();
    ASSERT_TRUE(app->link().isOpen()) << (dialogs.shown.empty() ? std::string() : dialogs.last().detail.toStdString());
    EXPECT_EQ(app->link().ComNo, RadioCom);
    EXPECT_EQ(app->form1().statusPanelText(1), comName(RadioCom));

    // COM3 opens first in the probe's order; the port chosen is used instead.
    const std::uint32_t opens = app->link().openCount();
    read();
    EXPECT_EQ(app->link().openCount(), opens) << "no probe";
    EXPECT_EQ(app->link().ComNo, RadioCom);
    EXPECT_EQ(app->form1().statusPanelText(1), comName(RadioCom));

    // Its device goes away while only the terminal uses it, and comes back.
    child<QAction>(app->form1(), "Reconnect_M")->trigger();
    ASSERT_TRUE(app->reconnect().enabled());
    station.hangup(RadioCom);
    ASSERT_TRUE(waitFor([&] { return app->reconnect().waiting(); }, 10000)) << "the loss was not seen";
    station.radio(RadioCom, "--baud 9600");
    ASSERT_TRUE(waitFor([&] { return app->link().isOpen(); }, 10000)) << "not reopened";
    EXPECT_EQ(app->link().ComNo, RadioCom);
    EXPECT_EQ(app->form1().statusPanelText(1), comName(RadioCom));
    EXPECT_EQ(app->form1().statusPanelText(3), "Reconnected");
}

} // namespace
} // namespace rt
