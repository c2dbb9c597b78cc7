#pragma once
#include "app/service/service_view.h"
#include "app/timers.h"
#include "radio/engine.h"
#include "radio/fields.h"
#include "serial/link_view.h"
#include "terminal/terminal_view.h"

#include <QMainWindow>
#include <QTextCursor>
#include <array>
#include <memory>

class QLabel;
class QTimer;

namespace Ui {
class TForm1;
}

namespace rt {

class ProgrammingEngine;
class SerialLink;
class ServiceMode;
class TAboutBox;
class TFormTest;
class TForm_Progress;
class TSerial_Form;
class Terminal;

// The main working window. It holds the controls and the timers and hands their events to the
// modules; the modules reach the window through the view interfaces and TimerControl.
class TForm1 : public QMainWindow,
               public LinkView,
               public TimerControl,
               public ParamView,
               public EngineView,
               public TerminalView,
               public ServiceView {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    Ui::TForm1* ui() const { return ui_.get(); }

    // The link and the windows the toolbar and menu reach. Until then those commands do nothing.
    void attach(SerialLink& link, TSerial_Form& serialForm, TAboutBox& aboutBox);
    // The modules the controls and timers dispatch to, and the windows they open. Until then (and
    // after detachModules) those events do nothing.
    void attachModules(ProgrammingEngine& engine, Terminal& terminal, ServiceMode& service,
                       TForm_Progress& progress, TFormTest& formTest);
    void detachModules();

    // Status bar panels 0 to 5.
    QLabel* statusPanel(int panel) const;
    QString statusPanelText(int panel) const;

    QTimer* timer(TimerId id) const;

    // LinkView and TerminalView
    void setStatusPanel(int panel, const QString& text) override;

    // LinkView
    int portFieldIndex() const override;
    QString portFieldText() const override;
    int baudFieldIndex() const override;
    int parityFieldIndex() const override;
    void selectPortField(int index) override;
    void selectBaudField(int index) override;
    void selectParityField(int index) override;
    void setRecDataTimer(bool on) override;
    void closePortDialog() override;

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

    // EngineView (Form_Progress, the write commands, panel 0, the port dialog's rate and parity)
    void setProgressCaption(const QString& text) override;
    void setProgressLabel(const QString& text) override;
    void setProgressMax(int max) override;
    void setProgressPosition(int position) override;
    void showProgress() override;
    void closeProgress() override;
    void enableWriteCommands() override;
    void setStatusPanel0(const QString& text) override;

    // EngineView and TerminalView
    bool autoTrttChecked() const override;

    // TerminalView
    void appendRecText(const QString& chunk) override;
    int recRowCount() const override;
    void clearRec() override;
    void scrollRecToEnd() override;
    QString trttText() const override;
    void clearTrtt() override;
    bool recHexChecked() const override;
    bool autoClrChecked() const override;
    bool trttHexChecked() const override;
    void setAutoTrttChecked(bool checked) override;
    void setAutoTrttEnabled(bool enabled) override;
    bool recordChecked() const override;
    QString periodText() const override;
    void setPeriodText(const QString& text) override;
    void setPeriodInvalid(bool invalid, const QString& reason) override;
    void setButton1Caption(const QString& caption) override;
    void setTestEditText(int box, const QString& text) override;
    void setTestBevelLowered(bool lowered) override;

    // ServiceView
    void showTestMenu() override;
    void showPanel2() override;
    // Auto-size: re-fits the window to its visible children (the window grows when Panel2 shows).
    void refitWindow() override;

signals:
    // Speed_E, FileExit and the close box of the window. The process ends in the handler.
    void ExitProgramRequested();

public slots:
    // Toolbar and menu.
    void Speed_RClick();     // also FileRead
    void Speed_WClick();     // also FileWrite
    void Speed_OClick();     // also Seri_O_M: shows the port dialog
    void Speed_CClick();     // also Seri_C_M: ClosePort
    void Speed_EClick();     // also FileExit: ExitProgram
    void Help_A_MClick();    // also BitBtn1: shows the About box
    void Help_U_MClick();    // does nothing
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
    void Edit_TrttPerioChange();
    // Error-rate test.
    void PanelTrttTestClick();
    // Timers.
    void Timer_SdCmdTimer();
    void Timer_RecCmdTimer();
    void Timer_TrttDataTimer();
    void Timer_RecDataTimer();
    void Timer1Timer();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void EditModelVerKeyPress();
    // Memo_Rec's display state.
    void holdRecRepaint();
    void breakHexRows();
    void forgetRecRows() const;

    std::unique_ptr<Ui::TForm1> ui_;
    std::array<QTimer*, 5> timers_{};
    std::array<QLabel*, 6> panels_{};
    SerialLink* link_ = nullptr;
    TSerial_Form* serialForm_ = nullptr;
    TAboutBox* aboutBox_ = nullptr;
    ProgrammingEngine* engine_ = nullptr;
    Terminal* terminal_ = nullptr;
    ServiceMode* service_ = nullptr;
    TForm_Progress* progress_ = nullptr;
    TFormTest* formTest_ = nullptr;

    // Memo_Rec repaints at most every 100 ms while data streams in.
    QTimer* recRepaint_ = nullptr;
    // Appends go through a cursor that stays at the end of Memo_Rec.
    QTextCursor recEnd_;
    bool recAppending_ = false;  // a change of Memo_Rec made by appendRecText
    // Start of the hexadecimal text still to be cut into rows (-1: the last append was text).
    int hexFrom_ = -1;
    // Rows of the blocks before the last one, which no longer change while data is appended; counted
    // again after a change of width or font.
    mutable int recRowsDone_ = 0;
    mutable int recBlocksDone_ = 0;
};

} // namespace rt
