#pragma once
#include "terminal/hex_text.h"
#include "terminal/received_text.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace rt {

struct Language;
class DialogService;
class SerialLink;
class TimerControl;
class TerminalView;

// Most received bytes one receive poll takes from the port; the rest waits for the next poll.
inline constexpr std::uint32_t RecChunkMax = 1024;

// Success percentage of the error-rate test as shown: at least one digit, a point, four decimals,
// halves rounded away from zero ("100.0000", "66.6667").
QString FormatRate(float rate);

// The data terminal (send, receive, byte counters) and the error-rate test riding on it.
// Every handler runs on the GUI thread; time enters only as the ticks the window delivers.
class Terminal {
public:
    Terminal(SerialLink& link, DialogService& dialogs, const Language& lang, TimerControl& timers,
             TerminalView& view);

    // Terminal state; all zero at start.
    std::int32_t TxTotal = 0;        // bytes handed to the port by terminal sends (panel 4)
    std::int32_t RxTotal = 0;        // received bytes that were displayed (panel 5)
    std::uint8_t RecDisplayStopped = 0;
    std::int32_t TrttTicks = 0;      // Timer_TrttData ticks since the last automatic send
    std::int32_t RecIdleTicks = 0;   // receive polls in a row that found nothing

    // Error-rate test state.
    std::uint8_t TrttTestOn = 0;
    QByteArray EchoText;             // received since last cleared, gathered while the test runs
    std::int32_t TestSendCnt = 0;    // sends whose echo has been judged
    std::int32_t TestOkCnt = 0;      // echoes equal to the send text
    std::int32_t TestErrCnt = 0;     // echoes not empty and different
    float TestRate = 0.0f;

    // Memo_Trtt's text as text mode sends it: UTF-8, CR LF between lines. Echoes are judged against it,
    // also while Check_TrttHex is checked.
    QByteArray TrttTextBytes() const;
    // The bytes a send of Memo_Trtt writes now: its hexadecimal pairs, or TrttTextBytes().
    QByteArray TrttBytes() const;
    // Edit_TrttPerio's text as a whole number of milliseconds (blanks around it allowed); nothing
    // when it is not one or does not fit 32 bits.
    static std::optional<std::int32_t> ParsePeriod(const QString& text);

    // Sends Memo_Trtt once and counts it. With no port open nothing is written or counted; false then,
    // and also when the device went away during the write (the loss is reported once it has ended).
    bool SendTrttData();

    void Button_ManulTrttClick();
    // Runs after every change of Check_AutoTrtt made by the user (the terminal runs it itself after
    // its own changes).
    void Check_AutoTrttClick();
    void Timer_TrttDataTimer();  // every 10 ms while Timer_TrttData runs
    void Timer_RecDataTimer();   // every 50 ms while Timer_RecData runs
    void Button1Click();
    void Button3Click();
    void Button_ClrRecMemoClick();
    void Button_ClrTrttMemoClick();
    // Edit_TrttPerio's text changed: a shown period problem is re-checked at once.
    void Edit_TrttPerioChange();

    // Error-rate test.
    void PanelTrttTestClick();
    void TrttTestCheckEcho();
    void TrttTestIdle();

private:
    void setAutoTrtt(bool checked);
    void showPeriodState(const std::optional<std::int32_t>& period, const QString& text);
    void appendReceived(const std::uint8_t* bytes, std::uint32_t n);
    void showRx();
    void showTx();

    SerialLink& link_;
    DialogService& dialogs_;
    const Language& lang_;
    TimerControl& timers_;
    TerminalView& view_;
    ReceivedText recText_;
    bool periodMarked_ = false;
    QString periodReason_;
};

} // namespace rt
