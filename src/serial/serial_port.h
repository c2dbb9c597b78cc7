// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace rt {

struct Language;
class PortWatch;

// The line-settings record: the fields the program reads and writes. A backend keeps every other
// attribute of the device as the device reports it (read-modify-write).
struct LineSettings {
    std::uint32_t BaudRate = 0;
    std::uint32_t Flags = 0;    // bit 1 (mask fParityMask) is fParity; the backends set the rest to 8N1, no flow control
    std::uint8_t ByteSize = 0;
    std::uint8_t Parity = 0;    // 0 none, 1 odd, 2 even
    std::uint8_t StopBits = 0;  // 0 one stop bit, 2 two stop bits
};
inline constexpr std::uint32_t fParityMask = 2;
inline constexpr std::uint8_t OneStopBit = 0;
inline constexpr std::uint8_t TwoStopBits = 2;

// Error flags of a poll, for the interval since the previous poll.
inline constexpr std::uint32_t CE_RXOVER = 0x01;   // input buffer overflow
inline constexpr std::uint32_t CE_OVERRUN = 0x02;  // hardware overrun
inline constexpr std::uint32_t CE_RXPARITY = 0x04; // receive parity error
inline constexpr std::uint32_t CE_FRAME = 0x08;    // framing error
inline constexpr std::uint32_t CE_BREAK = 0x10;    // break received

// Discard masks.
inline constexpr std::uint32_t PURGE_TXABORT = 1;
inline constexpr std::uint32_t PURGE_RXABORT = 2;
inline constexpr std::uint32_t PURGE_TXCLEAR = 4;
inline constexpr std::uint32_t PURGE_RXCLEAR = 8;

// Line errors by kind. From a poll: how many the driver counted since the previous poll, where it counts
// them (all zero elsewhere: the flags then say only that there were some).
struct LineErrorCounts {
    std::uint64_t parity = 0;
    std::uint64_t framing = 0;
    std::uint64_t overrun = 0;  // hardware overrun and input buffer overflow: bytes lost either way
    std::uint64_t brk = 0;
};

// Counts of the last poll.
struct CommStatus {
    std::uint32_t cbInQue = 0;   // received bytes waiting
    std::uint32_t cbOutQue = 0;  // bytes not yet sent
    LineErrorCounts counted;
};

// One open serial device. Closing is destruction, which restores the device's attributes.
// Once the device has gone away every call returns at once: nothing, zero, or false.
class SerialPort {
public:
    virtual ~SerialPort() = default;
    virtual bool getSettings(LineSettings& out) = 0;
    // False when the device refuses the settings (the rate did not take).
    virtual bool setSettings(const LineSettings& in) = 0;
    virtual void purge(std::uint32_t mask) = 0;
    // Error flags since the last poll and the counts now. False when the device has gone away.
    virtual bool poll(std::uint32_t& errors, CommStatus& status) = 0;
    // Reads up to n of the bytes waiting; never waits for more.
    virtual std::size_t read(std::uint8_t* buffer, std::size_t n) = 0;
    // Writes and waits until the bytes are out (bounded in time). For the short frames of exchanges
    // whose timing counts.
    virtual std::size_t write(const std::uint8_t* data, std::size_t n) = 0;
    // Hands over what the port's output buffer takes now and returns that count, never waiting: 0 while
    // the buffer is full. For long sends that must not hold up the caller.
    virtual std::size_t writeSome(const std::uint8_t* data, std::size_t n) = 0;
    virtual bool gone() const = 0;
};

// Why an open failed, in terms the link words in the window's language.
enum class OpenProblem {
    None,        // not told: `reason` says it in the backend's own words
    NoDevice,    // no device stands for the name asked for
    Missing,     // the device went away before it could be opened
    InUse,       // another program holds it
    Permission,  // this user may not open it
    NotSerial,   // it is not a serial device
    Other,       // the system's reason alone
};

// What would let the user open a device that refused permission.
enum class PermissionHint {
    Unknown,
    JoinGroup,      // the device's group may use it: joining that group helps
    RootGroup,      // the device belongs to group root: no group to join
    GroupNoAccess,  // the device's group may not read and write it either
};

// Another process that uses a device: it has the device open, or holds the device's lock file.
struct PortHolder {
    qint64 pid = 0;   // 0: the device is held, by whom cannot be told (a lock that cannot be read)
    QString program;  // its name as the system gives it, empty when that cannot be read
};

struct OpenFailure {
    OpenProblem why = OpenProblem::None;
    QString port;     // the name asked for
    QString device;   // the device tried, empty when none was found
    qint64 pid = 0;   // InUse: the holding process, 0 when not known
    QString program;  // InUse: its program name, when known
    QString group;    // Permission: the group that owns the device
    PermissionHint hint = PermissionHint::Unknown;
};

struct OpenResult {
    OpenResult() = default;
    OpenResult(std::unique_ptr<SerialPort> p, QString r = {}, OpenFailure f = {})
        : port(std::move(p)), reason(std::move(r)), failure(std::move(f))
    {
    }

    std::unique_ptr<SerialPort> port;  // null when the open failed
    QString reason;                    // the system's own text for the failure
    OpenFailure failure;               // the failure as the link words it
};

// Opens ports by their names: the program's own "COM1" ... "COM9", or where the system names the ports
// (systemNames) the system's "COM1" ... "COM255". Whatever else is asked fails.
class PortOpener {
public:
    virtual ~PortOpener() = default;
    virtual OpenResult open(const QString& name) = 0;
    // What the name stands for right now (the device and what it is), empty when nothing; the port
    // list shows it beside the name.
    virtual QString describe(const QString& name) = 0;
    // The device a name stands for right now, as short as the system names it ("ttyUSB0"); empty
    // where the name is the device's own (Windows) or nothing stands behind it.
    virtual QString deviceName(const QString&) { return {}; }
    // What tells the adapter behind a name from every other, to know it again after a replug or a
    // renumbering; where the system keeps names stable per adapter (Windows' COMn), the name itself.
    virtual QString adapterKey(const QString& name) { return name; }
    // True where the system names the ports itself, a name for each adapter (Windows' COM1 ... COM255):
    // the port dialog lists, the probe tries and the reconnect looks among presentNames. False where the
    // program names the devices present COM1 ... COM9 (Linux): the dialog keeps its designed items,
    // COM1 ... COM8 and the empty ninth.
    virtual bool systemNames() const { return false; }
    // With systemNames: the names of the ports present now, in number order.
    virtual QStringList presentNames() { return {}; }
    // What the ports stand for now, in one text that changes whenever the port list would show
    // something else (by default what describe gives for each of COM1 ... COM9, or for each present name).
    virtual QString presentPorts();
    // Tells when the ports may have changed, while it is started. By default it compares presentPorts
    // once a second; a backend that hears of devices coming and going gives a watch of its own.
    virtual std::unique_ptr<PortWatch> watchPorts();
    // The language of the run, for the system's own texts a backend gives as reasons; told once at start.
    virtual void useLanguage(const Language&) {}
    // True when the ports lead to a simulated radio rather than hardware: the windows say so.
    virtual bool simulated() const { return false; }
};

} // namespace rt
