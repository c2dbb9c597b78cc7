// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "serial/link_view.h"
#include "serial/serial_port.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace rt {

struct Language;
class DialogService;

// How many baud-table entries, from index 0, the radio search steps through.
inline constexpr std::uint8_t SearchBaudCount = 5;

struct BaudEntry {
    std::uint32_t rate;
    const char* text;
};
// Indexed by BaudIdx; also the order of the port dialog's and the radio's rate lists.
inline constexpr std::array<BaudEntry, 7> BaudTable{{
    {19200, "19200"}, {9600, "9600"}, {4800, "4800"}, {2400, "2400"}, {1200, "1200"}, {600, "600"}, {300, "300"},
}};

// Told of each port the link opens, by the port dialog or by the probe, with the adapter behind it.
class OpenedPortListener {
public:
    virtual ~OpenedPortListener() = default;
    virtual void portOpened(const QString& adapter) = 0;
};

// The one serial link of the program: its state and the operations that open, set, poll and close it.
class SerialLink {
public:
    SerialLink(PortOpener& opener, DialogService& dialogs, const Language& lang, LinkView& view,
               PortDialogView& dialog);
    ~SerialLink();

    // Link state.
    std::unique_ptr<SerialPort> hComm;  // null: no port open
    std::uint8_t ComNo = 0;
    std::uint8_t BaudIdx = 0;
    std::uint8_t ParityIdx = 0;
    std::uint8_t ReplyWait = 6;
    LineSettings CommDcb{};
    std::uint32_t CommErrors = 0;
    CommStatus CommStat{};
    // Line errors of every poll since the program started, on whatever port: the driver's counts where
    // it has them, otherwise one for each poll that flagged the kind. Only ever grows.
    LineErrorCounts LineErrorTotals{};

    bool isOpen() const { return hComm != nullptr; }
    // Counts the ports opened so far: a user of the port tells by it that the one it used was replaced.
    std::uint32_t openCount() const { return openCount_; }

    // Puts BaudIdx and ParityIdx (one stop bit, 8 data bits) on the port; a refusal is reported and closes it.
    void ApplyLineSettings();
    // Takes a new rate and parity: the port dialog's fields select them, then ApplyLineSettings.
    void AdoptLineSettings(std::uint8_t baudIdx, std::uint8_t parityIdx);
    // Puts the present search candidate on the port, first stepping to the next rate past even parity.
    void ApplyProbeSettings();
    // Bytes waiting (0 with no port). More than `limit` waiting: they are discarded and the count returned.
    std::uint32_t PollInput(std::uint32_t limit);

    void OpenChosenPort();
    bool ProbeFreePort();
    void ClosePort();

    // Port I/O for every reader and writer; all are no-ops without a port. A device that went away
    // during a call is closed and its loss recorded; nothing is shown from inside the call.
    std::size_t Read(std::uint8_t* buffer, std::size_t n);
    std::size_t Write(const std::uint8_t* data, std::size_t n);
    // What the port's output buffer takes now, never waiting (0 while it is full).
    std::size_t WriteSome(const std::uint8_t* data, std::size_t n);
    void Purge(std::uint32_t mask);

    // A device went away and no message has said so yet. The caller that finds the port closed after a
    // call ends its own work first, then reports the loss once: ReportLoss shows the link's message,
    // TakeLoss hands the report to a caller that names the loss in a message of its own.
    bool lossPending() const { return lossPending_; }
    // `more` goes under the message's reason (what the loss cost the caller).
    void ReportLoss(const QString& more = {});
    bool TakeLoss();

    // The one watcher of the port's events (null: none); it must outlive the link or be taken away.
    void setWatcher(PortWatcher* watcher) { watcher_ = watcher; }
    // The line settings on the open port as its events tell them ("9600-N-1"); empty before the first.
    const QString& PortLine() const { return portLine_; }

    static QString portName(int number) { return QStringLiteral("COM%1").arg(number); }
    // The open port as the user knows it: "COM2 (ttyS0)", or "COM2" where the name is the device's.
    const QString& PortLabel() const { return portLabel_; }
    // The ports the last probe passed over because they could not be opened, a line each with why
    // ("COM1 (ttyUSB0): in use by cat (pid 1234)"); empty when it passed over none.
    const QString& PassedOver() const { return passedOver_; }
    // The adapter behind the open port (PortOpener::adapterKey, taken when it opened); empty with no port.
    QString AdapterKey() const { return hComm ? adapterKey_ : QString(); }

    // A port whose device went away, as it was: to open the same adapter again when it comes back.
    struct LostPort {
        std::uint8_t comNo = 0;
        QString adapter;
        std::uint8_t baudIdx = 1;
        std::uint8_t parityIdx = 0;
    };
    // Told of every device that goes away, once the port is closed.
    void setLossHandler(std::function<void(const LostPort&)> handler) { lossHandler_ = std::move(handler); }
    // Opens `name` as the port a loss took, at the line it had; true when it is open. Says nothing
    // when it cannot: the caller tries again later.
    bool Reopen(const QString& name, const LostPort& lost);
    void setOpenedPortListener(OpenedPortListener* listener) { openedListener_ = listener; }

private:
    void showPortMessage(const QString& en, const QString& zh, const QString& caption_zh,
                         const QString& detail, const QString& caption_en = QStringLiteral("CommError"));
    void connectingStatus();
    void disconnectedStatus();
    // An open or a change of settings ended with no port open: no number, no timer, "Disconnect".
    void noPortAfterOpen();
    void deviceGone();
    void closePort(PortEvent how);
    // The port goes, told to the watcher as `how` if its opening was told.
    void releasePort(PortEvent how);
    // `line` is on the open port now: its opening, or a change, is told.
    void tellLine(const QString& line);
    using PortWrite = std::size_t (SerialPort::*)(const std::uint8_t*, std::size_t);
    // Either way of writing, with the same handling of a device that goes away during it.
    std::size_t handOver(PortWrite put, const std::uint8_t* data, std::size_t n);

    PortOpener& opener_;
    DialogService& dialogs_;
    const Language& lang_;
    LinkView& view_;
    PortDialogView& dialog_;
    bool lossPending_ = false;
    std::uint32_t openCount_ = 0;
    bool reopening_ = false;  // the port a loss took is opened again
    std::function<void(const LostPort&)> lossHandler_;
    // Takes a port just opened under `name` as the link's port.
    void takePort(OpenResult& result, const QString& name);
    // Lets the open port go before another takes its place.
    void dropForNewPort();
    // ComNo names a port the user chose: Read and Write use it rather than probe.
    bool numberChosen() const;
    // True when `name` (COM`number`) now names the adapter of the open port.
    bool holdsAdapterOf(const QString& name, std::uint8_t number);
    QString labelOf(const QString& name);

    // Tells the listener of the port just taken as the link's.
    void tellOpened();

    QString probeRateText_;  // rate text of the last probe candidate that had a table entry
    QString portLabel_;
    QString adapterKey_;  // of the open port
    OpenedPortListener* openedListener_ = nullptr;
    QString passedOver_;
    PortWatcher* watcher_ = nullptr;
    QString portLine_;  // empty while the open port's opening has not been told
};

} // namespace rt
