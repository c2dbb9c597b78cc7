// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/clock.h"
#include "core/dialogs.h"
#include "serial/link_view.h"
#include "terminal/hex_text.h"
#include "terminal/received_text.h"
#include "terminal/session_log.h"
#include "terminal/terminal_view.h"
#include "terminal/text_codec.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

namespace rt {

struct Language;
class SerialLink;
class Settings;
class TimerControl;

// Most received bytes one receive poll takes from the port; the rest waits for the next poll.
inline constexpr std::uint32_t RecChunkMax = 1024;

// What the error-rate test gathers on a line that never goes quiet: the answering station returns
// its gathering as soon as it has this much; the recording station keeps no more than this beyond
// the length of its last send (a longer echo cannot be exact).
inline constexpr qsizetype EchoHoldMax = 4096;

// A file larger than this is sent only after the user has said yes to how long it takes.
inline constexpr std::int64_t SendFileAskAbove = 16 * 1024 * 1024;

// Success percentage of the error-rate test as shown: at least one digit, a point, four decimals,
// halves rounded away from zero ("100.0000", "66.6667").
QString FormatRate(float rate);

// What one send of Memo_Trtt puts on the line.
struct TrttData {
    QByteArray bytes;
    // Hex Send: where the text first stops being hexadecimal bytes (see HexTextToBytes); nothing is
    // sent then.
    HexFault fault = HexFault::None;
    int line = 0, column = 0;
    QString faultText;
};

// The data terminal (send, receive, byte counters, session log) and the error-rate test riding on it.
// Every handler runs on the GUI thread; time enters only as the ticks the window delivers, and the
// time of day (receive stamps, the session log) from `clock`. It watches the link's port for the log.
class Terminal : public PortWatcher {
public:
    // The encoding, the line ending and the receive stamps the user chose last time are taken from
    // `settings` and kept there when changed.
    Terminal(SerialLink& link, DialogService& dialogs, const Language& lang, TimerControl& timers,
             TerminalView& view, Settings& settings, const Clock& clock = SystemClock());
    ~Terminal() override;

    // Terminal state; all zero at start.
    // 64 bits: 32 would stop after some thirteen days at 19200 bit/s.
    std::int64_t TxTotal = 0;        // bytes of terminal sends the port has taken (panel 4)
    std::int64_t RxTotal = 0;        // received bytes that were displayed (panel 5)
    std::uint8_t RecDisplayStopped = 0;
    std::int32_t TrttTicks = 0;      // Timer_TrttData ticks since the last automatic send
    std::int32_t RecIdleTicks = 0;   // receive polls in a row that found nothing
    // Bytes the receive poll read and bytes the port took from the terminal since the program started,
    // echoes and bytes not displayed included; never reset (the link monitor takes differences).
    std::int64_t RxSeen = 0;
    std::int64_t TxSeen = 0;

    // Error-rate test state.
    std::uint8_t TrttTestOn = 0;
    QByteArray EchoText;             // received since last cleared, gathered while the test runs
    std::int32_t TestSendCnt = 0;    // sends whose echo has been judged
    std::int32_t TestOkCnt = 0;      // echoes equal to the bytes sent
    std::int32_t TestErrCnt = 0;     // echoes not empty and different
    float TestRate = 0.0f;
    std::int32_t TestRuns = 0;       // test runs started: a new run starts its counts afresh
    // The last echo of the run that came back: from its send to its last byte; -1 before the first.
    std::int64_t TestRoundTripMs = -1;
    std::int32_t TestEchoes = 0;     // echoes timed in this run

    // The bytes a send of Memo_Trtt puts on the line now: its hexadecimal pairs with Check_TrttHex,
    // otherwise its text in the chosen encoding, CR LF between lines, the chosen line ending after the
    // last. The one place that says what a send consists of.
    TrttData TrttBytes() const;
    // Edit_TrttPerio's text as a whole number of milliseconds (blanks around it allowed); nothing
    // when it is not one or does not fit 32 bits.
    static std::optional<std::int32_t> ParsePeriod(const QString& text);

    // Queues Memo_Trtt once for sending; the bytes count as the port takes them. With no port open
    // nothing is queued; false then, and also when the device went away (reported once it has ended).
    bool SendTrttData();

    // Sending never waits for the wire: sends go into an output queue, handed to the port as far as it
    // takes them at once, then on every tick of Timer_TrttQueue, which runs while anything waits.
    // Meanwhile Button_ManulTrtt is a stop. Bytes of the queue not yet taken by the port.
    std::int64_t outputPending() const;
    void Timer_TrttQueueTimer();
    // The user's Close Port: what waits (also in the port's own buffer) is dropped and said,
    // automatic sending stops and is unchecked, then the port closes.
    void Speed_CClick();
    // Drops what waits, also in the port's own buffer, and returns how many bytes that was. Before a
    // programming sequence takes the line (none of its frames may go out among terminal data; the
    // count is told once the sequence has stopped the terminal's timers), and when the program ends.
    std::int64_t DropOutput();
    // Says that `unsent` bytes were not sent (nothing for 0); with the loss of the device when the
    // drop found it gone.
    void TellNotSent(std::int64_t unsent);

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

    // The user chose another encoding or line ending.
    void Combo_EncodingChange();
    void LineEnd_MClick();
    // The user checked or unchecked Check_RecTime: chunks received from now on start a line with
    // their time of arrival, "[hh:mm:ss.mmm]" ("[hh:mm:ss.mmm] " before hexadecimal), or do not.
    void Check_RecTimeClick();
    // Session log: asks for a file and logs every chunk received and sent from now on; stops.
    void LogStart_MClick();
    void LogStop_MClick();
    bool logging() const { return log_.isOn(); }
    // Writes the bytes Memo_Rec shows (as received, not as shown) to a file the user chooses.
    void SaveRec_MClick();
    // Sends the bytes of a file the user chooses, as they are, through the output queue: counted in TX,
    // stopped and dropped as any send, its progress in panel 4 while it goes out. The file is read a
    // piece at a time as the port takes it.
    void SendFile_MClick();

    // The session log's record of the port; then told to the follower.
    void portEvent(PortEvent event, const QString& port, const QString& line) override;
    // Told of every port event after the terminal (null: none); it must outlive the terminal or be
    // taken away.
    void setPortFollower(PortWatcher* follower) { follower_ = follower; }

    // Error-rate test.
    void PanelTrttTestClick();
    void TrttTestCheckEcho();
    void TrttTestIdle();

private:
    struct OutBlock {
        QByteArray bytes;
        bool counted;           // terminal sends count in TxTotal; the answering station's echo does not
        bool fromFile = false;  // the file going out: refilled with its next piece once taken
    };

    // Why `data` is not sent, as the message pair that says so; nothing when it is sent.
    std::optional<std::pair<MessageForm, MessageForm>> refusal(const TrttData& data) const;
    bool sendable(const TrttData& data);
    bool send(const TrttData& data);
    void queueOutput(const QByteArray& bytes, bool counted, bool fromFile = false);
    bool readFilePiece(QByteArray& piece);
    std::int64_t fileBytesWaiting() const;
    void endFile();
    bool noPortToSendOn();
    void drainOutput();
    std::int64_t dropQueue();
    std::int64_t dropOutput();
    void keepTaken(QByteArrayView bytes, bool counted);
    QByteArray takeBackTaken(std::int64_t n, std::int64_t& counted);
    bool followPort(bool autoStarting = false);
    void lostPort(std::int64_t unsent);
    void stopSending(bool closePort);
    QString notSentText(std::int64_t unsent) const;
    void tellNotSent(std::int64_t unsent);
    void showSending();
    void logChunk(SessionLog::Direction direction, QByteArrayView bytes, qsizetype count = -1);
    void tellLogStopped(const QString& path, const QString& reason);
    void setAutoTrtt(bool checked);
    void showPeriodState(const std::optional<std::int32_t>& period, const QString& text);
    void appendReceived(const std::uint8_t* bytes, std::uint32_t n);
    void gatherEcho(const char* bytes, qsizetype n);
    // `stamp`: the chunk starts a line with it (when it shows anything).
    void showReceived(const QString& chunk, QByteArrayView bytes, const QString& stamp = {});
    QString receiveStamp(bool hex) const;
    void showRx();
    void showTx();
    void useEncoding(TextEncoding encoding);
    QString askFile(const QString& caption, const QString& baseName, const QString& filter);

    SerialLink& link_;
    DialogService& dialogs_;
    const Language& lang_;
    TimerControl& timers_;
    TerminalView& view_;
    Settings& settings_;
    const Clock& clock_;
    ReceivedText recText_;
    QByteArray recBytes_;  // the received bytes Memo_Rec shows, since it was last emptied
    QByteArray lastSent_;  // what the last send put on the line
    bool echoCut_ = false;  // EchoText lacks what came beyond EchoHoldMax: not an exact echo
    std::deque<OutBlock> out_;  // waiting for the port, oldest first
    qsizetype outAt_ = 0;       // bytes of the oldest block the port has taken
    // The latest bytes the port took, newest last, as many as its own buffer may still hold: a purge
    // of that buffer drops the newest of them.
    std::deque<OutBlock> taken_;
    qsizetype takenBytes_ = 0;
    std::uint32_t port_ = 0;    // the link's openCount() of the port the terminal last sent on
    bool stopShown_ = false;    // Button_ManulTrtt shows the stop
    SessionLog log_;
    // The log's text of what was received and of what was sent, each carried over its chunks as the
    // receive area's is.
    CarriedDecoder logRx_;
    CarriedDecoder logTx_;
    std::uint32_t recPort_ = 0;  // the link's openCount() of the port the receive poll last read
    // The file going out, while one does, its size when sending began and what of it is not yet in
    // the queue.
    std::unique_ptr<QFile> sendFile_;
    std::int64_t fileSize_ = 0;
    std::int64_t fileUnread_ = 0;
    bool periodMarked_ = false;
    QString periodReason_;
    PortWatcher* follower_ = nullptr;
    QDateTime testSentAt_;  // the test's last send
    QDateTime echoAt_;      // the last bytes of its echo so far
    QObject later_;  // what must wait for the event loop goes through it, and ends with the terminal
};

} // namespace rt
