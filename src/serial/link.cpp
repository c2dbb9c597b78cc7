// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/link.h"

#include "core/dialogs.h"
#include "core/language.h"
#include "serial/open_failure.h"

#include <utility>

namespace rt {

namespace {

// One parity choice: the parity code written into LineSettings, whether the parity check flag goes
// on, and the letter shown in the line text.
struct ParityEntry {
    std::uint8_t parity;
    bool check;
    char letter;
};

// Index 1 gives odd and index 2 gives even parity, both with checking on. Any other index, 3 or
// more included, gives no parity with checking off.
ParityEntry parityFor(std::uint8_t idx)
{
    switch (idx) {
    case 1: return {1, true, 'O'};
    case 2: return {2, true, 'E'};
    default: return {0, false, 'N'};
    }
}

// Only the fParityMask bits of Flags are set or cleared; every other flag keeps the value read
// from the port.
void putParity(LineSettings& dcb, const ParityEntry& p)
{
    dcb.Parity = p.parity;
    dcb.Flags = p.check ? (dcb.Flags | fParityMask) : (dcb.Flags & ~fParityMask);
}

// For example, "9600" and 'N' give "9600-N-1". The stop bits are always written as 1, to match the
// OneStopBit that ApplyLineSettings sets.
QString lineText(const QString& rate, char letter)
{
    return rate + QLatin1Char('-') + QLatin1Char(letter) + QStringLiteral("-1");
}

} // namespace

SerialLink::SerialLink(PortOpener& opener, DialogService& dialogs, const Language& lang, LinkView& view,
                       PortDialogView& dialog)
    : opener_(opener), dialogs_(dialogs), lang_(lang), view_(view), dialog_(dialog)
{
}

SerialLink::~SerialLink() = default;

// Both language forms are built, each with its own caption, and handed to showPair with the same
// detail text.
void SerialLink::showPortMessage(const QString& en, const QString& zh, const QString& caption_zh,
                                 const QString& detail, const QString& caption_en)
{
    showPair(dialogs_, lang_, MessageForm::boxed(en, caption_en), MessageForm::boxed(zh, caption_zh), detail);
}

// Panel 3 holds the connection state; disconnectedStatus writes the same panel.
void SerialLink::connectingStatus()
{
    view_.setStatusPanel(3, lang_.pick(QStringLiteral("Connect..."), QStringLiteral("连接中...")));
}

// The port's present settings are read first, so fields not set here keep the port's values.
// Without a port, the last known CommDcb is reused and only the status panels change.
void SerialLink::ApplyLineSettings()
{
    if (hComm)
        hComm->getSettings(CommDcb);
    CommDcb.ByteSize = 8;
    QString rateText = QStringLiteral("9600");
    CommDcb.BaudRate = 9600;
    // A BaudIdx past the table's seven entries falls back to the 9600 set above.
    if (BaudIdx < BaudTable.size()) {
        CommDcb.BaudRate = BaudTable[BaudIdx].rate;
        rateText = QString::fromLatin1(BaudTable[BaudIdx].text);
    }
    // For example, BaudIdx 1 (9600) gives 7, and each slower table entry adds 1.
    ReplyWait = static_cast<std::uint8_t>(BaudIdx + 6);
    CommDcb.StopBits = OneStopBit;
    const ParityEntry p = parityFor(ParityIdx);
    putParity(CommDcb, p);
    view_.setStatusPanel(1, dialog_.portFieldText());
    view_.setStatusPanel(2, lineText(rateText, p.letter));
    // Without a port, only the status panels show the choice; nothing is told to the watcher.
    if (!hComm)
        return;
    // Both buffers are purged so that no bytes framed at the old settings remain. tellLine reports
    // only when the line text differs from the one already told.
    if (hComm->setSettings(CommDcb)) {
        hComm->purge(PURGE_TXCLEAR | PURGE_RXCLEAR);
        tellLine(lineText(rateText, p.letter));
        return;
    }
    // The message names the rate that was actually requested, for example "9600", not the table
    // text.
    const QString rate = QString::number(CommDcb.BaudRate);
    showPortMessage(QStringLiteral("Port open error!"), QStringLiteral("通讯端口设置错误!"), QStringLiteral("Set_Error"),
                    lang_.pick(QStringLiteral("The port refused %1 bit/s, parity %2.").arg(rate).arg(QLatin1Char(p.letter)),
                               QStringLiteral("端口不接受 %1 bit/s, 检验 %2。").arg(rate).arg(QLatin1Char(p.letter))));
    // No port is open now, whoever asked for the settings (the port dialog or a write's follow-up):
    // nothing may claim one, and the next Read or Write probes again.
    releasePort(PortEvent::Closed);
    noPortAfterOpen();
}

// The dialog's fields are selected first so that they show the line ApplyLineSettings is about to
// put on the port.
void SerialLink::AdoptLineSettings(std::uint8_t baudIdx, std::uint8_t parityIdx)
{
    BaudIdx = baudIdx;
    ParityIdx = parityIdx;
    dialog_.selectBaudField(BaudIdx);
    dialog_.selectParityField(ParityIdx);
    ApplyLineSettings();
}

// A ParityIdx past 2 ends the parities for the present rate. For example, BaudIdx 4 with ParityIdx
// 3 wraps to BaudIdx 0, because SearchBaudCount is 5, and ParityIdx 0.
void SerialLink::ApplyProbeSettings()
{
    if (hComm)
        hComm->getSettings(CommDcb);
    CommDcb.ByteSize = 8;
    if (ParityIdx > 2) {
        BaudIdx = static_cast<std::uint8_t>(BaudIdx + 1);
        if (BaudIdx >= SearchBaudCount)
            BaudIdx = 0;
        ParityIdx = 0;
        CommDcb.Flags &= ~fParityMask;
        CommDcb.Parity = 0;
        // ReplyWait is recomputed only when the rate steps; a change of parity alone keeps it.
        ReplyWait = static_cast<std::uint8_t>(BaudIdx + 6);
    }
    // A BaudIdx outside the table keeps the previous rate and the previous probeRateText_.
    if (BaudIdx < BaudTable.size()) {
        CommDcb.BaudRate = BaudTable[BaudIdx].rate;
        probeRateText_ = QString::fromLatin1(BaudTable[BaudIdx].text);
    }
    const ParityEntry p = parityFor(ParityIdx);
    putParity(CommDcb, p);
    // With ComNo 0, the empty name leaves the port field without a selection.
    dialog_.selectPortName(ComNo != 0 ? portName(ComNo) : QString());
    dialog_.selectBaudField(BaudIdx);
    dialog_.selectParityField(ParityIdx);
    view_.setStatusPanel(1, dialog_.portFieldText());
    view_.setStatusPanel(2, lineText(probeRateText_, p.letter));
    connectingStatus();
    // Here a refused setSettings neither closes the port nor shows a message, and the line is told
    // whatever the result.
    if (hComm) {
        hComm->setSettings(CommDcb);
        hComm->purge(PURGE_TXCLEAR | PURGE_RXCLEAR);
        tellLine(lineText(probeRateText_, p.letter));
    }
}

// A failed poll counts as the device going away: the port is closed, the loss is recorded and 0 is
// returned.
std::uint32_t SerialLink::PollInput(std::uint32_t limit)
{
    if (!hComm)
        return 0;
    std::uint32_t errors = 0;
    CommStatus status;
    if (!hComm->poll(errors, status)) {
        deviceGone();
        return 0;
    }
    CommErrors = errors;
    CommStat = status;
    // The driver's count is used when it is non-zero, otherwise 1 if the poll's error flags name
    // the kind. For example, counted 0 with CE_RXPARITY set adds 1, and counted 3 adds 3.
    const auto add = [&](std::uint64_t& total, std::uint64_t counted, std::uint32_t flags) {
        total += counted > 0 ? counted : ((errors & flags) != 0 ? 1 : 0);
    };
    add(LineErrorTotals.parity, status.counted.parity, CE_RXPARITY);
    add(LineErrorTotals.framing, status.counted.framing, CE_FRAME);
    // Overrun totals take in both the hardware overrun flag and the input buffer overflow flag.
    add(LineErrorTotals.overrun, status.counted.overrun, CE_OVERRUN | CE_RXOVER);
    add(LineErrorTotals.brk, status.counted.brk, CE_BREAK);
    // The returned count is the one from before the purge, so the caller sees how many bytes were
    // dropped.
    if (CommStat.cbInQue > limit)
        hComm->purge(PURGE_RXCLEAR);
    return CommStat.cbInQue;
}

// For example, "COM2" on device "ttyS0" gives "COM2 (ttyS0)"; an empty device name gives "COM2"
// alone.
QString SerialLink::labelOf(const QString& name)
{
    const QString device = opener_.deviceName(name);
    return device.isEmpty() ? name : name + QStringLiteral(" (") + device + QLatin1Char(')');
}

// The port is moved out of `result`, which no longer holds it afterwards. openCount_ grows on
// every take, which is how users of the port notice that it was replaced.
void SerialLink::takePort(OpenResult& result, const QString& name)
{
    if (hComm)
        releasePort(PortEvent::Closed);  // one that counts as no choice (COM9), which a probe replaces
    hComm = std::move(result.port);
    ++openCount_;
    portLabel_ = labelOf(name);
    // Asked now: once the device has gone, nothing says any more which adapter it was.
    adapterKey_ = opener_.adapterKey(name);
}

void SerialLink::tellOpened()
{
    if (hComm && openedListener_)
        openedListener_->portOpened(adapterKey_);
}

// With the system's own names, any non-zero number counts as a choice; with the designed list,
// only 1 to 8 do, so ComNo 9 does not.
bool SerialLink::numberChosen() const
{
    // Where the program names the ports, COM9 is the dialog's empty ninth item: no choice.
    return opener_.systemNames() ? ComNo != 0 : ComNo >= 1 && ComNo <= 8;
}

void SerialLink::dropForNewPort()
{
    // What waits in either direction belongs to the old port's line (a port that counts as no choice
    // is let go as it is).
    if (numberChosen())
        hComm->purge(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    releasePort(PortEvent::Closed);
}

// The port and the adapter key always go. The watcher is told only when portLine_ shows the
// opening was told. Clearing portLine_ makes the next tellLine report Opened or Back rather than
// Settings, and portLabel_ stays set for that event.
void SerialLink::releasePort(PortEvent how)
{
    hComm.reset();
    adapterKey_.clear();
    if (portLine_.isEmpty())
        return;
    const QString line = std::exchange(portLine_, QString());
    if (watcher_)
        watcher_->portEvent(how, portLabel_, line);
}

// The event is Settings when a line was already told, Back while Reopen runs, and Opened
// otherwise.
void SerialLink::tellLine(const QString& line)
{
    if (line == portLine_)
        return;
    const PortEvent event = !portLine_.isEmpty() ? PortEvent::Settings : reopening_ ? PortEvent::Back : PortEvent::Opened;
    portLine_ = line;
    if (watcher_)
        watcher_->portEvent(event, portLabel_, line);
}

void SerialLink::OpenChosenPort()
{
    const QString name = dialog_.portFieldName();
    const std::uint8_t number = static_cast<std::uint8_t>(ComNumber(name));
    // The adapter the link holds, under its number or under a new one after a renumbering: it is closed
    // first, or it would find itself busy. Another adapter now under the same number is opened first.
    if (!name.isEmpty() && holdsAdapterOf(name, number))
        dropForNewPort();
    // Another port opens before the working one closes: when it cannot be had, the working port stays.
    // A list of the system's ports without one present has nothing to open.
    OpenResult result = !name.isEmpty() ? opener_.open(name)
                                        : OpenResult(nullptr, lang_.pick(QStringLiteral("No port is chosen."),
                                                                         QStringLiteral("未选择端口。")));
    // When the open fails, a port already held stays in use and the detail says so. With no port,
    // the link is set to disconnected.
    if (!result.port) {
        QString detail = OpenFailureText(result, lang_);
        if (hComm) {
            detail += QLatin1Char('\n') + lang_.pick(QStringLiteral("%1 stays open.").arg(portName(ComNo)),
                                                     QStringLiteral("%1 仍保持打开。").arg(portName(ComNo)));
        } else {
            // No port is open now: nothing may claim one, and the next Read or Write probes again.
            noPortAfterOpen();
        }
        showPortMessage(QStringLiteral("Port open error!"), QStringLiteral("打开通讯端口错误!"),
                        QStringLiteral("CommError"), detail);
        return;
    }
    // The old port is dropped only now, after the new one opened, unless it was dropped above
    // because it is the same adapter.
    if (hComm)
        dropForNewPort();
    takePort(result, name);
    ComNo = number;
    view_.setRecDataTimer(true);
    connectingStatus();
    // The dialog's fields supply the line; ApplyLineSettings may close the port if the port
    // refuses it, so the timer is turned on again only when a port is still open.
    BaudIdx = static_cast<std::uint8_t>(dialog_.baudFieldIndex());
    ParityIdx = static_cast<std::uint8_t>(dialog_.parityFieldIndex());
    ReplyWait = static_cast<std::uint8_t>(BaudIdx + 6);
    ApplyLineSettings();
    if (hComm)
        view_.setRecDataTimer(true);
    // tellOpened checks hComm, so a refused line leaves the listener untold; the dialog closes
    // either way.
    tellOpened();
    dialog_.closePortDialog();
}

void SerialLink::noPortAfterOpen()
{
    ComNo = 0;
    disconnectedStatus();
    view_.setRecDataTimer(false);
}

void SerialLink::disconnectedStatus()
{
    view_.setStatusPanel(3, lang_.pick(QStringLiteral("Disconnect"), QStringLiteral("已断开")));
}

// A port whose adapter key is known is compared by key, so an adapter that was renumbered still
// counts as the one held.
bool SerialLink::holdsAdapterOf(const QString& name, std::uint8_t number)
{
    if (!hComm)
        return false;
    // A port put in place without its adapter known is judged by its number.
    if (adapterKey_.isEmpty())
        return number == ComNo;
    return opener_.adapterKey(name) == adapterKey_;
}

// When the user chose a number, no search runs. The result is then just whether a port is open,
// and with none the message has an empty detail.
bool SerialLink::ProbeFreePort()
{
    passedOver_.clear();
    QString reasons;
    int withDevice = 0;
    // Names are tried in ProbeOrder and the first that opens is kept. It starts at BaudIdx 1,
    // which is 9600 in BaudTable, with no parity.
    if (!numberChosen()) {
        for (const QString& name : ProbeOrder(opener_)) {
            OpenResult result = opener_.open(name);
            if (result.port) {
                takePort(result, name);
                ComNo = static_cast<std::uint8_t>(ComNumber(name));
                BaudIdx = 1;
                ParityIdx = 0;
                tellOpened();
                break;
            }
            // Only the names a device stands for say why they failed.
            if (result.failure.why == OpenProblem::NoDevice)
                continue;
            // Only failures other than NoDevice are counted and explained.
            ++withDevice;
            // "COM1 (ttyUSB0): in use by ...": the device goes beside the name, not into the reason.
            if (!opener_.deviceName(name).isEmpty())
                result.failure.device.clear();
            const QString reason = OpenFailureText(result, lang_);
            if (!reason.isEmpty())
                reasons += labelOf(name) + QStringLiteral(": ") + reason + QLatin1Char('\n');
        }
        // The reasons are kept as PassedOver only when a port was found; otherwise they become the
        // message's detail.
        passedOver_ = hComm ? reasons.trimmed() : QString();
        // When no name stood for a device, the gathered reasons give way to a single "no device"
        // line.
        if (withDevice == 0)
            reasons = lang_.pick(QStringLiteral("No serial device is present."), QStringLiteral("没有串口设备。"));
    }
    if (!hComm) {
        showPortMessage(QStringLiteral("No idle Port!"), QStringLiteral("无空闲端口!"), QStringLiteral("CommError"),
                        reasons.trimmed());
        return false;
    }
    return true;
}

void SerialLink::ClosePort() { closePort(PortEvent::Closed); }

// Without a port, nothing happens, not even a status update.
void SerialLink::closePort(PortEvent how)
{
    if (!hComm)
        return;
    releasePort(how);
    ComNo = 0;
    disconnectedStatus();
    view_.setRecDataTimer(false);
}

// The lost port is captured before closePort clears ComNo and the adapter key. The handler then
// runs with the port already closed and the loss already pending.
void SerialLink::deviceGone()
{
    const LostPort lost{ComNo, adapterKey_, BaudIdx, ParityIdx};
    closePort(PortEvent::Lost);
    lossPending_ = true;
    if (lossHandler_)
        lossHandler_(lost);
}

// This refuses to run while any port is open. reopening_ stays set around AdoptLineSettings so
// that tellLine reports Back; releasePort emptied portLine_ when the port was lost.
bool SerialLink::Reopen(const QString& name, const LostPort& lost)
{
    if (hComm)
        return false;
    OpenResult result = opener_.open(name);
    if (!result.port)
        return false;
    takePort(result, name);
    ComNo = static_cast<std::uint8_t>(ComNumber(name));
    dialog_.selectPortName(name);
    reopening_ = true;
    AdoptLineSettings(lost.baudIdx, lost.parityIdx);
    reopening_ = false;
    if (!hComm)
        return false;  // the settings were refused, and said so
    view_.setRecDataTimer(true);
    tellOpened();
    return true;
}

// This returns the pending flag and clears it, so a second call returns false until the next loss.
bool SerialLink::TakeLoss()
{
    const bool pending = lossPending_;
    lossPending_ = false;
    return pending;
}

// This shows nothing unless a loss is pending, so each loss is reported once, whichever of
// ReportLoss and TakeLoss comes first.
void SerialLink::ReportLoss(const QString& more)
{
    if (!TakeLoss())
        return;
    QString detail = lang_.pick(QStringLiteral("The device went away (unplugged or hung up)."),
                                QStringLiteral("设备已消失(被拔出或挂断)。"));
    if (!more.isEmpty())
        detail += QLatin1Char('\n') + more;
    showPortMessage(QStringLiteral("Port disconnected"), QStringLiteral("串口已断开"), QStringLiteral("CommError"), detail);
}

std::size_t SerialLink::Read(std::uint8_t* buffer, std::size_t n)
{
    return hComm ? hComm->read(buffer, n) : 0;
}

std::size_t SerialLink::Write(const std::uint8_t* data, std::size_t n)
{
    return handOver(&SerialPort::write, data, n);
}

std::size_t SerialLink::WriteSome(const std::uint8_t* data, std::size_t n)
{
    return handOver(&SerialPort::writeSome, data, n);
}

// The write is made through the member pointer. The port is checked for loss afterwards, so even a
// write that took some bytes can close the port; the count taken is still returned.
std::size_t SerialLink::handOver(PortWrite put, const std::uint8_t* data, std::size_t n)
{
    if (!hComm)
        return 0;
    const std::size_t taken = (*hComm.*put)(data, n);
    if (hComm->gone())
        deviceGone();
    return taken;
}

// Without a port, nothing happens.
void SerialLink::Purge(std::uint32_t mask)
{
    if (hComm)
        hComm->purge(mask);
}

} // namespace rt
