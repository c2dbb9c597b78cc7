// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checks that every real serial backend must pass, whatever plays the far end of its line.
#include "serial/serial_port.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace rt::test {

using Bytes = std::vector<std::uint8_t>;

// The far end of the line of a port under test.
struct FarEnd {
    std::function<void(const Bytes&)> send;  // puts bytes on the port's input
    std::function<Bytes(std::size_t n)> receive;  // what the port wrote: n bytes, or fewer after a wait
    // Checks what a write of `asked` bytes reported (the far end checks what arrived).
    std::function<void(std::size_t written, std::size_t asked)> expectWritten;
};

// 8 data bits, the rate, parity (with parity checking when on) and stop bits.
LineSettings line(std::uint32_t rate, std::uint8_t parity, std::uint8_t stopBits = OneStopBit);

// Polls until `count` bytes are waiting or 3 s passed (input crosses the line asynchronously); the
// error flags of all those polls go to `errors`.
CommStatus waitForInput(SerialPort& port, std::uint32_t count, std::uint32_t* errors = nullptr);

// Every byte value crosses the line unchanged both ways, with and without parity.
void checkAllByteValuesBothWays(SerialPort& port, const FarEnd& far);

// Bytes waiting are counted, read exactly as asked, and discarded by direction; with and without parity.
void checkWaitingReadingAndDiscard(SerialPort& port, const FarEnd& far);

// A port whose device has gone answers every call at once: nothing, zero or false.
void checkGonePortAnswersNothing(SerialPort& port);

} // namespace rt::test
