// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/timers.h"
#include "mainwindow/file_dialogs.h"
#include "radio/engine.h"
#include "radio/fields.h"
#include "radio/param_commands.h"
#include "serial/link_view.h"
#include "terminal/receive_area.h"
#include "terminal/terminal_view.h"

#include <QMainWindow>
#include <QMargins>
#include <QSize>
#include <array>
#include <memory>

class QAction;
class QLabel;
class QTimer;

namespace Ui {
class TForm1;
}

namespace rt {

// The main working window: the controls, the status bar and the timers. The modules reach it through
// their view interfaces and TimerControl; it reaches them through its signals, one per control or timer
// event, named after the event's handler. The window knows no module: App connects each signal once.
class TForm1 : public QMainWindow,
               public LinkView,
               public TimerControl,
               public ParamView,
               public EngineView,
               public ParamFileView,
               public TerminalView {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    Ui::TForm1* ui() const { return ui_.get(); }

    // Status bar panels 0 to 5.
    QLabel* statusPanel(int panel) const;
    QString statusPanelText(int panel) const;

    QTimer* timer(TimerId id) const;

    // Where the window's file dialogs come from (the toolkit's own until set); must outlive the window.
    void setFileDialogs(FileDialogs& dialogs) { files_ = &dialogs; }
    FileDialogs& fileDialogs() const { return *files_; }
    // The radio menu offers the link monitor only where it is built.
    void offerLinkMonitor(bool offered);
    // Memo_Rec's text, lines as they came, without the receive times.
    QString recText() const;

    // LinkView and TerminalView
    void setStatusPanel(int panel, const QString& text) override;

    // LinkView
    void setRecDataTimer(bool on) override;

    // TimerControl
    void setTimerOn(TimerId id, bool on) override;
    bool timerOn(TimerId id) const override;

    // ParamView
    QString editIdText() const override;
    void setEditIdText(const QString& text) override;
    QString editModelVerText() const override;
    void setEditModelVerText(const QString& text) override;
    int comboChnnIndex() const override;
    void selectComboChnn(int index) override;
    int comboAirBaudIndex() const override;
    void selectComboAirBaud(int index) override;
    int comboRadioSerBaudIndex() const override;
    void selectComboRadioSerBaud(int index) override;
    int comboRadioParityIndex() const override;
    void selectComboRadioParity(int index) override;
    QString statusPanel0() const override;
    void setChnnExtra(int channel) override;
    int chnnExtra() const override;
    void setAirBaudExtra(int airRate) override;
    int airBaudExtra() const override;

    // EngineView (the write commands, panel 0, the radio menu's verify command)
    void enableWriteCommands() override;
    void setStatusPanel0(const QString& text) override;
    bool verifyAfterWriteChecked() const override;
    void setVerifyAfterWriteChecked(bool checked);
    bool reconnectChecked() const;
    void setReconnectChecked(bool checked);

    // EngineView and TerminalView
    bool autoTrttChecked() const override;

    // TerminalView
    void appendRecText(const QString& chunk) override;
    bool recAtLineStart() const override;
    void appendRecStamp(const QString& stamp) override;
    int recRowCount() const override;
    void clearRec() override;
    void scrollRecToEnd() override;
    QString trttText() const override;
    void clearTrtt() override;
    bool recHexChecked() const override;
    bool autoClrChecked() const override;
    bool recTimeChecked() const override;
    void setRecTimeChecked(bool checked) override;
    bool trttHexChecked() const override;
    void setAutoTrttChecked(bool checked) override;
    void setAutoTrttEnabled(bool enabled) override;
    bool recordChecked() const override;
    QString periodText() const override;
    void setPeriodText(const QString& text) override;
    void setPeriodInvalid(bool invalid, const QString& reason) override;
    QString encodingName() const override;
    void setEncodingName(const QString& name) override;
    LineEnding lineEnding() const override;
    void setLineEnding(LineEnding ending) override;
    void setLogging(bool on) override;
    void setButton1Caption(const QString& caption) override;
    void setManulTrttCaption(const QString& caption) override;
    void setTestEditText(int box, const QString& text) override;
    void setTestBevelLowered(bool lowered) override;

    // TerminalView and ParamFileView
    QString chooseSaveFile(const QString& caption, const QString& suggested, const QString& filter) override;
    QString chooseOpenFile(const QString& caption, const QString& folder, const QString& filter) override;

    // What the service gesture reveals.
    void showTestMenu();
    void showPanel2();
    // Re-fits the window to its visible contents: it grows by what they need now (Panel2 revealed),
    // and the room the user gave the receive and send areas stays with them.
    void refitWindow();

signals:
    // Speed_E, FileExit and the close box of the window. The process ends in the handler.
    void ExitProgramRequested();
    // Toolbar and menu.
    void Speed_RClick();     // also FileRead
    void Speed_WClick();     // also FileWrite
    void Speed_OClick();     // also Seri_O_M: shows the port dialog
    void Speed_CClick();     // also Seri_C_M: ClosePort
    void Verify_MClick();    // the radio menu's "Verify after write" was checked or unchecked
    void Reconnect_MClick(); // the radio menu's "Reconnect" was checked or unchecked
    void SaveParams_MClick();
    void LoadParams_MClick();
    void Help_A_MClick();    // also BitBtn1: shows the About box
    void Help_U_MClick();
    void Test_MClick();
    void SpeedButton1Click();
    void SpeedButton2Click();
    // Service gesture panels.
    void Panel10Click();
    void Panel11Click();
    // Terminal.
    void Button_ManulTrttClick();
    void Button_ClrRecMemoClick();
    void Button_ClrTrttMemoClick();
    void Button1Click();     // stop or continue the display
    void Button3Click();     // reset the counters
    void Check_AutoTrttClick();
    void Check_RecTimeClick();
    void Edit_TrttPerioChange();
    void Combo_EncodingChange();
    void LineEnd_MClick();    // any of the line-ending items
    void LogStart_MClick();
    void LogStop_MClick();
    void SaveRec_MClick();
    void SendFile_MClick();
    void LinkMonitor_MClick();  // shows the link monitor
    // Error-rate test.
    void PanelTrttTestClick();
    // Timers.
    void Timer_SdCmdTimer();
    void Timer_RecCmdTimer();
    void Timer_TrttDataTimer();
    void Timer_RecDataTimer();
    void Timer1Timer();
    void Timer_TrttQueueTimer();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    void EditModelVerKeyPress();
    std::array<QAction*, 4> lineEndActions() const;
    void fitDataMargins();

    std::unique_ptr<Ui::TForm1> ui_;
    std::array<QTimer*, 6> timers_{};
    std::array<QLabel*, 6> panels_{};
    std::unique_ptr<ReceiveArea> recArea_;
    QtFileDialogs qtFiles_;
    FileDialogs* files_ = &qtFiles_;
    QMargins dataMargins_;  // GroupBox2's layout margins as designed, from the group's outer edge
    QSize room_;            // how much larger than its contents need the window was last made
};

} // namespace rt
