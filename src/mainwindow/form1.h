#pragma once
#include "app/timers.h"
#include "serial/link_view.h"

#include <QMainWindow>
#include <array>
#include <memory>

class QLabel;
class QTimer;

namespace Ui {
class TForm1;
}

namespace rt {

class SerialLink;
class TAboutBox;
class TSerial_Form;

// The main working window. It holds the controls and the timers and hands their events to the
// modules; the modules reach the window through LinkView and TimerControl.
class TForm1 : public QMainWindow, public LinkView, public TimerControl {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    Ui::TForm1* ui() const { return ui_.get(); }

    // The link and the windows the toolbar and menu reach. Until then those commands do nothing.
    void attach(SerialLink& link, TSerial_Form& serialForm, TAboutBox& aboutBox);

    // Status bar panels 0 to 5.
    QLabel* statusPanel(int panel) const;
    QString statusPanelText(int panel) const;

    QTimer* timer(TimerId id) const;

    // Auto-size: re-fits the window to its visible children (the window grows when Panel2 shows).
    void refitWindow();

    // LinkView
    void setStatusPanel(int panel, const QString& text) override;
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

    std::unique_ptr<Ui::TForm1> ui_;
    std::array<QTimer*, 5> timers_{};
    std::array<QLabel*, 6> panels_{};
    SerialLink* link_ = nullptr;
    TSerial_Form* serialForm_ = nullptr;
    TAboutBox* aboutBox_ = nullptr;
};

} // namespace rt
