// SPDX-License-Identifier: GPL-3.0-or-later
// radiotool-demo's windows on Windows' own platform plugin: real Win32 windows (under Wine, drawn on
// an X display), clicked by mouse messages posted to them as Windows delivers a click, reading the
// simulated radio through the real message boxes. Texts are compared as text: a Wine prefix may have
// no Chinese font, and nothing here depends on glyphs.
#include "app/app.h"
#include "app/demo_opener.h"
#include "app/language/form2.h"
#include "app/qt_dialogs.h"
#include "mainwindow/form1.h"
#include "radio/engine.h"
#include "serial/win_port.h"
#include "support/temp_settings.h"
#include "support/wait.h"
#include "support/window_helpers.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <windows.h>

namespace rt {
namespace {

using test::child;
using test::waitFor;

// A press and release of the left button over the widget's centre: the messages Windows sends the
// top-level window that holds it.
void clickThroughWindow(QWidget& widget)
{
    QWidget* top = widget.window();
    const QPointF centre = QPointF(widget.mapTo(top, widget.rect().center())) * top->devicePixelRatioF();
    const auto hwnd = reinterpret_cast<HWND>(top->winId());
    const LPARAM at = MAKELPARAM(qRound(centre.x()), qRound(centre.y()));
    PostMessageW(hwnd, WM_MOUSEMOVE, 0, at);
    PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
}

bool shownOnScreen(QWidget& w)
{
    return w.isVisible() && w.windowHandle() && w.windowHandle()->isExposed();
}

// Answers each message box that comes up with a click on its button, and keeps its text.
// It runs from a timer because a box runs its own event loop until it is answered.
class BoxAnswerer {
public:
    BoxAnswerer()
    {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }
    QStringList texts;

private:
    void tick()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !shownOnScreen(*box) || box->buttons().isEmpty())
            return;
        if (box != current_) {
            current_ = box;
            texts << box->text();
            sinceClick_.invalidate();
        }
        // Clicks again if the box is still there after a while (it may not have taken input yet).
        if (!sinceClick_.isValid() || sinceClick_.elapsed() > 1000) {
            // The plain message's only button, or the one Enter would press.
            clickThroughWindow(box->defaultButton() ? *box->defaultButton() : *box->buttons().first());
            sinceClick_.start();
        }
    }

    QTimer timer_;
    QPointer<QMessageBox> current_;
    QElapsedTimer sinceClick_;
};

class DemoWindowTest : public ::testing::Test {
protected:
    DemoOpener opener;
    QtDialogService dialogs;
    test::RecordingExit exits;
    test::TempSettings settingsFile;
    App app{opener, dialogs, exits, settingsFile.settings};
    BoxAnswerer boxes;

    // Chooses the language in the language window, by clicks on it, and waits for the main window.
    void chooseLanguage(bool english)
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("windows"));
        app.start();
        TForm2& form2 = app.form2();
        ASSERT_TRUE(waitFor([&] { return shownOnScreen(form2); }, 20000)) << "the language window did not come up";
        if (english) {
            auto* radio = child<QRadioButton>(form2, "Radio_English");
            clickThroughWindow(*radio);
            ASSERT_TRUE(waitFor([&] { return radio->isChecked(); }, 10000)) << "a click on the window did not arrive";
        }
        clickThroughWindow(*child<QAbstractButton>(form2, "BitBtn1"));
        ASSERT_TRUE(waitFor([&] { return shownOnScreen(app.form1()); }, 20000)) << "the main window did not come up";
        EXPECT_FALSE(form2.isVisible());
    }
};

TEST_F(DemoWindowTest, ReadsTheSimulatedRadioThroughTheRealWindows)
{
    ASSERT_NO_FATAL_FAILURE(chooseLanguage(true));
    TForm1& form1 = app.form1();
    clickThroughWindow(*child<QAbstractButton>(form1, "Speed_R"));
    ASSERT_TRUE(waitFor([&] { return app.engine().running(); }, 10000)) << "Read did not start";
    // The radio waits at the sixth candidate of the search.
    ASSERT_TRUE(waitFor([&] { return !app.engine().running() && !boxes.texts.isEmpty(); }, 60000));
    ASSERT_EQ(boxes.texts, QStringList{QStringLiteral("Read correct!")});

    const sim::RadioConfig radio = DemoOpener::DemoRadio();
    EXPECT_EQ(child<QLineEdit>(form1, "EditID")->text(), QStringLiteral("%1%2%3")
                                                             .arg(radio.id[0], 2, 16, QLatin1Char('0'))
                                                             .arg(radio.id[1], 2, 16, QLatin1Char('0'))
                                                             .arg(radio.id[2], 2, 16, QLatin1Char('0')));
    EXPECT_EQ(child<QComboBox>(form1, "ComboChnn")->currentText(),
              QStringLiteral("NO.%1").arg(radio.channel, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(child<QComboBox>(form1, "ComboRadioSerBaud")->currentText(), QStringLiteral("4800"));
    EXPECT_EQ(child<QComboBox>(form1, "ComboRadioParity")->currentText(), QStringLiteral("E"));
    EXPECT_EQ(form1.statusPanelText(1), QStringLiteral("COM1"));
    EXPECT_EQ(form1.statusPanelText(2), QStringLiteral("4800-E-1"));
    EXPECT_TRUE(exits.statuses.empty());
}

// In Chinese, Qt's own buttons speak Chinese as on Linux: the program carries Qt's translations,
// since a Windows machine has none. Compared as text, so no Chinese font is needed.
TEST_F(DemoWindowTest, QtsOwnButtonsAreInChineseWhenChineseIsChosen)
{
    ASSERT_NO_FATAL_FAILURE(chooseLanguage(false));
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Retry);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text().remove(QLatin1Char('&')), QString::fromUtf8("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')), QString::fromUtf8("取消"));
    EXPECT_EQ(box.button(QMessageBox::Retry)->text().remove(QLatin1Char('&')), QString::fromUtf8("重试"));
}

class DemoTitleTest : public DemoWindowTest, public ::testing::WithParamInterface<bool> {};

// The demo's main window says what it is after the title of the language chosen; the program on the
// system's own ports keeps that title as it is.
TEST_P(DemoTitleTest, DemoTitleSaysTheRadioIsSimulatedAndTheProgramsDoesNot)
{
    const bool english = GetParam();
    ASSERT_NO_FATAL_FAILURE(chooseLanguage(english));
    const QString title =
        english ? QStringLiteral("TRANSCEIVER DEMO SOFTWARE") : QString::fromUtf8("数传电台演示软件");
    const QString suffix = english ? QStringLiteral(" (simulated radio)") : QString::fromUtf8("（模拟电台）");
    EXPECT_EQ(app.form1().windowTitle(), title + suffix);
    // What Windows shows in the title bar.
    wchar_t shown[256] = {};
    GetWindowTextW(reinterpret_cast<HWND>(app.form1().winId()), shown, 256);
    const QString bar = QString::fromWCharArray(shown);
    EXPECT_TRUE(bar.startsWith(title + suffix)) << bar.toStdString();

    WinPortOpener systemPorts;
    test::RecordingExit otherExits;
    test::TempSettings otherSettings;
    App program{systemPorts, dialogs, otherExits, otherSettings.settings};
    program.start();
    program.form2().checkLanguage(english);
    program.BitBtn1Click();
    EXPECT_EQ(program.form1().windowTitle(), title);
}

INSTANTIATE_TEST_SUITE_P(Languages, DemoTitleTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "English" : "Chinese"; });

} // namespace
} // namespace rt

// Windows' own platform plugin, not the offscreen one the other suites use.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("radiotool"));
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
