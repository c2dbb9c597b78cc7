// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/port_checks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <thread>

namespace rt::test {

LineSettings line(std::uint32_t rate, std::uint8_t parity, std::uint8_t stopBits)
{
    LineSettings s;
    s.BaudRate = rate;
    s.ByteSize = 8;
    s.Parity = parity;
    s.StopBits = stopBits;
    // Bit 0 is always set; the parity-check bit is added only for nonzero parity, so line(9600, 0)
    // has Flags 1.
    s.Flags = 1 | (parity != 0 ? fParityMask : 0);
    return s;
}

CommStatus waitForInput(SerialPort& port, std::uint32_t count, std::uint32_t* errors)
{
    CommStatus st;
    std::uint32_t e = 0, all = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // A failing poll (a gone device) ends the loop at once; the status of the last successful poll
    // is returned either way.
    while (port.poll(e, st)) {
        // The flags are combined across polls, so a flag one poll reported and then cleared is not
        // lost.
        all |= e;
        // The count is checked before the deadline, so a caller compares cbInQue with what it
        // expected to learn whether the wait timed out.
        if (st.cbInQue >= count || std::chrono::steady_clock::now() > end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (errors)
        *errors = all;
    return st;
}

void checkAllByteValuesBothWays(SerialPort& port, const FarEnd& far)
{
    Bytes all(256);
    std::iota(all.begin(), all.end(), 0);
    // Runs once without parity and once with parity value 2.
    for (std::uint8_t parity : {0, 2}) {
        SCOPED_TRACE(int(parity));
        ASSERT_TRUE(port.setSettings(line(19200, parity)));

        far.expectWritten(port.write(all.data(), all.size()), all.size());
        EXPECT_EQ(far.receive(all.size()), all);

        far.send(all);
        std::uint32_t errors = 0;
        const CommStatus st = waitForInput(port, 256, &errors);
        ASSERT_EQ(st.cbInQue, 256u);
        EXPECT_EQ(errors, 0u);
        // Prefilled, so any byte the read did not set shows as 0xAA in the comparison.
        Bytes got(300, 0xAA);
        ASSERT_EQ(port.read(got.data(), st.cbInQue), 256u);
        got.resize(256);
        EXPECT_EQ(got, all);
        CommStatus after;
        // A final poll shows that the read took everything waiting.
        ASSERT_TRUE(port.poll(errors, after));
        EXPECT_EQ(after.cbInQue, 0u);
    }
}

void checkWaitingReadingAndDiscard(SerialPort& port, const FarEnd& far)
{
    for (std::uint8_t parity : {0, 1}) {
        SCOPED_TRACE(int(parity));
        ASSERT_TRUE(port.setSettings(line(9600, parity)));
        Bytes got(16, 0);
        // An empty read must return 0 rather than wait for input.
        EXPECT_EQ(port.read(got.data(), got.size()), 0u);  // nothing waiting: returns at once

        far.send({0x55, 0xAA, 0xFF, 0x00, 0x07});
        EXPECT_EQ(waitForInput(port, 5).cbInQue, 5u);
        port.purge(PURGE_RXCLEAR);
        CommStatus st;
        std::uint32_t errors = 0;
        ASSERT_TRUE(port.poll(errors, st));
        EXPECT_EQ(st.cbInQue, 0u);

        // Reading takes exactly what is asked, leaving the rest waiting.
        far.send({1, 2, 0xFF, 4});
        EXPECT_EQ(waitForInput(port, 4).cbInQue, 4u);
        got.assign(4, 0);
        // Takes 3 of the 4 bytes, then asks for 4 and gets the one left, which lands in got[3].
        EXPECT_EQ(port.read(got.data(), 3), 3u);
        EXPECT_EQ(waitForInput(port, 1).cbInQue, 1u);
        EXPECT_EQ(port.read(got.data() + 3, 4), 1u);
        EXPECT_EQ(got, (Bytes{1, 2, 0xFF, 4}));

        // Discarding output leaves input alone, and the reverse.
        far.send({9});
        EXPECT_EQ(waitForInput(port, 1).cbInQue, 1u);
        // Discarding output while 1 byte is waiting must keep that byte; the next purge,
        // PURGE_RXABORT alone, is expected to leave nothing waiting.
        port.purge(PURGE_TXCLEAR | PURGE_TXABORT);
        ASSERT_TRUE(port.poll(errors, st));
        EXPECT_EQ(st.cbInQue, 1u);
        port.purge(PURGE_RXABORT);
        ASSERT_TRUE(port.poll(errors, st));
        EXPECT_EQ(st.cbInQue, 0u);
    }
}

void checkGonePortAnswersNothing(SerialPort& port)
{
    // The whole sequence must finish within 500 ms, so no call may block on the gone device.
    const auto start = std::chrono::steady_clock::now();
    std::uint32_t errors = 0;
    CommStatus st;
    const Bytes data = {1, 2, 3};
    Bytes buf(8);
    LineSettings s;
    EXPECT_FALSE(port.poll(errors, st));
    EXPECT_EQ(port.read(buf.data(), buf.size()), 0u);
    EXPECT_EQ(port.write(data.data(), data.size()), 0u);
    EXPECT_FALSE(port.getSettings(s));
    EXPECT_FALSE(port.setSettings(line(9600, 0)));
    // purge returns nothing; only its return in time is checked.
    port.purge(PURGE_RXCLEAR | PURGE_TXCLEAR);
    EXPECT_TRUE(port.gone());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

} // namespace rt::test
