#pragma once
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace rt {

// The line-settings record: the fields the program reads and writes. A backend keeps every other
// attribute of the device as the device reports it (read-modify-write).
struct LineSettings {
    std::uint32_t BaudRate = 0;
    std::uint32_t Flags = 0;    // bit 1 (mask fParityMask) is fParity; other bits are kept as read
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

// Counts of the last poll.
struct CommStatus {
    std::uint32_t cbInQue = 0;   // received bytes waiting
    std::uint32_t cbOutQue = 0;  // bytes not yet sent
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
    // Writes and waits until the bytes are out (bounded in time).
    virtual std::size_t write(const std::uint8_t* data, std::size_t n) = 0;
    virtual bool gone() const = 0;
};

struct OpenResult {
    std::unique_ptr<SerialPort> port;  // null when the open failed
    QString reason;                    // the system's reason when it failed
};

// Opens ports by their program names "COM1" ... "COM9" (and whatever else is asked, which fails).
class PortOpener {
public:
    virtual ~PortOpener() = default;
    virtual OpenResult open(const QString& name) = 0;
    // What the name stands for right now (a device path), empty when nothing; shown as a hint.
    virtual QString describe(const QString& name) = 0;
};

} // namespace rt
