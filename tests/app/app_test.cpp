// SPDX-License-Identifier: GPL-3.0-or-later
// The six windows built together with a fake port, recorded dialogs and a recorded process exit.
#include "app/aboutbox.h"
#include "app/app.h"
#include "app/demo_opener.h"
#include "app/form_progress.h"
#include "app/language/form2.h"
#include "core/process_exit.h"
#include "app/qt_dialogs.h"
#include "app/run_program.h"
#include "console/formtest.h"
#include "mainwindow/form1.h"
#include "serial/posix_port.h"
#include "serial/serial_form.h"
#include "support/fake_port.h"
#include "support/recording_dialogs.h"
#include "support/temp_settings.h"
#include "support/window_helpers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <vector>

// Failures show places and sizes as numbers.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << '(' << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ')';
}
// These printers sit in Qt's namespace so googletest finds them by argument-dependent lookup when
// a QRect or QSize comparison fails. A failure then reads, for example, "(272, 60, 425 x 254)" or
// "705 x 510" rather than a dump of raw bytes.
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << " x " << s.height(); }
QT_END_NAMESPACE

namespace rt {
namespace {

using test::RecordingExit;

// Each value names one window that the fixture reaches through window(). Tests use these values in
// place of widget pointers, so the tables below can stay constant data.
enum class Win { Form1, Serial, About, Test, Form2 };

// The members are declared in this order on purpose. C++ builds members in declaration order, and
// app takes references to opener, dialogs, exits and the settings at construction. If app were
// declared above them, it would be handed objects that have not been built yet.
class AppTest : public ::testing::Test {
protected:
    test::FakeOpener opener;
    test::RecordingDialogs dialogs;
    RecordingExit exits;
    test::TempSettings settingsFile;
    // The fake opener, the recorded dialogs and the recorded exit let a test add ports, read back
    // every message shown and see exit statuses. The process is never ended, and no real device is
    // touched.
    App app{opener, dialogs, exits, settingsFile.settings};

    // start() runs before every test. That is why each test begins with only the language window
    // showing, and why most tests call choose() first to reach the main window.
    void SetUp() override { app.start(); }

    // Maps a Win value to the matching App accessor. The switch covers every enumerator, so the
    // call always returns a reference to a window the app already holds.
    QWidget& window(Win w)
    {
        switch (w) {
        case Win::Form1: return app.form1();
        case Win::Serial: return app.serialForm();
        case Win::About: return app.aboutBox();
        case Win::Test: return app.formTest();
        case Win::Form2: return app.form2();
        }
        // Reached only if w holds a value outside the enumerators. It also gives the function a
        // path that ends without falling off its end.
        throw std::logic_error("window");
    }

    // T defaults to QObject, so the caption and hint tables can look up menus, actions and widgets
    // alike without naming a type.
    template <class T = QObject>
    T* find(Win w, const char* name)
    {
        QWidget& win = window(w);
        // Some table rows name a window itself, such as "Form1", "Serial_Form" or "AboutBox". The
        // window's own object name is therefore checked before any search of its children. If the
        // cast to T fails, the child lookup is still tried.
        if (win.objectName() == QLatin1String(name))
            if (auto* self = qobject_cast<T*>(&win))
                return self;
        return test::child<T>(win, name);
    }

    void choose(bool english)
    {
        // Checking the radio button alone does nothing. Only the click on BitBtn1 applies the
        // language, hides Form2 and shows Form1, which is what the tests expect after choose().
        find<QRadioButton>(Win::Form2, english ? "Radio_English" : "Radio_Chinese")->setChecked(true);
        find<QPushButton>(Win::Form2, "BitBtn1")->click();
    }

    // The panels are named StatusBar1_Panel0 to StatusBar1_Panel5. qPrintable's buffer lives until
    // the end of the full expression, so the name stays valid for the whole find call.
    QString panel(int i) { return find<QLabel>(Win::Form1, qPrintable(QStringLiteral("StatusBar1_Panel%1").arg(i)))->text(); }
    QTimer* timer(const char* name) { return find<QTimer>(Win::Form1, name); }
    void trigger(const char* action) { find<QAction>(Win::Form1, action)->trigger(); }
    // The lookup goes through QAbstractButton so one helper clicks tool buttons and push buttons
    // alike.
    void click(Win w, const char* button) { find<QAbstractButton>(w, button)->click(); }
};

// What a control shows as its caption.
QString shownText(QObject* o)
{
    // A QMenu is a popup, and a popup is a window. If the window branch below came first, it would
    // return the menu's window title instead of the title the menu bar shows. So the menu case
    // must come first.
    if (auto* m = qobject_cast<QMenu*>(o))
        return m->menuAction()->text();  // what the menu bar shows
    // Top-level windows such as Form1 or Serial_Form show their caption as the window title, not
    // as any text property.
    if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow())
        return w->windowTitle();
    if (auto* g = qobject_cast<QGroupBox*>(o))
        return g->title();
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(o))
        return l->text();
    if (auto* a = qobject_cast<QAction*>(o))
        return a->text();
    if (auto* e = qobject_cast<QLineEdit*>(o))
        return e->text();
    // A table row that names a control of an unhandled type fails here with its object name.
    // Without this, it would compare an empty string and could pass by chance.
    throw std::runtime_error("no caption: " + o->objectName().toStdString());
}

QString accessibleName(QObject* o)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(o);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<none>");
}

// The items are collected in order, so comparing two lists checks count, order and text in one
// step.
QStringList itemsOf(QComboBox* c)
{
    QStringList items;
    for (int i = 0; i < c->count(); ++i)
        items << c->itemText(i);
    return items;
}

// ---------------------------------------------------------------- the design texts

struct Caption {
    Win win;
    const char* object;
    const char* zh;
    const char* en;
};

// Every row is checked in both languages. Where the Chinese and English texts are equal, as in the
// test window's captions and ParaSerialParity, the language choice is expected to leave that
// caption unchanged.
const Caption Captions[] = {
    {Win::Form1, "Form1", "数传电台演示软件", "TRANSCEIVER DEMO SOFTWARE"},
    {Win::Form1, "FIle_M", "文件(&F)", "File(&F)"},
    {Win::Form1, "FileRead", "读电台(&R)", "Read Paras(&R)"},
    {Win::Form1, "FileWrite", "写电台(&W)", "Write Paras(&W)"},
    {Win::Form1, "SaveParams_M", "保存参数...", "Save parameters..."},
    {Win::Form1, "LoadParams_M", "载入参数...", "Load parameters..."},
    {Win::Form1, "FileExit", "退出(&X)", "Exit(&X)"},
    {Win::Form1, "Seri_M", "电台(&E)", "Edit(&E)"},
    {Win::Form1, "Seri_C_M", "关闭串口(&C)", "Close Port(&C)"},
    {Win::Form1, "Seri_O_M", "打开串口(&O)", "Open Port(&O)"},
    {Win::Form1, "Verify_M", "写后校验", "Verify after write"},
    {Win::Form1, "Help_M", "帮助(&H)", "Help(&H)"},
    {Win::Form1, "Help_U_M", "使用说明(&M)", "Manual(&M)"},
    {Win::Form1, "Help_A_M", "关于(&A)", "About(&A)"},
    {Win::Form1, "Test_M", "测试", "Test"},
    {Win::Form1, "LineEnd_M", "发送结尾(&N)", "Line ending(&N)"},
    {Win::Form1, "LineEndNone_M", "无", "None"},
    {Win::Form1, "LineEndCR_M", "CR", "CR"},
    {Win::Form1, "LineEndLF_M", "LF", "LF"},
    {Win::Form1, "LineEndCRLF_M", "CR LF", "CR LF"},
    {Win::Form1, "LogStart_M", "开始会话记录...(&L)", "Start session log...(&L)"},
    {Win::Form1, "LogStop_M", "停止会话记录(&T)", "Stop session log(&T)"},
    {Win::Form1, "SaveRec_M", "保存接收数据...(&S)", "Save received data...(&S)"},
    {Win::Form1, "SendFile_M", "发送文件...(&F)", "Send file...(&F)"},
    {Win::Form1, "GroupBox3", "电台型号", "Model"},
    {Win::Form1, "GroupBox1", "电台参数", "Para Set"},
    {Win::Form1, "GroupBox2", "数据传输", "Comunication"},
    {Win::Form1, "ParaModel", "电台型号", "Model"},
    {Win::Form1, "ParaID", "电台ID码", "SN"},
    {Win::Form1, "ParaChnn", "信道号", "Chno No."},
    {Win::Form1, "ParaAriBaud", "空中速率", "Air Rate"},
    {Win::Form1, "ParaSerialBaud", "串口模式", "Uart Rate"},
    {Win::Form1, "ParaSerialParity", "串口检验", "串口检验"},
    {Win::Form1, "Panel8", "接收区", "Receive"},
    {Win::Form1, "Panel9", "发送区", "Transmitt"},
    {Win::Form1, "Check_RecHex", "十六进制显示", "Hex Display"},
    {Win::Form1, "Check_TrttHex", "十六进制发送", "Hex Send"},
    {Win::Form1, "Check_AutoClr", "自动清空", "Auto Cls"},
    {Win::Form1, "Check_RecTime", "时间", "Time"},
    {Win::Form1, "Check_AutoTrtt", "自动发送", "Auto Send"},
    {Win::Form1, "Button_ClrRecMemo", "清空接收区", "Cls RX Datas"},
    {Win::Form1, "Button_ManulTrtt", "手动发送", "Manual Send"},
    {Win::Form1, "Button1", "停止显示", "Stop Display"},
    {Win::Form1, "Button3", "复位计数器", "Counter Reset"},
    {Win::Form1, "Button_ClrTrttMemo", "清空发送区", "Cls TX datas"},
    {Win::Form1, "Label9", "自动发送周期", "TX Timeout"},
    {Win::Form1, "Label10", "毫秒", "MSEL"},
    {Win::Form1, "Label_Encoding", "文本编码", "Text encoding"},
    {Win::Form1, "Edit_TrttPerio", "1000", "1000"},
    {Win::Form1, "PanelTrttTest", "ERR TEST", "ERR TEST"},
    {Win::Form1, "CheckTrtt", "RECORD", "RECORD"},
    {Win::Form1, "Panel3", "TX CNT", "TX CNT"},
    {Win::Form1, "Panel4", "RX CNT", "RX CNT"},
    {Win::Form1, "Panel7", "REC ERR", "REC ERR"},
    {Win::Form1, "Panel5", "SUCESS", "SUCESS"},
    {Win::Form1, "Panel6", "%", "%"},
    {Win::Serial, "Serial_Form", "串口配置", "Port Property"},
    {Win::Serial, "GroupBox1", "端口属性", "Port Set"},
    {Win::Serial, "Label2", "端口号", "Port No."},
    {Win::Serial, "Label1", "波特率", "port Rate"},
    {Win::Serial, "Label3", "检验位", "Parity"},
    {Win::Serial, "Label4", "数据位", "Data bits"},
    {Win::Serial, "Label5", "停止位", "Stop bits"},
    {Win::Serial, "Button1", "确定", "OK"},
    {Win::Serial, "Button2", "取消", "Cancel"},
    {Win::About, "AboutBox", "About", "About"},
    {Win::About, "Label1", " ", " "},
    {Win::About, "Label2", " ", " "},
    {Win::About, "ProductName", "TRANSCEIVER  DEMO  SOFTWARE", "TRANSCEIVER  DEMO  SOFTWARE"},
    {Win::About, "Version", "Version 1.02", "Version 1.02"},
    {Win::About, "Label_Licence",
     "依据 GNU 通用公共许可证第 3 版或更高版本授权。\n源代码可从 radiotool 开发者处获得。",
     "Licensed under the GNU General Public License, version 3 or later. "
     "The source code is available from the radiotool developers."},
    {Win::About, "OKButton", "OK", "OK"},
    {Win::Test, "FormTest", "测试", "测试"},
    {Win::Test, "GroupBox3", "发射测试", "发射测试"},
    {Win::Test, "GroupBox1", "寄存器操作", "寄存器操作"},
    {Win::Test, "GroupBox2", "读所有寄存器", "读所有寄存器"},
    {Win::Test, "Button1", "开始测试", "开始测试"},
    {Win::Test, "Button5", "结束测试", "结束测试"},
    {Win::Test, "Button6", "发射频率", "发射频率"},
    {Win::Test, "Button3", "ReadOne", "ReadOne"},
    {Win::Test, "Button4", "WriteOne", "WriteOne"},
    {Win::Test, "Button2", "ReadAll", "ReadAll"},
    {Win::Test, "Edit2", "00", "00"},
    {Win::Test, "Edit3", "00", "00"},
    {Win::Test, "Edit4", "00", "00"},
    {Win::Form2, "Form2", "WELCOM", "WELCOM"},
    {Win::Form2, "Radio_Chinese", "中 文", "中 文"},
    {Win::Form2, "Radio_English", "English", "English"},
    {Win::Form2, "BitBtn1", "OK", "OK"},
};

// Toolbar hints; the glyph-only buttons are also named by them for assistive technology.
const Caption Hints[] = {
    {Win::Form1, "Speed_R", "读参数", "Read Para"},
    {Win::Form1, "Speed_W", "写参数", "Write Para"},
    {Win::Form1, "Speed_O", "打开串口", "Open Port"},
    {Win::Form1, "Speed_C", "关闭串口", "Close Port"},
    {Win::Form1, "BitBtn1", "About", "About"},
    {Win::Form1, "Speed_E", "退出", "Exit"},
};

// An index of -1 expects no current item, which QComboBox reports when nothing is selected. The
// radio-side combos carry -1 in both languages, so the choice of language alone selects nothing in
// them.
struct ComboDesign {
    Win win;
    const char* object;
    QStringList zh;
    int zhIndex;
    QStringList en;
    int enIndex;
};

// Rates are listed from fastest to slowest. ComboAirBaud takes Rates.mid(0, 5), which is 19200,
// 9600, 4800, 2400 and 1200; the 600 and 300 rates are left out.
const QStringList Rates{"19200", "9600", "4800", "2400", "1200", "600", "300"};
// Ports has nine entries, and the ninth is an empty string. A test below relies on that empty
// entry still being selectable and remembered.
const QStringList Ports{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", ""};
const QStringList Channels{"NO.01", "NO.02", "NO.03", "NO.04", "NO.05", "NO.06", "NO.07", "NO.08"};

// The serial dialog's combos expect a selection: parity at its first entry and the rate at index
// 1, which is 9600. The main window's radio combos expect none.
const ComboDesign Combos[] = {
    {Win::Serial, "ComboParity", {"无", "奇", "偶"}, 0, {"N", "O", "E"}, 0},
    {Win::Form1, "ComboRadioParity", {"无检验", "奇检验", "偶检验"}, -1, {"N", "O", "E"}, -1},
    {Win::Serial, "Comb_ComNo", Ports, 0, Ports, 0},
    {Win::Serial, "ComboBaudRate", Rates, 1, Rates, 1},
    {Win::Serial, "Comb_DataBit", {"8"}, 0, {"8"}, 0},
    {Win::Serial, "Comb_StopBit", {"1", "2"}, 0, {"1", "2"}, 0},
    {Win::Form1, "ComboChnn", Channels, -1, Channels, -1},
    {Win::Form1, "ComboAirBaud", Rates.mid(0, 5), -1, Rates.mid(0, 5), -1},
    {Win::Form1, "ComboRadioSerBaud", Rates, -1, Rates, -1},
};

struct PanelDesign {
    int width;
    const char* zh;
    const char* en;
};
// The entries are indexed by status panel number. Panel 0 has zero width and no text. The widths
// of panels 1 to 5 add up to 600 pixels.
const PanelDesign Panels[] = {
    {0, "", ""}, {100, "COMX", "COMX"}, {100, "XXXX-X-1", "XXXX-X-1"},
    {100, "断开的", "Disconnect..."}, {150, "TX :0", "TX :0"}, {150, "RX:0", "RX:0"},
};

// ---------------------------------------------------------------- start

TEST_F(AppTest, StartShowsOnlyTheLanguageWindowWithTimer1Running)
{
    // Only Form2 should be showing right after start(). The progress window is checked separately
    // because Win has no value for it.
    EXPECT_TRUE(app.form2().isVisible());
    for (Win w : {Win::Form1, Win::Serial, Win::About, Win::Test})
        EXPECT_FALSE(window(w).isVisible());
    EXPECT_FALSE(app.formProgress().isVisible());
    // IsEnglish starts at 0, so Chinese is the language in force before any choice.
    EXPECT_EQ(app.language().IsEnglish, 0);

    struct TimerCase {
        const char* name;
        int interval;
        bool on;
    };
    // Each timer's interval and running state is checked by name. Only Timer1 runs, at 100 ms; the
    // four command and data timers wait at 10 or 50 ms until something starts them.
    for (const TimerCase& t : {TimerCase{"Timer_SdCmd", 10, false}, TimerCase{"Timer_RecCmd", 10, false},
                               TimerCase{"Timer_TrttData", 10, false}, TimerCase{"Timer_RecData", 50, false},
                               TimerCase{"Timer1", 100, true}}) {
        EXPECT_EQ(timer(t.name)->interval(), t.interval) << t.name;
        EXPECT_EQ(timer(t.name)->isActive(), t.on) << t.name;
    }

    // Hidden or disabled at start.
    EXPECT_FALSE(find<QAction>(Win::Form1, "Test_M")->isVisible());
    // These controls exist from the start but are hidden. The layout tests still find them by
    // name.
    EXPECT_TRUE(find<QWidget>(Win::Form1, "Panel2")->isHidden());
    EXPECT_TRUE(find<QWidget>(Win::Form1, "SpeedButton1")->isHidden());
    EXPECT_TRUE(find<QWidget>(Win::Form1, "SpeedButton2")->isHidden());
    EXPECT_TRUE(find<QWidget>(Win::Form1, "ComboAirBaud")->isHidden());
    EXPECT_FALSE(find<QWidget>(Win::Form1, "Speed_W")->isEnabled());
    EXPECT_FALSE(find<QAction>(Win::Form1, "FileWrite")->isEnabled());
    EXPECT_TRUE(find<QAbstractButton>(Win::Form1, "Check_AutoClr")->isChecked());
    // N2 is expected to be a separator action inside the menus, not a command.
    EXPECT_TRUE(find<QAction>(Win::Form1, "N2")->isSeparator());
}

// Of the eight keys typed, "a" is refused as a non-digit and "7" would be a seventh character past
// maxLength 6. The field therefore ends as "123456".
TEST_F(AppTest, IdFieldStartsEmptyAndTakesSixDigits)
{
    choose(false);
    auto* id = find<QLineEdit>(Win::Form1, "EditID");
    EXPECT_EQ(id->text(), "");
    EXPECT_EQ(id->maxLength(), 6);
    QTest::keyClicks(id, "12a34567");
    EXPECT_EQ(id->text(), "123456");
}

// The field is checked twice: first as the window leaves it, then after it is enabled by force.
TEST_F(AppTest, ModelFieldIsDisabledAndDiscardsKeys)
{
    choose(false);
    auto* model = find<QLineEdit>(Win::Form1, "EditModelVer");
    EXPECT_FALSE(model->isEnabled());
    // Even when it takes events, nothing typed reaches it.
    model->setEnabled(true);
    QTest::keyClicks(model, "A1");
    QTest::keyClick(model, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(model->text(), "");
    model->setText("MODEL 3");  // the program itself writes it
    QTest::keyClick(model, Qt::Key_Backspace);
    // Backspace leaves text written by the program untouched, so the field keeps "MODEL 3".
    EXPECT_EQ(model->text(), "MODEL 3");
}

// ---------------------------------------------------------------- language

class LanguageTest : public AppTest, public ::testing::WithParamInterface<bool> {
protected:
    // The test parameter is the language: false runs the Chinese case and true the English one,
    // named as such by the instantiation below.
    bool english() const { return GetParam(); }
    // The table strings are UTF-8 literals, so fromUtf8 is needed for the Chinese side to compare
    // equal with the widgets' QString text.
    QString pick(const char* zh, const char* en) const { return QString::fromUtf8(english() ? en : zh); }
};

TEST_P(LanguageTest, ChoiceSetsCaptionsHintsListsAndStatus)
{
    choose(english());
    EXPECT_FALSE(app.form2().isVisible());
    EXPECT_TRUE(app.form1().isVisible());
    EXPECT_EQ(app.language().IsEnglish, english() ? 1 : 0);

    for (const Caption& c : Captions)
        EXPECT_EQ(shownText(find(c.win, c.object)), pick(c.zh, c.en)) << c.object;
    for (const Caption& h : Hints)
        EXPECT_EQ(find<QWidget>(h.win, h.object)->toolTip(), pick(h.zh, h.en)) << h.object;
    // This tooltip is the same in both languages, unlike the toolbar hints above.
    EXPECT_EQ(find<QAction>(Win::Form1, "Help_A_M")->toolTip(), "Help Contents");

    for (const ComboDesign& c : Combos) {
        auto* combo = find<QComboBox>(c.win, c.object);
        EXPECT_EQ(itemsOf(combo), english() ? c.en : c.zh) << c.object;
        EXPECT_EQ(combo->currentIndex(), english() ? c.enIndex : c.zhIndex) << c.object;
    }

    // All six status panels are checked for text and width in both languages.
    for (int i = 0; i < 6; ++i) {
        auto* label = app.form1().statusPanel(i);
        EXPECT_EQ(label->text(), pick(Panels[i].zh, Panels[i].en)) << i;
        EXPECT_EQ(label->width(), Panels[i].width) << i;
        // Panel 0 has zero width and no text, so only panels 1 to 5 must be centred.
        if (i > 0) {
            EXPECT_EQ(label->alignment() & Qt::AlignHCenter, Qt::AlignHCenter) << i;
        }
    }
}

TEST_P(LanguageTest, AssistiveTechnologyNamesFollowTheLanguage)
{
    choose(english());
    for (const Caption& h : Hints)
        EXPECT_EQ(accessibleName(find(h.win, h.object)), pick(h.zh, h.en)) << h.object;
    // The loop starts at 1 for the same reason: the empty zero-width panel 0 has no name to check.
    for (int i = 1; i < 6; ++i) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(app.form1().statusPanel(i));
        ASSERT_NE(iface, nullptr);
        // Each panel must read as static text with its shown caption as the name. A screen reader
        // then announces the status line the way it is seen.
        EXPECT_EQ(iface->role(), QAccessible::StaticText) << i;
        EXPECT_EQ(iface->text(QAccessible::Name), pick(Panels[i].zh, Panels[i].en)) << i;
    }
    struct Named {
        Win win;
        const char* object;
        const char* zh;
        const char* en;
    };
    for (const Named& n : {Named{Win::Form1, "Form1", "数传电台演示软件", "TRANSCEIVER DEMO SOFTWARE"},
                           Named{Win::Serial, "Serial_Form", "串口配置", "Port Property"},
                           Named{Win::Serial, "Label_PortNote", "端口提示", "Port note"},
                           Named{Win::Form1, "Check_RecHex", "十六进制显示", "Hex Display"},
                           Named{Win::Form1, "Check_RecTime", "时间", "Time"},
                           Named{Win::Form1, "Button3", "复位计数器", "Counter Reset"},
                           Named{Win::Form1, "GroupBox2", "数据传输", "Comunication"},
                           Named{Win::Form1, "EditID", "电台ID码", "SN"},
                           Named{Win::Form1, "Memo_Rec", "接收区", "Receive"},
                           Named{Win::Form1, "Memo_Trtt", "发送区", "Transmitt"}})
        EXPECT_EQ(accessibleName(find(n.win, n.object)), pick(n.zh, n.en)) << n.object;
    // A combo box is named by its label: the label relation, as assistive technology reads it.
    QAccessibleInterface* encoding = QAccessible::queryAccessibleInterface(find(Win::Form1, "Combo_Encoding"));
    ASSERT_NE(encoding, nullptr);
    QStringList labels;  // its own label, and the group box it stands in
    // The relations list may hold more than one label. So the test only requires that the caption
    // of Label_Encoding be among them, not that it be the only one.
    for (const auto& relation : encoding->relations(QAccessible::Label))
        labels << relation.first->text(QAccessible::Name);
    EXPECT_TRUE(labels.contains(pick("文本编码", "Text encoding"))) << labels.join(", ").toStdString();
}

// After the choice, Qt's own standard buttons and the edit context menu are expected in the chosen
// language, not just the program's own texts.
TEST_P(LanguageTest, QtsOwnButtonsAndEditMenusFollowTheLanguage)
{
    choose(english());
    struct Button {
        QMessageBox::StandardButton button;
        const char* zh;
        const char* en;
    };
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Retry | QMessageBox::Yes |
                           QMessageBox::No);
    for (const Button& b : {Button{QMessageBox::Ok, "确定", "OK"}, Button{QMessageBox::Cancel, "取消", "Cancel"},
                            Button{QMessageBox::Retry, "重试", "Retry"}, Button{QMessageBox::Yes, "是(Y)", "Yes"},
                            Button{QMessageBox::No, "否(N)", "No"}})
        EXPECT_EQ(box.button(b.button)->text().remove(QLatin1Char('&')), pick(b.zh, b.en)) << b.en;

    // The edit boxes' context menu, as EditID offers it.
    std::unique_ptr<QMenu> menu(find<QLineEdit>(Win::Form1, "EditID")->createStandardContextMenu());
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text();
    const QString all = texts.join(QLatin1Char('|'));
    EXPECT_TRUE(all.contains(pick("复制", "&Copy"))) << all.toStdString();
    EXPECT_TRUE(all.contains(pick("粘贴", "&Paste"))) << all.toStdString();
}

// Both states are checked across a restart, because a default of "checked" alone would also pass a
// one-way test.
TEST_F(AppTest, VerifyAfterWriteIsOnAtFirstAndRememberedForTheNextRun)
{
    choose(false);
    auto* verify = find<QAction>(Win::Form1, "Verify_M");
    EXPECT_TRUE(verify->isCheckable());
    EXPECT_TRUE(verify->isChecked());
    EXPECT_TRUE(find<QMenu>(Win::Form1, "Seri_M")->actions().contains(verify));
    EXPECT_TRUE(app.form1().verifyAfterWriteChecked());

    verify->trigger();
    EXPECT_FALSE(app.form1().verifyAfterWriteChecked());
    {
        test::FakeOpener otherOpener;
        test::RecordingDialogs otherDialogs;
        RecordingExit otherExits;
        // A second App on the same settings file stands for the next run of the program. Its own
        // opener, dialogs and exit keep it apart from the fixture's.
        App next{otherOpener, otherDialogs, otherExits, settingsFile.settings};
        EXPECT_FALSE(next.form1().verifyAfterWriteChecked());
    }
    verify->trigger();
    test::FakeOpener otherOpener;
    test::RecordingDialogs otherDialogs;
    RecordingExit otherExits;
    App next{otherOpener, otherDialogs, otherExits, settingsFile.settings};
    EXPECT_TRUE(next.form1().verifyAfterWriteChecked());
}

// ---------------------------------------------------------------- the port dialog

TEST_P(LanguageTest, PortDialogOpensChosenPortAndReportsFailure)
{
    choose(english());
    // FakeOpener.add makes COM1 exist. The handle returned lets the test see whether the port is
    // open.
    auto com1 = opener.add("COM1");
    auto* dialog = &app.serialForm();

    click(Win::Form1, "Speed_O");
    ASSERT_TRUE(dialog->isVisible());
    auto* ports = find<QComboBox>(Win::Serial, "Comb_ComNo");
    // The tooltip joins the port name with the device found for it, or with a "no device" note
    // when the opener knows nothing of that name.
    EXPECT_EQ(ports->itemData(0, Qt::ToolTipRole).toString(), "COM1: fake:COM1");
    EXPECT_EQ(ports->itemData(1, Qt::ToolTipRole).toString(), pick("COM2: 无设备", "COM2: no device"));
    // The open list shows the device beside each name; the items themselves stay as designed.
    ASSERT_EQ(ports->count(), 9);
    EXPECT_EQ(ports->itemText(0), "COM1");
    EXPECT_EQ(ports->itemText(8), "");
    EXPECT_EQ(ports->itemData(0, Qt::AccessibleTextRole).toString(), "COM1  fake:COM1");
    EXPECT_EQ(ports->itemData(1, Qt::AccessibleTextRole).toString(), "COM2");
    const QFontMetrics metrics(ports->view()->font());
    // The popup view must be wide enough for the longest drawn line, and the check builds on
    // itself: the delegate's width covers "COM1  fake:COM1", and the view's minimum width covers
    // the delegate's width.
    const int lineWidth = ports->view()->sizeHintForColumn(0);  // by the delegate that draws the lines
    EXPECT_GE(lineWidth, metrics.horizontalAdvance(QStringLiteral("COM1  fake:COM1")));
    EXPECT_GE(ports->view()->minimumWidth(), lineWidth);

    click(Win::Serial, "Button1");
    EXPECT_TRUE(com1->isOpen);
    EXPECT_EQ(panel(1), "COM1");
    // Worked example: the dialog's defaults are rate index 1 (9600), parity index 0 ("N" in
    // English, and the panel reads "N" in both languages) and stop bit index 0 (1). Together they
    // give "9600-N-1".
    EXPECT_EQ(panel(2), "9600-N-1");
    EXPECT_EQ(panel(3), pick("连接中...", "Connect..."));
    EXPECT_TRUE(timer("Timer_RecData")->isActive());
    EXPECT_FALSE(dialog->isVisible());
    // Opening a working port shows no message at all.
    EXPECT_TRUE(dialogs.shown.empty());

    // A port that has no device: the dialog stays up with the reason as detail.
    opener.add("COM2");
    trigger("Seri_O_M");
    // COM2 was added after the dialog first showed. The new tooltip proves the device list is read
    // again on each show.
    EXPECT_EQ(ports->itemData(1, Qt::ToolTipRole).toString(), "COM2: fake:COM2");  // refreshed on show
    // Index 2 is COM3, which the opener does not know, so the open fails.
    ports->setCurrentIndex(2);
    click(Win::Serial, "Button1");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.last().box);
    EXPECT_EQ(dialogs.last().text, pick("打开通讯端口错误!", "Port open error!"));
    EXPECT_EQ(dialogs.last().caption, "CommError");
    EXPECT_EQ(dialogs.last().buttons, MsgButtons::Ok);
    // The detail joins the system's reason with a note that the port already in use stays open.
    // The dialog stays up so another port can be chosen.
    EXPECT_EQ(dialogs.last().detail, pick("No such file or directory\nCOM1 仍保持打开。",
                                          "No such file or directory\nCOM1 stays open."));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(com1->isOpen);  // the working port stays open and in use
    EXPECT_EQ(panel(1), "COM1");
    EXPECT_EQ(panel(3), pick("连接中...", "Connect..."));
    EXPECT_TRUE(timer("Timer_RecData")->isActive());
    // ComNo still reads 1: the failed attempt leaves the link on COM1.
    EXPECT_EQ(app.link().ComNo, 1);

    // Button2 is the dialog's cancel.
    click(Win::Serial, "Button2");
    EXPECT_FALSE(dialog->isVisible());
}

TEST_P(LanguageTest, ClosePortFromToolbarAndMenu)
{
    choose(english());
    auto com1 = opener.add("COM1");
    // The same open-then-close cycle runs for the toolbar button and for the menu action. Each
    // ends with the port closed, the panel showing disconnected and Timer_RecData stopped.
    for (const char* how : {"Speed_C", "Seri_C_M"}) {
        trigger("Seri_O_M");
        click(Win::Serial, "Button1");
        ASSERT_TRUE(com1->isOpen) << how;
        if (QString(how) == "Speed_C")
            click(Win::Form1, how);
        else
            trigger(how);
        EXPECT_FALSE(com1->isOpen) << how;
        EXPECT_EQ(panel(3), pick("已断开", "Disconnect")) << how;
        EXPECT_FALSE(timer("Timer_RecData")->isActive()) << how;
    }
}

// Output still waiting for the port ends with it: Close Port (toolbar and menu) says how many bytes
// were not sent and unchecks Auto Send; a read drops it before the engine's first frame and says so
// once the engine holds the line; the exit ends it without a word.
TEST_P(LanguageTest, OutputStillWaitingEndsWithThePortAndBeforeTheEngine)
{
    choose(english());
    auto com1 = opener.add("COM1");
    auto* button = find<QAbstractButton>(Win::Form1, "Button_ManulTrtt");
    auto* autoSend = find<QAbstractButton>(Win::Form1, "Check_AutoTrtt");
    auto startSend = [&] {
        trigger("Seri_O_M");
        click(Win::Serial, "Button1");
        // The fake port takes only 4 bytes. Of the 10 typed, "abcd" go out and 6 remain queued,
        // which gives the "6 bytes were not sent." text below.
        com1->txRoom = 4;
        com1->tx.clear();
        find<QPlainTextEdit>(Win::Form1, "Memo_Trtt")->setPlainText("abcdefghij");
        button->click();
        // Auto Send is switched on too, so the tests can see that closing the port unchecks it
        // while a read gives it back.
        autoSend->click();
        ASSERT_EQ(button->text(), pick("停止发送", "Stop"));
        ASSERT_TRUE(timer("Timer_TrttQueue")->isActive());
        // Dialogs seen while setting up are cleared, so each check counts only what the close,
        // read or exit shows.
        dialogs.shown.clear();
    };
    const QString notSent = pick("6 字节未发送。", "6 bytes were not sent.");
    for (const char* how : {"Speed_C", "Seri_C_M"}) {
        SCOPED_TRACE(how);
        startSend();
        if (QString(how) == "Speed_C")
            click(Win::Form1, how);
        else
            trigger(how);
        EXPECT_FALSE(com1->isOpen);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.last().text, notSent);
        EXPECT_EQ(button->text(), pick("手动发送", "Manual Send"));
        EXPECT_FALSE(autoSend->isChecked());
        EXPECT_FALSE(timer("Timer_TrttData")->isActive());
        EXPECT_FALSE(timer("Timer_TrttQueue")->isActive());
    }

    startSend();
    std::vector<std::uint8_t> atMessage;
    bool engineHeldTheLine = false;
    // whileShown runs while the message is up. It records what the port has received and which
    // timers run at that instant, not after the message is dismissed.
    dialogs.whileShown = [&] {
        atMessage = com1->tx;
        engineHeldTheLine = timer("Timer_SdCmd")->isActive() && !timer("Timer_TrttData")->isActive();
    };
    // With unlimited room, any queued byte would now go out. atMessage holding only "abcd"
    // therefore shows the 6 waiting bytes were dropped, not flushed.
    com1->txRoom = SIZE_MAX;
    click(Win::Form1, "Speed_R");
    dialogs.whileShown = nullptr;
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.last().text, notSent);
    EXPECT_TRUE(engineHeldTheLine);
    // The engine's own frames come later: at the message, the port holds exactly the 4 bytes sent
    // before the read.
    EXPECT_EQ(atMessage, (std::vector<std::uint8_t>{'a', 'b', 'c', 'd'}));
    EXPECT_FALSE(timer("Timer_TrttQueue")->isActive());
    EXPECT_TRUE(autoSend->isChecked());  // the engine gives automatic sending back when it is done

    dialogs.shown.clear();
    // With no room left, closing through the toolbar ends this round. startSend then resets the
    // room to 4 and clears the dialogs, so only the exit's behaviour is checked below.
    com1->txRoom = 0;
    click(Win::Form1, "Speed_C");
    startSend();
    app.ExitProgram();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(timer("Timer_TrttQueue")->isActive());
}

// The name generator makes the test names end in Chinese or English instead of 0 or 1.
INSTANTIATE_TEST_SUITE_P(Languages, LanguageTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "English" : "Chinese"; });

TEST_F(AppTest, EnterInLanguageWindowChoosesChinese)
{
    // BitBtn1 holds the focus at start, which is why Return in the window acts as its click with
    // Chinese, the radio checked by default here.
    EXPECT_EQ(app.form2().focusWidget(), find<QWidget>(Win::Form2, "BitBtn1"));
    QTest::keyClick(&app.form2(), Qt::Key_Return);
    EXPECT_FALSE(app.form2().isVisible());
    EXPECT_TRUE(app.form1().isVisible());
    EXPECT_EQ(app.language().IsEnglish, 0);
    EXPECT_EQ(app.form1().windowTitle(), "数传电台演示软件");
    // "断开的" is the Chinese text of panel 3 in the Panels table.
    EXPECT_EQ(panel(3), "断开的");
}

TEST_F(AppTest, EscapeDoesNotHideTheLanguageWindow)
{
    // Escape leaves the window up, so the program cannot be left without a language choice.
    QTest::keyClick(&app.form2(), Qt::Key_Escape);
    EXPECT_TRUE(app.form2().isVisible());
}

// ---------------------------------------------------------------- the end of the program

TEST_F(AppTest, ClosingLanguageWindowEndsEventLoopWithStatusZero)
{
    // The close is queued to run once exec() has started its loop. Closing before exec() would
    // have no loop to end.
    QTimer::singleShot(0, &app.form2(), [this] { app.form2().close(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // If closing the window never ends the loop, the watchdog ends it after 5 seconds with 99,
    // which fails the check instead of hanging the run.
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(app.form2().isVisible());
    EXPECT_FALSE(app.form1().isVisible());
    // This path ends through the event loop, not through the recorded process exit, so no status
    // is recorded.
    EXPECT_TRUE(exits.statuses.empty());
}

enum class ExitPath { Speed_E, FileExit, CloseBox };

class ExitTest : public AppTest, public ::testing::WithParamInterface<ExitPath> {
protected:
    void exitBy(ExitPath p)
    {
        switch (p) {
        case ExitPath::Speed_E: click(Win::Form1, "Speed_E"); break;
        case ExitPath::FileExit: trigger("FileExit"); break;
        // close() returning false means the close event was refused. The program then ends through
        // the recorded exit rather than by the window closing.
        case ExitPath::CloseBox: EXPECT_FALSE(app.form1().close()); break;
        }
    }
};

TEST_P(ExitTest, ClosesAnOpenPortThenEndsWithStatusOne)
{
    choose(false);
    auto com1 = opener.add("COM1");
    trigger("Seri_O_M");
    click(Win::Serial, "Button1");
    ASSERT_TRUE(com1->isOpen);

    bool openAtExit = true;
    QString panelAtExit;
    // atExit runs at the moment the exit is requested. It captures whether the port was already
    // closed and what panel 3 said just before the process would end.
    exits.atExit = [&] {
        openAtExit = com1->isOpen;
        panelAtExit = panel(3);
    };
    exitBy(GetParam());
    EXPECT_EQ(exits.statuses, std::vector<int>{1});
    EXPECT_FALSE(openAtExit);
    // "已断开" is the status text used after a close, as in the close-port test.
    EXPECT_EQ(panelAtExit, "已断开");
    EXPECT_FALSE(timer("Timer_RecData")->isActive());

    // Without an open port nothing changes before the end.
    app.form1().setStatusPanel(3, "断开的");
    exitBy(GetParam());
    // Each exit records status 1, so two calls leave two entries.
    EXPECT_EQ(exits.statuses, (std::vector<int>{1, 1}));
    EXPECT_EQ(panelAtExit, "断开的");
    EXPECT_TRUE(dialogs.shown.empty());
}

// Each exit path gets a readable test name. The empty string after the switch is never reached
// with these three values.
INSTANTIATE_TEST_SUITE_P(Paths, ExitTest,
                         ::testing::Values(ExitPath::Speed_E, ExitPath::FileExit, ExitPath::CloseBox),
                         [](const auto& info) {
                             switch (info.param) {
                             case ExitPath::Speed_E: return "Speed_E";
                             case ExitPath::FileExit: return "FileExit";
                             case ExitPath::CloseBox: return "CloseBox";
                             }
                             return "";
                         });

TEST(ExitProcessTest, RealExitEndsTheProcessWithStatusOne)
{
    // The "threadsafe" style runs the death test in a fresh run of the test binary. Qt may already
    // have threads running in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child opens COM1 and exits through Speed_E with the real process exit. If the program
    // went on past the click, "still running" and abort() would end it with a signal and fail the
    // ExitedWithCode(1) check.
    EXPECT_EXIT(
        {
            test::FakeOpener opener;
            auto com1 = opener.add("COM1");
            test::RecordingDialogs dialogs;
            StdProcessExit real;
            test::TempSettings settingsFile;
            App app(opener, dialogs, real, settingsFile.settings);
            app.start();
            app.form2().findChild<QPushButton*>("BitBtn1")->click();
            app.form1().findChild<QAction*>("Seri_O_M")->trigger();
            app.serialForm().findChild<QPushButton*>("Button1")->click();
            app.form1().findChild<QToolButton*>("Speed_E")->click();
            std::fprintf(stderr, "still running\n");
            std::abort();
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(StartupTest, ExceptionEscapingStartupIsShownAndEndsWithStatusZero)
{
    struct Case {
        std::function<std::unique_ptr<PortOpener>()> factory;
        const char* shown;
    };
    // Two cases: a standard exception, whose what() text is shown, and a thrown int. For the int,
    // one empty message is expected; in both cases RunWindows returns 0.
    const Case cases[] = {
        {[]() -> std::unique_ptr<PortOpener> { throw std::runtime_error("cannot scan /dev"); }, "cannot scan /dev"},
        {[]() -> std::unique_ptr<PortOpener> { throw 42; }, ""},
    };
    for (const Case& c : cases) {
        QStringList shown;
        EXPECT_EQ(RunWindows(c.factory, [&](const QString& m) { shown << m; }), 0);
        EXPECT_EQ(shown, QStringList{c.shown});
    }
}

// ---------------------------------------------------------------- About and progress

TEST_F(AppTest, AboutShowsOnceHidesOnOkAndCloseBox)
{
    choose(true);
    auto* about = &app.aboutBox();
    int shows = 0;
    // The filter counts Show events without consuming any. It returns false, so the box behaves as
    // usual while being counted.
    struct Counter : QObject {
        int* n;
        explicit Counter(int* c) : n(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show)
                ++*n;
            return false;
        }
    } counter(&shows);
    about->installEventFilter(&counter);

    click(Win::Form1, "BitBtn1");
    EXPECT_TRUE(about->isVisible());
    const QPoint placed = about->pos();
    trigger("Help_A_M");
    click(Win::Form1, "BitBtn1");
    // Clicking BitBtn1 or Help_A_M while the box is up neither shows it again nor moves it.
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(about->pos(), placed);

    click(Win::About, "OKButton");
    EXPECT_FALSE(about->isVisible());
    trigger("Help_A_M");
    EXPECT_TRUE(about->isVisible());
    about->close();
    EXPECT_FALSE(about->isVisible());
    click(Win::Form1, "BitBtn1");
    EXPECT_TRUE(about->isVisible());
    // Three shows in all: the first click, Help_A_M after OK hid the box, and BitBtn1 after the
    // close box hid it.
    EXPECT_EQ(shows, 3);
    // The filter is a local object, so it is removed before it goes out of scope while the box
    // lives on.
    about->removeEventFilter(&counter);
}

TEST_P(LanguageTest, AboutBoxShowsTheWholeLicenceNote)
{
    choose(english());
    click(Win::Form1, "BitBtn1");
    auto* note = find<QLabel>(Win::About, "Label_Licence");
    ASSERT_TRUE(note->wordWrap());
    // Every wrapped line of the note within the label, the label within its panel, the panel above OK.
    EXPECT_LE(note->heightForWidth(note->width()), note->height());
    auto* panel = find<QWidget>(Win::About, "Panel1");
    // Panel1's rect is in its own coordinates, and the note's geometry is in its parent's, so the
    // note is taken to be a direct child of Panel1. The bottom edge is printed on failure.
    EXPECT_TRUE(panel->rect().contains(note->geometry())) << note->geometry().bottom();
    EXPECT_LT(panel->geometry().bottom(), find<QWidget>(Win::About, "OKButton")->geometry().top());
    EXPECT_TRUE(app.aboutBox().rect().contains(find<QWidget>(Win::About, "OKButton")->geometry()));
}

TEST_P(LanguageTest, ProgressWindowStaysAboveTheMainWindowAndItsCancelStopsTheSequence)
{
    choose(english());
    // COM1 exists, but nothing answers the engine's frames, so the search keeps running until it
    // is stopped.
    auto com1 = opener.add("COM1");  // nothing answers there

    TForm_Progress& p = app.formProgress();
    EXPECT_FALSE(p.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(p.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(p.isWindow());
    // Parented to the main window, the progress window stays above it while still being a window
    // of its own.
    EXPECT_EQ(p.parentWidget(), &app.form1()) << "owned by the main window, so never behind it";
    EXPECT_EQ(p.findChild<QLabel*>("Label1")->width(), 229);
    auto* cancel = p.findChild<QPushButton*>("Button_Cancel");
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->text(), pick("取消", "Cancel"));
    EXPECT_EQ(p.findChild<QLabel*>("Label_Port")->accessibleName(), pick("端口", "Port"));

    // Each way of stopping: the button, Escape, the window manager's close.
    const std::function<void()> stops[] = {[&] { cancel->click(); }, [&] { QTest::keyClick(&p, Qt::Key_Escape); },
                                           [&] { p.close(); }};
    for (const auto& stop : stops) {
        // The read is started on the engine directly. Each round then checks that the window names
        // COM1 and that the engine runs.
        app.engine().Speed_RClick();
        ASSERT_TRUE(p.isVisible());
        EXPECT_EQ(p.findChild<QLabel*>("Label_Port")->text(), "COM1");
        EXPECT_TRUE(app.engine().running());
        stop();
        EXPECT_FALSE(p.isVisible());
        // With Timer_SdCmd stopped, no more frames go out once the search is stopped.
        EXPECT_FALSE(timer("Timer_SdCmd")->isActive()) << "nothing more goes out";
        EXPECT_TRUE(app.link().isOpen()) << "the port stays open";
        EXPECT_TRUE(com1->isOpen);
        EXPECT_TRUE(dialogs.shown.empty()) << "a stopped search has nothing to say";
    }
}

// ---------------------------------------------------------------- the auto-size

TEST_F(AppTest, MainWindowRefitsWhenPanel2Shows)
{
    choose(false);
    QWidget* central = app.form1().centralWidget();
    // Worked example: Panel2 is designed at y 512 with height 41, so its bottom is 553. The
    // working area grows from 510 to 553, which is 43 pixels, and the window grows by the same
    // amount.
    EXPECT_EQ(central->size(), QSize(705, 510));
    const int before = app.form1().height();
    find<QWidget>(Win::Form1, "Panel2")->show();
    // Showing Panel2 alone is not enough: refitWindow must run for the window to take the new
    // height.
    app.form1().refitWindow();
    EXPECT_EQ(central->size(), QSize(705, 553));
    EXPECT_EQ(app.form1().height(), before + 43);
}

// ---------------------------------------------------------------- the layout

// How a control stands when the window is made larger: where it was (Top), moved down with the send
// area below the receive area (SendArea), moved down with the window's bottom edge (Bottom), or one of
// the parts that take the room (Grows, checked one by one).
enum class Follows { Top, SendArea, Bottom, Grows };

struct Place {
    const char* object;
    // The coordinates are relative to the central widget, so controls inside group boxes are
    // compared where they appear, not within their group.
    QRect designed;  // in the window's working area, below the menu
    Follows follows;
};

// Status bar and Panel2 rows follow the bottom edge. The two memos, GroupBox2 and Panel1 are the
// only Grows rows, and the larger-window test checks each of them on its own.
const Place Places[] = {
    {"Panel1", {1, 0, 704, 33}, Follows::Grows},
    {"Speed_R", {7, 3, 28, 27}, Follows::Top},
    {"Speed_W", {37, 3, 28, 27}, Follows::Top},
    {"Speed_O", {75, 3, 28, 27}, Follows::Top},
    {"Speed_C", {105, 3, 28, 27}, Follows::Top},
    {"BitBtn1", {143, 3, 28, 27}, Follows::Top},
    {"Speed_E", {181, 3, 28, 27}, Follows::Top},
    {"SpeedButton1", {601, 3, 28, 27}, Follows::Top},
    {"SpeedButton2", {631, 3, 28, 27}, Follows::Top},
    {"GroupBox3", {0, 40, 137, 129}, Follows::Top},
    {"ParaModel", {16, 61, 105, 22}, Follows::Top},
    {"EditModelVer", {16, 84, 105, 21}, Follows::Top},
    {"ParaID", {16, 115, 105, 22}, Follows::Top},
    {"EditID", {16, 139, 105, 21}, Follows::Top},
    {"GroupBox1", {0, 184, 137, 273}, Follows::Top},
    {"ParaChnn", {16, 213, 105, 22}, Follows::Top},
    {"ComboChnn", {16, 245, 105, 21}, Follows::Top},
    {"ParaAriBaud", {16, 275, 105, 22}, Follows::Top},
    {"ComboAirBaud", {16, 307, 105, 21}, Follows::Top},
    {"ParaSerialBaud", {13, 341, 108, 22}, Follows::Top},
    {"ComboRadioSerBaud", {13, 373, 108, 21}, Follows::Top},
    {"ComboRadioParity", {13, 405, 108, 21}, Follows::Top},
    {"ParaSerialParity", {21, 515, 73, 22}, Follows::Top},
    {"GroupBox2", {144, 40, 561, 442}, Follows::Grows},
    {"Panel8", {152, 60, 112, 22}, Follows::Top},
    {"Check_RecHex", {152, 90, 112, 22}, Follows::Top},
    {"Check_AutoClr", {152, 116, 112, 22}, Follows::Top},
    {"Check_RecTime", {152, 142, 112, 22}, Follows::Top},
    {"Button1", {152, 174, 112, 25}, Follows::Top},
    {"Button_ClrRecMemo", {152, 208, 112, 25}, Follows::Top},
    {"Button3", {152, 242, 112, 25}, Follows::Top},
    {"Label_Encoding", {152, 272, 112, 20}, Follows::Top},
    {"Combo_Encoding", {152, 292, 112, 22}, Follows::Top},
    {"Memo_Rec", {272, 60, 425, 254}, Follows::Grows},
    {"Panel9", {152, 325, 112, 22}, Follows::SendArea},
    {"Button_ManulTrtt", {152, 357, 112, 25}, Follows::SendArea},
    {"Button_ClrTrttMemo", {152, 391, 112, 25}, Follows::SendArea},
    {"Memo_Trtt", {272, 325, 425, 97}, Follows::Grows},
    {"Check_AutoTrtt", {152, 441, 100, 22}, Follows::Bottom},
    {"Label9", {264, 441, 100, 22}, Follows::Bottom},
    {"Edit_TrttPerio", {370, 441, 60, 22}, Follows::Bottom},
    {"Label10", {436, 441, 50, 22}, Follows::Bottom},
    {"Check_TrttHex", {504, 441, 140, 22}, Follows::Bottom},
    {"StatusBar1", {0, 484, 617, 26}, Follows::Bottom},
    {"StatusBar1_Panel0", {0, 486, 0, 22}, Follows::Bottom},
    {"StatusBar1_Panel1", {0, 486, 100, 22}, Follows::Bottom},
    {"StatusBar1_Panel2", {100, 486, 100, 22}, Follows::Bottom},
    {"StatusBar1_Panel3", {200, 486, 100, 22}, Follows::Bottom},
    {"StatusBar1_Panel4", {300, 486, 150, 22}, Follows::Bottom},
    {"StatusBar1_Panel5", {450, 486, 150, 22}, Follows::Bottom},
    {"Panel10", {616, 486, 45, 24}, Follows::Bottom},
    {"Panel11", {664, 486, 40, 24}, Follows::Bottom},
    // The error-test strip, hidden until the service gesture reveals it.
    {"Panel2", {0, 512, 705, 41}, Follows::Bottom},
    {"PanelTrttTest", {6, 520, 72, 25}, Follows::Bottom},
    {"CheckTrtt", {84, 520, 72, 25}, Follows::Bottom},
    {"Panel3", {162, 520, 58, 25}, Follows::Bottom},
    {"Edit1", {224, 522, 50, 21}, Follows::Bottom},
    {"Panel4", {280, 520, 58, 25}, Follows::Bottom},
    {"Edit2", {342, 522, 50, 21}, Follows::Bottom},
    {"Panel7", {398, 520, 58, 25}, Follows::Bottom},
    {"Edit4", {460, 522, 50, 21}, Follows::Bottom},
    {"Panel5", {516, 520, 58, 25}, Follows::Bottom},
    {"Edit3", {578, 522, 66, 21}, Follows::Bottom},
    {"Panel6", {634, 520, 20, 25}, Follows::Bottom},
};

// Every row inside the error-test strip has a top of 512 or more, while the lowest row outside it,
// the status bar, starts at 484. The designed top alone therefore tells the two apart.
bool inPanel2(const Place& p) { return p.designed.top() >= 512; }

class LayoutTest : public LanguageTest {
protected:
    // Where a control stands in the window's working area.
    QRect placeOf(const char* object)
    {
        QWidget* w = find<QWidget>(Win::Form1, object);
        // mapTo follows the parent chain up to the central widget, so the place is found however
        // deep the control sits.
        return {w->mapTo(app.form1().centralWidget(), QPoint(0, 0)), w->size()};
    }

    // The service gesture's reveal of the error-test strip.
    void revealPanel2()
    {
        // The strip is shown and the window refitted. This is the same pair of calls the auto-size
        // test makes by hand.
        app.form1().showPanel2();
        app.form1().refitWindow();
    }
};

TEST_P(LayoutTest, AtTheDesignedSizeEveryControlStandsAsDesigned)
{
    choose(english());
    // The new menu titles can change the menu bar's height, and the layout settles only once
    // pending events are processed.
    QCoreApplication::processEvents();  // what Qt lays out later, after the menu's new titles
    TForm1& form1 = app.form1();
    EXPECT_EQ(form1.centralWidget()->size(), QSize(705, 510));
    for (const Place& p : Places) {
        // The strip's rows are skipped while Panel2 is hidden.
        if (!inPanel2(p)) {
            EXPECT_EQ(placeOf(p.object), p.designed) << p.object;
        }
    }

    // The designed size is the least the window takes.
    const QSize designed = form1.size();
    // The minimum size equals the designed size. A resize 200 by 150 smaller is clamped back to
    // it.
    EXPECT_EQ(form1.minimumSize(), designed);
    form1.resize(designed - QSize(200, 150));
    EXPECT_EQ(form1.size(), designed);

    revealPanel2();
    EXPECT_EQ(form1.centralWidget()->size(), QSize(705, 553));
    // Once revealed, every row must stand where designed, both the strip and the rest.
    for (const Place& p : Places)
        EXPECT_EQ(placeOf(p.object), p.designed) << p.object;
}

TEST_P(LayoutTest, ALargerWindowGivesItsRoomToTheReceiveAndSendAreas)
{
    choose(english());
    TForm1& form1 = app.form1();
    const QSize designed = form1.size();
    form1.resize(designed + QSize(300, 200));
    // ASSERT stops the test if the window manager refused the size, since every later check
    // derives from it.
    ASSERT_EQ(form1.size(), designed + QSize(300, 200));
    // What the working area below the menu gained (the menu bar's height may differ by a pixel).
    const QSize more = form1.centralWidget()->size() - QSize(705, 510);
    ASSERT_EQ(more.width(), 300);
    // The height may differ by one pixel because the menu bar's height can change. The width must
    // match exactly.
    ASSERT_NEAR(more.height(), 200, 1);

    const QRect rec = placeOf("Memo_Rec");
    const QRect trtt = placeOf("Memo_Trtt");
    const int recGrew = rec.height() - 254;
    const int trttGrew = trtt.height() - 97;
    EXPECT_GT(recGrew, 0);
    EXPECT_GT(trttGrew, 0);
    // The two memos share all the extra height between them. Worked example: with 200 more, splits
    // such as 130 and 70 pass, but both memos must grow and nothing else may take any.
    EXPECT_EQ(recGrew + trttGrew, more.height());
    EXPECT_EQ(rec, QRect(272, 60, 425 + more.width(), 254 + recGrew));
    // The send memo starts lower by exactly what the receive memo grew, so the two keep the same
    // gap.
    EXPECT_EQ(trtt, QRect(272, 325 + recGrew, 425 + more.width(), 97 + trttGrew));
    // The frames around them span the larger window.
    EXPECT_EQ(placeOf("GroupBox2"), QRect(144, 40, 561 + more.width(), 442 + more.height()));
    EXPECT_EQ(placeOf("Panel1"), QRect(1, 0, 704 + more.width(), 33));

    // SendArea rows move down by the receive memo's growth, Bottom rows by the whole extra height,
    // and Top rows stay put. Grows rows are checked separately above.
    const auto shifted = [&](const Place& p) {
        switch (p.follows) {
        case Follows::SendArea: return p.designed.translated(0, recGrew);
        case Follows::Bottom: return p.designed.translated(0, more.height());
        case Follows::Top:
        case Follows::Grows: break;
        }
        return p.designed;
    };
    for (const Place& p : Places) {
        if (!inPanel2(p) && p.follows != Follows::Grows) {
            EXPECT_EQ(placeOf(p.object), shifted(p)) << p.object;
        }
    }

    // The error-test strip, revealed now, adds to the window and takes nothing from the areas.
    const QSize before = form1.size();
    revealPanel2();
    // The strip adds its 43 pixels to the window rather than taking room from the memos, so both
    // memo rects are unchanged.
    EXPECT_EQ(form1.size(), before + QSize(0, 43));
    EXPECT_EQ(placeOf("Memo_Rec"), rec);
    EXPECT_EQ(placeOf("Memo_Trtt"), trtt);
    for (const Place& p : Places) {
        if (inPanel2(p)) {
            // The strip's rows sit at their designed places moved down by the whole extra height,
            // as Bottom rows are.
            EXPECT_EQ(placeOf(p.object), shifted(p)) << p.object;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, LayoutTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "English" : "Chinese"; });

// Styles and title fonts give the data group another frame; its controls stay where designed.
TEST_F(AppTest, DataGroupKeepsItsControlsInPlaceUnderAnotherTitleFont)
{
    choose(false);
    auto* group = find<QGroupBox>(Win::Form1, "GroupBox2");
    const QMargins frame = group->contentsMargins();
    QFont smaller = group->font();
    // Halving the title font changes the frame the style draws around the group.
    smaller.setPixelSize(QFontInfo(smaller).pixelSize() / 2);
    group->setFont(smaller);
    QCoreApplication::processEvents();
    // If the smaller font left the margins unchanged, the check below would prove nothing, so the
    // test stops here.
    ASSERT_NE(group->contentsMargins(), frame);

    QWidget* central = app.form1().centralWidget();
    const QRect designedGroup(144, 40, 561, 442);
    for (const Place& p : Places) {
        // Only rows that lie wholly within the group's designed rect are checked, and the group
        // itself is left out. Its inner controls must keep their places even though the frame
        // changed.
        if (designedGroup.contains(p.designed) && p.designed != designedGroup) {
            QWidget* w = find<QWidget>(Win::Form1, p.object);
            EXPECT_EQ(QRect(w->mapTo(central, QPoint(0, 0)), w->size()), p.designed) << p.object;
        }
    }
}

// ---------------------------------------------------------------- what the next start brings back

// The program started once more on the same settings file, with ports of its own.
class NextStart {
public:
    // dialogs_ and exits_ are declared before app, so they are built first even though app's
    // declaration comes later in the class. The initializer list hands app references to them.
    NextStart(PortOpener& opener, Settings& settings) : app(opener, dialogs_, exits_, settings) { app.start(); }

    void choose(bool english)
    {
        test::child<QRadioButton>(app.form2(), english ? "Radio_English" : "Radio_Chinese")->setChecked(true);
        test::child<QPushButton>(app.form2(), "BitBtn1")->click();
    }

private:
    test::RecordingDialogs dialogs_;
    RecordingExit exits_;

public:
    App app;
};

TEST_P(LanguageTest, LanguageWindowOffersTheLanguageChosenLast)
{
    choose(english());
    test::FakeOpener ports;
    NextStart next(ports, settingsFile.settings);
    // Only the radio buttons are preset from the last choice. Form2 still shows first and must be
    // confirmed.
    EXPECT_EQ(test::child<QRadioButton>(next.app.form2(), "Radio_English")->isChecked(), english());
    EXPECT_EQ(test::child<QRadioButton>(next.app.form2(), "Radio_Chinese")->isChecked(), !english());
    // Still the first window, and Enter takes what it offers.
    EXPECT_TRUE(next.app.form2().isVisible());
    EXPECT_FALSE(next.app.form1().isVisible());
    // Return takes the preset choice, so IsEnglish matches the language chosen in the earlier run.
    QTest::keyClick(&next.app.form2(), Qt::Key_Return);
    EXPECT_EQ(next.app.language().IsEnglish, english() ? 1 : 0);
}

TEST_P(LanguageTest, PortDialogOpensOnThePortRateAndParityConfirmedLast)
{
    choose(english());
    auto com3 = opener.add("COM3");
    auto* ports = find<QComboBox>(Win::Serial, "Comb_ComNo");
    auto* rates = find<QComboBox>(Win::Serial, "ComboBaudRate");
    auto* parities = find<QComboBox>(Win::Serial, "ComboParity");
    // The three fields are set directly rather than by clicking, so any index can be chosen.
    const auto select = [&](int port, int rate, int parity) {
        ports->setCurrentIndex(port);
        rates->setCurrentIndex(rate);
        parities->setCurrentIndex(parity);
    };

    struct Choice {
        int port, rate, parity;
        const char* portText;
        const char* rateText;
    };
    // COM3 opens; the empty ninth entry (COM9) does not, and is a choice all the same.
    for (const Choice& c : {Choice{2, 2, 2, "COM3", "4800"}, Choice{8, 6, 0, "", "300"}}) {
        trigger("Seri_O_M");
        select(c.port, c.rate, c.parity);
        click(Win::Serial, "Button1");
        // Changed again and cancelled: not a choice.
        trigger("Seri_O_M");
        // Picking other entries and then cancelling must leave the stored choice as it was.
        select(4, 5, 1);
        click(Win::Serial, "Button2");

        // The next start, in the other language: its parity list has other words, the same order.
        test::FakeOpener nextPorts;
        nextPorts.add("COM1");
        NextStart next(nextPorts, settingsFile.settings);
        // The next run picks the other language. The parity is compared by index, which stays the
        // same while its words change.
        next.choose(!english());
        auto* nextPortsField = test::child<QComboBox>(next.app.serialForm(), "Comb_ComNo");
        EXPECT_EQ(nextPortsField->currentIndex(), c.port) << c.portText;
        EXPECT_EQ(nextPortsField->currentText(), c.portText);
        EXPECT_EQ(test::child<QComboBox>(next.app.serialForm(), "ComboBaudRate")->currentText(), c.rateText);
        EXPECT_EQ(test::child<QComboBox>(next.app.serialForm(), "ComboParity")->currentIndex(), c.parity);
        // Selected, not opened: the link knows no port until the user opens one.
        EXPECT_TRUE(nextPorts.attempts.empty());
        EXPECT_EQ(next.app.link().ComNo, 0);
        EXPECT_EQ(next.app.form1().statusPanelText(1), "COMX");
        EXPECT_EQ(next.app.form1().statusPanelText(2), "XXXX-X-1");
    }
    // Only the first round's confirm opened COM3. The second round chose the ninth entry, and the
    // next runs used their own openers.
    EXPECT_EQ(com3->opens, 1);
}

TEST_P(LanguageTest, MainWindowComesBackWhereAndAsLargeAsItWasLeft)
{
    choose(english());
    TForm1& form1 = app.form1();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The window is placed 40 by 30 inside the available screen area and made 55 by 35 larger than
    // designed, so a restored default size could not pass by chance.
    const QRect left(screen.topLeft() + QPoint(40, 30), form1.size() + QSize(55, 35));
    struct Way {
        const char* how;
        std::function<void()> exit;
        bool maximized;
    };
    const Way ways[] = {
        {"Speed_E", [&] { click(Win::Form1, "Speed_E"); }, false},
        {"FileExit, maximized", [&] { trigger("FileExit"); }, true},
        {"close box", [&] { form1.close(); }, false},
    };
    for (const Way& w : ways) {
        // showNormal first, so the geometry set next is the normal one even after an earlier round
        // left the window maximized.
        form1.showNormal();
        form1.setGeometry(left);
        if (w.maximized)
            form1.showMaximized();
        w.exit();

        test::FakeOpener ports;
        NextStart next(ports, settingsFile.settings);
        next.choose(english());
        EXPECT_EQ(next.app.form1().isMaximized(), w.maximized) << w.how;
        // normalGeometry is compared, so the maximized round must still bring back the size and
        // place the window had before maximizing.
        EXPECT_EQ(next.app.form1().normalGeometry(), left) << w.how;
    }
    // Each of the three exits records status 1.
    EXPECT_EQ(exits.statuses, (std::vector<int>{1, 1, 1}));
}

TEST_F(AppTest, MainWindowLeftOffEveryScreenOpensAtItsDesignedPlace)
{
    choose(false);
    TForm1& form1 = app.form1();
    const QRect designed = form1.geometry();
    // The designed place is 270, 124, which is where the window opens when a stored place is
    // refused.
    EXPECT_EQ(form1.pos(), QPoint(270, 124));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size = designed.size() + QSize(60, 40);
    struct Case {
        const char* where;
        QPoint at;
        bool restored;
    };
    // The stored place is kept only when the middle of the window's top edge lies on the screen.
    // Worked example: at x = left - width/2 - 10 that middle falls about 10 pixels left of the
    // screen, and the place is refused; at left - width/2 + 10 it falls about 10 pixels inside,
    // and the place is kept.
    const Case cases[] = {
        {"right of the screen", {screen.right() + 50, screen.top() + 100}, false},
        {"below it", {screen.left() + 100, screen.bottom() + 50}, false},
        {"left of it", {screen.left() - size.width() - 50, screen.top() + 100}, false},
        {"above it", {screen.left() + 100, screen.top() - size.height() - 50}, false},
        {"its top edge just below it", {screen.left() + 100, screen.bottom() + 1}, false},
        {"its top edge's middle off the left edge", {screen.left() - size.width() / 2 - 10, screen.top() + 100}, false},
        {"its top edge's middle on it, a part off the left",
         {screen.left() - size.width() / 2 + 10, screen.top() + 100}, true},
        {"its top edge's middle on it, a part off the bottom", {screen.left() + 20, screen.bottom() - 30}, true},
    };
    for (const Case& c : cases) {
        form1.setGeometry(QRect(c.at, size));
        // If the window manager moved the window, the test stops, since the stored place would not
        // be the one under test.
        ASSERT_EQ(form1.geometry(), QRect(c.at, size)) << c.where;
        trigger("FileExit");

        test::FakeOpener ports;
        NextStart next(ports, settingsFile.settings);
        next.choose(false);
        EXPECT_EQ(next.app.form1().geometry(), c.restored ? QRect(c.at, size) : designed) << c.where;
    }
}

// ---------------------------------------------------------------- the demo

TEST_P(LanguageTest, TheDemosTitleSaysItsRadioIsSimulatedAndTheProgramsDoesNot)
{
    DemoOpener demo;
    QTemporaryDir none;  // the real program's backend, on a system without serial devices
    // The real backend is given an empty temporary folder for each of its paths, so the program's
    // normal title is checked with no devices present.
    PosixPortOpener real(none.path(), none.path(), none.path(), none.path());
    struct Program {
        const char* name;
        PortOpener& opener;
        const char* zh;
        const char* en;
    };
    for (const Program& p : {Program{"radiotool-demo", demo, "数传电台演示软件（模拟电台）",
                                     "TRANSCEIVER DEMO SOFTWARE (simulated radio)"},
                             Program{"radiotool", real, "数传电台演示软件", "TRANSCEIVER DEMO SOFTWARE"}}) {
        test::TempSettings own;
        // Each program gets its own settings file, so the two runs cannot affect each other's
        // state.
        NextStart run(p.opener, own.settings);
        run.choose(english());
        // Only the demo's title adds the simulated-radio note. The accessible name must match the
        // title in both programs.
        EXPECT_EQ(run.app.form1().windowTitle(), pick(p.zh, p.en)) << p.name;
        EXPECT_EQ(accessibleName(&run.app.form1()), pick(p.zh, p.en)) << p.name;
    }
}

// ---------------------------------------------------------------- the message dialogs on screen

// What the next modal message box showed; it is answered by pressing `press`.
struct SeenBox {
    QString title, text, informative;
    // The defaults are Critical and parented, while every test expects NoIcon and no parent. If no
    // box was ever seen, those checks fail instead of passing on default values.
    QMessageBox::Icon icon = QMessageBox::Critical;
    QMessageBox::StandardButtons buttons;
    bool parented = true;
};

// Runs `show` (which opens a modal message box) and answers the box with `press`.
SeenBox answerBox(QMessageBox::StandardButton press, const std::function<void()>& show)
{
    SeenBox seen;
    QTimer poll;
    // show() blocks inside the modal box's own event loop, so the box can only be answered from a
    // timer running in that loop. The timer polls every 10 ms and stops after the first box, so
    // only one box is answered.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        // Everything is copied before the click, because the click closes the box, which may
        // destroy it.
        seen = {box->windowTitle(), box->text(), box->informativeText(), box->icon(), box->standardButtons(),
                box->parentWidget() != nullptr};
        // The press must be a button the box has. A button that is missing would give a null
        // pointer here.
        box->button(press)->click();
    });
    poll.start(10);
    show();
    return seen;
}

struct BoxCase {
    MsgButtons buttons;
    QMessageBox::StandardButton press;
    MsgAnswer answer;
    const char* detail;
};

TEST(QtDialogServiceTest, MessageBoxHasCaptionButtonsNoIconAndDetail)
{
    // The cases cover every button set and each of its answers, some with detail text and some
    // without.
    const BoxCase cases[] = {
        {MsgButtons::Ok, QMessageBox::Ok, MsgAnswer::Ok, "No such file or directory"},
        {MsgButtons::RetryCancel, QMessageBox::Retry, MsgAnswer::Retry, ""},
        {MsgButtons::RetryCancel, QMessageBox::Cancel, MsgAnswer::Cancel, ""},
        {MsgButtons::YesNo, QMessageBox::Yes, MsgAnswer::Yes, "ID 654321"},
        {MsgButtons::YesNo, QMessageBox::No, MsgAnswer::No, ""},
    };
    QtDialogService service;
    for (const BoxCase& c : cases) {
        MsgAnswer answer = MsgAnswer::Ok;
        const SeenBox seen = answerBox(c.press, [&] {
            answer = service.messageBox("Port open error!", "CommError", c.buttons, c.detail);
        });
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(seen.title, "CommError");
        EXPECT_EQ(seen.text, "Port open error!");
        EXPECT_EQ(seen.informative, c.detail);
        EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
        EXPECT_FALSE(seen.parented);
        // The expected buttons follow from the MsgButtons value: Ok alone, Retry with Cancel, or
        // Yes with No.
        const QMessageBox::StandardButtons want = c.buttons == MsgButtons::Ok ? QMessageBox::StandardButtons(QMessageBox::Ok)
                                                  : c.buttons == MsgButtons::RetryCancel ? (QMessageBox::Retry | QMessageBox::Cancel)
                                                                                         : (QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(seen.buttons, want);
    }
}

TEST(QtDialogServiceTest, PlainMessageHasApplicationTitleAndOneButton)
{
    // The plain message takes the application name as its title, so the name is set first.
    QApplication::setApplicationName("radiotool");
    const SeenBox seen = answerBox(QMessageBox::Ok, [] { QtDialogService().showMessage("请输入发送字符"); });
    EXPECT_EQ(seen.title, "radiotool");
    EXPECT_EQ(seen.text, "请输入发送字符");
    EXPECT_EQ(seen.informative, "");
    const SeenBox withReason =
        answerBox(QMessageBox::Ok, [] { QtDialogService().showMessage("Read error!", "Port disconnected"); });
    EXPECT_EQ(withReason.text, "Read error!");
    EXPECT_EQ(withReason.informative, "Port disconnected");
    // These last checks are made on the first box, the one shown without a reason.
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

} // namespace
} // namespace rt
