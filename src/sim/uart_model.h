// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace rt::sim {

// How one end of a serial line frames its characters: 8 data bits, optional parity, stop bits.
struct LineFormat {
    std::uint32_t baud = 9600;
    std::uint8_t parity = 0;    // 0 none, 1 odd, 2 even
    std::uint8_t stopBits = 1;  // 1 or 2
    bool checkParity = true;    // a receiver without checking never flags parity errors

    int bitsPerChar() const { return 1 + 8 + (parity != 0 ? 1 : 0) + stopBits; }
    // Same wire framing (the checking flag only matters to the receiver).
    bool sameFraming(const LineFormat& o) const
    {
        return baud == o.baud && parity == o.parity && stopBits == o.stopBits;
    }
};

// Error flags as a receiving UART reports them (the CE_* values of the port interface).
inline constexpr std::uint32_t UartParityError = 0x04;
inline constexpr std::uint32_t UartFramingError = 0x08;

struct RxByte {
    std::uint8_t value = 0;
    std::uint32_t errors = 0;
    std::int64_t timeNs = 0;  // when the receiver has the byte (its stop-bit sample)
};

// Time one character occupies the wire.
std::int64_t CharTimeNs(const LineFormat& format);

// Sends `bytes` back to back from `startNs` in the transmitter's format and returns what a receiver
// set to `rx` makes of the bit stream: the same bytes when the framings agree, otherwise garbled bytes
// with parity and framing error flags, fewer or more bytes, or none at all, as a real UART would.
std::vector<RxByte> TransferBurst(std::span<const std::uint8_t> bytes, const LineFormat& tx, const LineFormat& rx,
                                  std::int64_t startNs);

} // namespace rt::sim
