// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Win32 serial backend: built only for Windows.
#include "serial/com_names.h"
#include "serial/serial_port.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

struct _DCB;  // <windows.h>'s DCB

namespace rt {

struct Language;

// The system's text for a Win32 error code, in the language of the run where Windows has messages in
// it, else in the system's own language; never empty.
QString systemErrorText(std::uint32_t code, const Language* lang);

// True for the error codes with which a port whose device was removed (a USB adapter unplugged, a
// virtual port torn down) answers the calls on its handle.
bool isDeviceGoneError(std::uint32_t code);

// What an open that failed with `code` means for a serial port, in the terms the link words.
OpenProblem winOpenProblem(std::uint32_t code);

// Win32's own path of a port name: "COM1" -> "\\.\COM1".
QString winDevicePath(const QString& name);

// The DCB that puts `line` on a port that reported `found`: rate, data bits, parity and stop bits
// from the record, parity checked when the record asks for it on a line with parity; binary, no
// flow control of either kind, DTR and RTS on, no byte replaced or dropped, no abort on a line error,
// whatever another program left there. The XON/XOFF limits and characters stay as found.
_DCB lineDcb(const _DCB& found, const LineSettings& line);

// A COM port opened through the Win32 API: exclusive, plain blocking I/O, reads that never wait,
// writes bounded by COMMTIMEOUTS; writeSome hands over no more than the output queue has room for.
// Opening puts 8 data bits, no parity, one stop bit and no flow control at the rate found (lineDcb);
// closing puts back the line settings and time-outs found at open.
class WinSerialPort : public SerialPort {
public:
    static OpenResult openName(const QString& name, const Language* lang = nullptr);
    ~WinSerialPort() override;
    WinSerialPort(const WinSerialPort&) = delete;
    WinSerialPort& operator=(const WinSerialPort&) = delete;

    bool getSettings(LineSettings& out) override;
    bool setSettings(const LineSettings& in) override;
    void purge(std::uint32_t mask) override;
    bool poll(std::uint32_t& errors, CommStatus& status) override;
    std::size_t read(std::uint8_t* buffer, std::size_t n) override;
    std::size_t write(const std::uint8_t* data, std::size_t n) override;
    std::size_t writeSome(const std::uint8_t* data, std::size_t n) override;
    bool gone() const override { return gone_; }

private:
    struct Saved;
    WinSerialPort(void* handle, std::unique_ptr<Saved> saved);
    // True (and the port is gone from now on) when the last error says the device has gone away.
    bool vanished();
    void markGone();
    // The rate and character size of the line settings now on the port, for the write time-outs.
    void adoptLine(std::uint32_t baudRate, unsigned bitsPerChar);
    // Reads that never wait; writes of writeBytes bounded in time.
    bool setTimeouts(std::size_t writeBytes);

    void* handle_;
    std::unique_ptr<Saved> saved_;
    bool gone_ = false;
    std::uint32_t rate_ = 300;
    unsigned bitsPerChar_ = 10;
    std::uint32_t writeTimeoutMs_ = 0;  // the write time-out set on the port; 0 before the first
    std::uint32_t txQueue_ = 0;         // the driver's output queue in bytes; 0 when it has none or does not say
    std::uint32_t heldErrors_ = 0;      // flags a look at the output queue cleared, kept for the next poll
};

// The system's device behind a port name ("COM3" -> \Device\Serial2), empty when there is no such port.
QString winPortDevice(const QString& name);

// The serial ports present now, COM1 ... COM255, in the order of their numbers: those SetupAPI lists
// (the Ports class and the COM port interface, with the adapter's friendly name as description), then
// those only the registry's HARDWARE\DEVICEMAP\SERIALCOMM or only the DOS device names know (a
// driver that registers no device, Wine), without a description. Each with winPortDevice.
std::vector<WinPortEntry> presentWinPorts();

// Opens the system's ports by their names, "COM1" ... "COM255".
class WinPortOpener : public PortOpener {
public:
    // A failed open gives the system's text (in the language told, where Windows has it) as reason.
    OpenResult open(const QString& name) override;
    // What the port list shows beside a port present: the adapter's friendly name, else its device.
    QString describe(const QString& name) override;
    bool systemNames() const override { return true; }
    QStringList presentNames() override;
    // From one look at the system's ports.
    QString presentPorts() override;
    void useLanguage(const Language& lang) override { lang_ = &lang; }

private:
    const Language* lang_ = nullptr;
};

} // namespace rt
