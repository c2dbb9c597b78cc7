// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/language/captions.h"

#include "core/language.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QString>
#include <QWidget>
#include <QtGlobal>

namespace rt {

namespace {

using W = CaptionWindow;
using P = CaptionProperty;

constexpr CaptionEntry English[] = {
    // Titles of the main window and the About box.
    {W::Form1, "Form1", P::Caption, "TRANSCEIVER DEMO SOFTWARE"},
    {W::AboutBox, "Label1", P::Caption, " "},
    {W::AboutBox, "AboutBox", P::Caption, "About"},
    {W::AboutBox, "Label2", P::Caption, " "},
    {W::AboutBox, "Label_Licence", P::Caption,
     "Licensed under the GNU General Public License, version 3 or later. "
     "The source code is available from the radiotool developers."},
    // Main menu.
    {W::Form1, "FIle_M", P::Caption, "File(&F)"},
    {W::Form1, "FileRead", P::Caption, "Read Paras(&R)"},
    {W::Form1, "FileWrite", P::Caption, "Write Paras(&W)"},
    {W::Form1, "SaveParams_M", P::Caption, "Save parameters..."},
    {W::Form1, "LoadParams_M", P::Caption, "Load parameters..."},
    {W::Form1, "FileExit", P::Caption, "Exit(&X)"},
    {W::Form1, "Seri_M", P::Caption, "Edit(&E)"},
    {W::Form1, "Seri_C_M", P::Caption, "Close Port(&C)"},
    {W::Form1, "Seri_O_M", P::Caption, "Open Port(&O)"},
    {W::Form1, "Reconnect_M", P::Caption, "Reconnect"},
    {W::Form1, "Verify_M", P::Caption, "Verify after write"},
    {W::Form1, "Help_M", P::Caption, "Help(&H)"},
    {W::Form1, "Help_U_M", P::Caption, "Manual(&M)"},
    {W::Form1, "Help_A_M", P::Caption, "About(&A)"},
    {W::Form1, "Test_M", P::Caption, "Test"},
    {W::Form1, "LinkMonitor_M", P::Caption, "Link monitor...(&M)"},
    {W::Form1, "LineEnd_M", P::Caption, "Line ending(&N)"},
    {W::Form1, "LineEndNone_M", P::Caption, "None"},
    {W::Form1, "LogStart_M", P::Caption, "Start session log...(&L)"},
    {W::Form1, "LogStop_M", P::Caption, "Stop session log(&T)"},
    {W::Form1, "SaveRec_M", P::Caption, "Save received data...(&S)"},
    {W::Form1, "SendFile_M", P::Caption, "Send file...(&F)"},
    // Controls of the main window.
    {W::Form1, "GroupBox3", P::Caption, "Model"},
    {W::Form1, "GroupBox1", P::Caption, "Para Set"},
    {W::Form1, "GroupBox2", P::Caption, "Comunication"},
    {W::Form1, "ParaModel", P::Caption, "Model"},
    {W::Form1, "ParaID", P::Caption, "SN"},
    {W::Form1, "ParaChnn", P::Caption, "Chno No."},
    {W::Form1, "ParaAriBaud", P::Caption, "Air Rate"},
    {W::Form1, "ParaSerialBaud", P::Caption, "Uart Rate"},
    {W::Form1, "Panel8", P::Caption, "Receive"},
    {W::Form1, "Panel9", P::Caption, "Transmitt"},
    {W::Form1, "Check_RecHex", P::Caption, "Hex Display"},
    {W::Form1, "Check_TrttHex", P::Caption, "Hex Send"},
    {W::Form1, "Check_AutoClr", P::Caption, "Auto Cls"},
    {W::Form1, "Check_RecTime", P::Caption, "Time"},
    {W::Form1, "Check_RecTime", P::AccessibleName, "Time"},
    {W::Form1, "Check_AutoTrtt", P::Caption, "Auto Send"},
    {W::Form1, "Button_ClrRecMemo", P::Caption, "Cls RX Datas"},
    {W::Form1, "Button_ManulTrtt", P::Caption, "Manual Send"},
    {W::Form1, "Button1", P::Caption, "Stop Display"},
    {W::Form1, "Button3", P::Caption, "Counter Reset"},
    {W::Form1, "Button_ClrTrttMemo", P::Caption, "Cls TX datas"},
    {W::Form1, "Label9", P::Caption, "TX Timeout"},
    {W::Form1, "Label10", P::Caption, "MSEL"},
    {W::Form1, "Label_Encoding", P::Caption, "Text encoding"},
    // The port dialog.
    {W::Serial_Form, "Serial_Form", P::Caption, "Port Property"},
    {W::Serial_Form, "GroupBox1", P::Caption, "Port Set"},
    {W::Serial_Form, "Label2", P::Caption, "Port No."},
    {W::Serial_Form, "Label1", P::Caption, "port Rate"},
    {W::Serial_Form, "Label3", P::Caption, "Parity"},
    {W::Serial_Form, "Label4", P::Caption, "Data bits"},
    {W::Serial_Form, "Label5", P::Caption, "Stop bits"},
    {W::Serial_Form, "ComboParity", P::Items, "N\nO\nE", 0},
    {W::Serial_Form, "Button1", P::Caption, "OK"},
    {W::Serial_Form, "Button2", P::Caption, "Cancel"},
    {W::Serial_Form, "Label_PortNote", P::AccessibleName, "Port note"},
    // The rest of the main window.
    {W::Form1, "ComboRadioParity", P::Items, "N\nO\nE", -1},
    {W::Form1, "Speed_R", P::Hint, "Read Para"},
    {W::Form1, "Speed_W", P::Hint, "Write Para"},
    {W::Form1, "Speed_O", P::Hint, "Open Port"},
    {W::Form1, "Speed_C", P::Hint, "Close Port"},
    {W::Form1, "Speed_E", P::Hint, "Exit"},
    {W::Form1, "StatusBar1", P::StatusPanel, "Disconnect...", 3},
    // The manual window.
    {W::FormManual, "FormManual", P::Caption, "Manual"},
    {W::FormManual, "Browser_Manual", P::AccessibleName, "Manual"},
    {W::FormManual, "Button_Contents", P::Caption, "Contents"},
    {W::FormManual, "Button_Close", P::Caption, "Close"},
    // The progress window.
    {W::FormProgress, "Label_Port", P::AccessibleName, "Port"},
    {W::FormProgress, "Button_Cancel", P::Caption, "Cancel"},
    // The link monitor.
    {W::LinkMonitor, "LinkMonitor", P::Caption, "Link monitor"},
    {W::LinkMonitor, "Box_Charts", P::AccessibleName, "Link monitor charts"},
    {W::LinkMonitor, "Chart_Bytes", P::AccessibleName, "Bytes per second"},
    {W::LinkMonitor, "Chart_Errors", P::AccessibleName, "Line errors per second"},
    {W::LinkMonitor, "Chart_Test", P::AccessibleName, "Error-rate test"},
    {W::LinkMonitor, "Label_PointValue", P::Caption, "Move the mouse onto a point of a line to see its value."},
    {W::LinkMonitor, "Label_PointValue", P::AccessibleName, "Value under the mouse"},
    {W::LinkMonitor, "Button_SaveData", P::Caption, "Save monitor data..."},
    {W::LinkMonitor, "Button_SavePicture", P::Caption, "Save picture..."},
    {W::LinkMonitor, "Button_Close", P::Caption, "Close"},
};

constexpr CaptionEntry Chinese[] = {
    {W::Form1, "Form1", P::Caption, "数传电台演示软件"},
    {W::Form1, "Check_RecTime", P::Caption, "时间"},
    {W::Form1, "Check_RecTime", P::AccessibleName, "时间"},
    {W::AboutBox, "Label1", P::Caption, " "},
    {W::AboutBox, "AboutBox", P::Caption, "About"},
    {W::AboutBox, "Label2", P::Caption, " "},
    {W::AboutBox, "Label_Licence", P::Caption,
     "依据 GNU 通用公共许可证第 3 版或更高版本授权。\n源代码可从 radiotool 开发者处获得。"},
};

// The demo's, applied after the table of the language.
constexpr CaptionEntry SimulatedEnglish[] = {
    {W::Form1, "Form1", P::CaptionSuffix, " (simulated radio)"},
};

constexpr CaptionEntry SimulatedChinese[] = {
    {W::Form1, "Form1", P::CaptionSuffix, "（模拟电台）"},
};

QWidget* windowOf(CaptionWindow w, const CaptionTargets& t)
{
    switch (w) {
    case W::Form1: return t.form1;
    case W::Serial_Form: return t.serialForm;
    case W::AboutBox: return t.aboutBox;
    case W::FormManual: return t.formManual;
    case W::FormProgress: return t.formProgress;
    case W::LinkMonitor: return t.linkMonitor;
    }
    return nullptr;
}

QObject* findObject(QWidget* window, const QString& name)
{
    if (window->objectName() == name)
        return window;
    return window->findChild<QObject*>(name);
}

bool setCaption(QObject* o, const QString& text)
{
    // A menu is a window of its own: test for it first.
    if (auto* m = qobject_cast<QMenu*>(o)) {
        m->setTitle(text);
    } else if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow()) {
        w->setWindowTitle(text);
    } else if (auto* g = qobject_cast<QGroupBox*>(o)) {
        g->setTitle(text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(o)) {
        b->setText(text);
    } else if (auto* l = qobject_cast<QLabel*>(o)) {
        l->setText(text);
    } else if (auto* a = qobject_cast<QAction*>(o)) {
        a->setText(text);
    } else {
        return false;
    }
    return true;
}

bool apply(QWidget* window, const CaptionEntry& e)
{
    const QString text = QString::fromUtf8(e.text);
    if (e.property == P::StatusPanel) {
        auto* panel = window->findChild<QLabel*>(QString::fromLatin1(e.object) + QStringLiteral("_Panel")
                                                 + QString::number(e.index));
        if (panel)
            panel->setText(text);
        return panel != nullptr;
    }
    QObject* o = findObject(window, QString::fromLatin1(e.object));
    if (!o)
        return false;
    switch (e.property) {
    case P::Caption:
        return setCaption(o, text);
    case P::Hint:
        if (auto* w = qobject_cast<QWidget*>(o)) {
            w->setToolTip(text);
            w->setAccessibleName(text);
            return true;
        }
        return false;
    case P::AccessibleName:
        if (auto* w = qobject_cast<QWidget*>(o)) {
            w->setAccessibleName(text);
            return true;
        }
        return false;
    case P::Items:
        if (auto* c = qobject_cast<QComboBox*>(o)) {
            c->clear();
            c->addItems(text.split(QLatin1Char('\n')));
            c->setCurrentIndex(e.index);
            return true;
        }
        return false;
    case P::CaptionSuffix:
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow()) {
            w->setWindowTitle(w->windowTitle() + text);
            return true;
        }
        return false;
    case P::StatusPanel:
        break;
    }
    return false;
}

} // namespace

std::span<const CaptionEntry> EnglishCaptions() { return English; }
std::span<const CaptionEntry> ChineseCaptions() { return Chinese; }

std::span<const CaptionEntry> SimulatedRadioCaptions(const Language& lang)
{
    if (lang.IsEnglish == 1)
        return SimulatedEnglish;
    return SimulatedChinese;
}

void ApplyCaptions(std::span<const CaptionEntry> entries, const CaptionTargets& targets)
{
    for (const CaptionEntry& e : entries) {
        QWidget* window = windowOf(e.window, targets);
        if (!window && e.window == W::LinkMonitor)
            continue;
        const bool done = window && apply(window, e);
        Q_ASSERT_X(done, "ApplyCaptions", e.object);
        if (!done)
            qWarning("caption not applied: %s", e.object);
    }
}

void ApplyLanguageCaptions(const Language& lang, const CaptionTargets& targets)
{
    ApplyCaptions(lang.IsEnglish == 1 ? EnglishCaptions() : ChineseCaptions(), targets);
}

} // namespace rt
