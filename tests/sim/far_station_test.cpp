// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated radio's air link and the station at its far end, on the virtual clock of SimLine.
#include "serial/serial_port.h"
#include "sim/sim_port.h"
#include "sim/simulated_radio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

using namespace rt;
using namespace rt::sim;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

const Bytes kQuery{0x55, 0xAA, 0x03, 0x27, 0x00, 0x00, 0x2A};
const Bytes kModelReply{0x55, 0xAA, 0x04, 0x27, 0x03, 0x31, 0x00, 0x5F};

// One port on a line to a radio; a fresh one for every case.
struct Bench {
    SimulatedRadio radio;
    SimOpener opener;
    std::shared_ptr<SimLine> line = opener.add("COM1", &radio);
    std::unique_ptr<SerialPort> port = opener.open("COM1").port;
    Bytes got;  // everything the program has read

    void setLine(std::uint8_t baudIdx, std::uint8_t parity)
    {
        radio.config().baudIdx = baudIdx;
        radio.config().parityIdx = parity;
        ASSERT_TRUE(port->setSettings({RadioRates[baudIdx], parity ? 0x3u : 0x1u, 8, parity, 0}));
    }
    void send(const Bytes& b) { port->write(b.data(), b.size()); }
    void send(std::string_view s) { send(bytesOf(s)); }
    std::uint32_t waiting()
    {
        std::uint32_t e = 0;
        CommStatus st;
        EXPECT_TRUE(port->poll(e, st));
        return st.cbInQue;
    }
    // Reads whatever is waiting into `got`; returns how much that was.
    std::size_t drain()
    {
        Bytes b(waiting());
        port->read(b.data(), b.size());
        got.insert(got.end(), b.begin(), b.end());
        return b.size();
    }
    // Moves the clock to `ns` from the start of the test.
    void at(std::int64_t ns)
    {
        ASSERT_GE(ns, line->nowNs());
        line->advanceNs(ns - line->nowNs());
    }
    Bytes farBytes() const { return Bytes(radio.farReceived().begin(), radio.farReceived().end()); }
};

constexpr double kSecond = 1e9;

} // namespace

TEST(FarStation, EchoComesBackAfterWireAndAirTime)
{
    struct Case {
        std::uint8_t baudIdx, parity, airIdx;
        int delayMs;
        double serialRate, airRate;
    };
    const Case cases[] = {
        {1, 0, 1, 30, 9600, 9600},   // the defaults: air and line at the same rate
        {0, 0, 4, 10, 19200, 1200},  // the air is the bottleneck: bytes queue for it
        {3, 2, 0, 0, 2400, 19200},   // parity on the line, no air latency
    };
    const Bytes text = bytesOf("hello");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.serialRate << " air " << c.airRate << " delay " << c.delayMs);
        Bench b;
        b.radio.config().farMode = FarMode::Echo;
        b.radio.config().airRate = c.airIdx;
        b.radio.config().airDelayMs = c.delayMs;
        b.setLine(c.baudIdx, c.parity);

        // A byte is in when its stop bit is sampled (9.5 or 10.5 bit times after its start); the air
        // takes 8 bits at the air rate plus the delay, each way. Bytes follow at the slower of the
        // line's character time and the air's byte time.
        const double bits = c.parity ? 11.0 : 10.0;
        const double wire = (bits - 0.5) / c.serialRate * kSecond;
        const double hop = 8.0 / c.airRate * kSecond + c.delayMs * 1e6;
        const double spacing = std::max(bits / c.serialRate, 8.0 / c.airRate) * kSecond;
        const auto first = static_cast<std::int64_t>(2 * wire + 2 * hop);
        const auto last = first + static_cast<std::int64_t>((text.size() - 1) * spacing);
        constexpr std::int64_t margin = 20'000;

        b.send(text);
        b.at(first - margin);
        EXPECT_EQ(b.drain(), 0u);
        b.at(first + margin);
        EXPECT_EQ(b.drain(), 1u);
        b.at(last - margin);
        b.drain();
        EXPECT_EQ(b.got.size(), text.size() - 1);
        b.at(last + margin);
        b.drain();
        EXPECT_EQ(b.got, text);
        EXPECT_EQ(b.farBytes(), text);
    }
}

TEST(FarStation, AnsweringStationReturnsTheGatheredBlockOnlyAfterTheQuietTime)
{
    Bench b;
    b.radio.config().farMode = FarMode::Answer;  // 9600 8N1, air 9600, 30 ms, 600 ms quiet
    const double c = 10.0 / 9600 * kSecond, wire = 9.5 / 9600 * kSecond;
    const double hop = 8.0 / 9600 * kSecond + 30e6;

    b.send("first part ");
    // Its last byte (the 11th) reaches the far station at 10 c + wire + hop; the second part comes
    // 300 ms later, well inside the quiet time, so the far end keeps gathering.
    b.at(300'000'000);
    b.send("second part");
    const double lastIn = 300e6 + 10 * c + wire + hop;
    const auto back = static_cast<std::int64_t>(lastIn + 600e6 + hop + wire);

    b.at(static_cast<std::int64_t>(10 * c + wire + hop + 600e6 + hop + wire) + 1'000'000);
    EXPECT_EQ(b.drain(), 0u) << "returned before the line had been quiet long enough";
    b.at(back - 20'000);
    EXPECT_EQ(b.drain(), 0u);
    EXPECT_EQ(b.farBytes(), bytesOf("first part second part"));
    b.at(back + 20'000);
    EXPECT_EQ(b.drain(), 1u);
    b.at(back + static_cast<std::int64_t>(25 * c));
    b.drain();
    EXPECT_EQ(b.got, bytesOf("first part second part"));

    // Gathering starts afresh: the next block comes back alone, once.
    b.got.clear();
    b.send("third");
    b.at(b.line->nowNs() + 2'000'000'000);
    b.drain();
    EXPECT_EQ(b.got, bytesOf("third"));
}

TEST(FarStation, CommandFramesAreAnsweredAndNeverForwarded)
{
    struct Part {
        int pauseMs;  // quiet line before this part
        Bytes bytes;
    };
    struct Case {
        const char* name;
        std::vector<Part> parts;
        Bytes far;    // what reaches the far station
        Bytes reply;  // what the radio itself answers
    };
    const Bytes abc = bytesOf("abc"), def = bytesOf("def");
    auto join = [](std::initializer_list<Bytes> l) {
        Bytes out;
        for (const Bytes& b : l)
            out.insert(out.end(), b.begin(), b.end());
        return out;
    };
    const Bytes badSum{0x55, 0xAA, 0x03, 0x27, 0x00, 0x00, 0x2B};
    const Bytes unknown{0x55, 0xAA, 0x03, 0x42, 0x00, 0x00, 0x45};
    const Bytes writeReg{0x55, 0xAA, 0x04, 0x88, 0x05, 0x3C, 0x00, 0xCD};
    const Bytes ack{0x55, 0xAA, 0x02, 0x20, 0x00, 0x22};
    const Case cases[] = {
        {"query alone", {{0, kQuery}}, {}, kModelReply},
        {"query inside data", {{0, join({abc, kQuery, def})}}, join({abc, def}), kModelReply},
        {"bad checksum is data", {{0, badSum}}, badSum, {}},
        {"well-formed unknown command is taken, not sent", {{0, unknown}}, {}, {}},
        {"register write", {{0, writeReg}}, {}, ack},
        {"data ending in a frame start goes after a pause", {{0, bytesOf("OK U")}}, bytesOf("OK U"), {}},
        {"half a frame, a pause, then a frame", {{0, {0x55, 0xAA, 0x03}}, {20, kQuery}}, {0x55, 0xAA, 0x03}, kModelReply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        b.radio.config().farMode = FarMode::Echo;
        for (const Part& p : c.parts) {
            b.line->advanceMs(p.pauseMs);
            b.send(p.bytes);
        }
        // The reply takes a few milliseconds; echoes need two air hops of more than 30 ms.
        b.line->advanceMs(30);
        b.drain();
        EXPECT_EQ(b.got, c.reply);
        b.got.clear();
        b.line->advanceMs(500);
        b.drain();
        EXPECT_EQ(b.farBytes(), c.far);
        EXPECT_EQ(b.got, c.far) << "the echo is what reached the far station";
        EXPECT_EQ(b.radio.config().registers[5], c.reply == ack ? 0x3C : 0xA5);
    }
}

namespace {

// Appends whatever the port has waiting to `got`.
void drain(SerialPort& port, Bytes& got)
{
    std::uint32_t errors = 0;
    CommStatus status;
    port.poll(errors, status);
    Bytes b(status.cbInQue);
    port.read(b.data(), b.size());
    got.insert(got.end(), b.begin(), b.end());
}

// Echoes `n` bytes of text through the radio with the given corruption and returns what came back.
Bytes echoThrough(double fraction, std::uint64_t seed, std::size_t n, SimulatedRadio* out = nullptr)
{
    RadioConfig config;
    config.baudIdx = 0;  // 19200 on the line and in the air
    config.airRate = 0;
    config.farMode = FarMode::Echo;
    config.corruptFraction = fraction;
    config.seed = seed;
    SimulatedRadio radio(config);
    SimOpener opener;
    auto line = opener.add("COM1", &radio);
    auto port = opener.open("COM1").port;
    port->setSettings({19200, 0x1, 8, 0, 0});
    const std::string text = "the quick brown fox jumps over the lazy dog ";
    Bytes sent, got;
    while (sent.size() < n) {
        const std::size_t k = std::min(text.size(), n - sent.size());
        port->write(reinterpret_cast<const std::uint8_t*>(text.data()), k);
        sent.insert(sent.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(k));
        line->advanceMs(40);
        drain(*port, got);
    }
    line->advanceMs(200);
    drain(*port, got);
    if (out)
        *out = radio;
    EXPECT_EQ(got.size(), sent.size());
    return got;
}

std::size_t differing(const Bytes& a, const std::string& pattern)
{
    std::size_t d = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        d += a[i] != static_cast<std::uint8_t>(pattern[i % pattern.size()]);
    return d;
}

} // namespace

TEST(FarCorruption, FractionIsHonouredAndTheSeedFixesThePattern)
{
    const std::string text = "the quick brown fox jumps over the lazy dog ";
    constexpr std::size_t n = 20'000;

    EXPECT_EQ(differing(echoThrough(0.0, 1, 2'000), text), 0u);

    for (const double fraction : {0.01, 0.1}) {
        SCOPED_TRACE(fraction);
        SimulatedRadio radio;
        const Bytes a = echoThrough(fraction, 42, n, &radio);
        const std::size_t bad = differing(a, text);
        // Binomial: the expected count give or take more than four standard deviations.
        const double expect = fraction * n, slack = 4.5 * std::sqrt(expect * (1 - fraction));
        EXPECT_NEAR(static_cast<double>(bad), expect, slack);
        EXPECT_EQ(radio.farCorruptedCount(), bad) << "every corrupted byte differs";
        EXPECT_EQ(radio.farReturnedCount(), n);

        EXPECT_EQ(echoThrough(fraction, 42, n), a) << "same seed, same bytes";
        EXPECT_NE(echoThrough(fraction, 43, n), a) << "another seed, another pattern";
    }
}

// The demo's damaged line: a share of the bytes reaching the program changed, each with a parity or
// framing error flagged in turn; the flags come with the poll after they arrived.
TEST(LineErrors, ShareOfTheBytesArriveDamagedAndFlagged)
{
    struct Case {
        double share;
        int lowest, highest;  // damaged bytes of 400
    };
    const Case cases[] = {{0.0, 0, 0}, {1.0, 400, 400}, {0.05, 8, 36}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.share);
        Bench b;
        b.radio.config().farMode = FarMode::Echo;
        b.line->setLineErrors(c.share, 7);
        const std::string text(400, 'e');
        int damaged = 0;
        std::uint32_t seen = 0;
        for (std::size_t i = 0; i < text.size(); i += 20) {
            b.send(std::string_view(text).substr(i, 20));
            b.at(b.line->nowNs() + static_cast<std::int64_t>(0.2 * kSecond));
            std::uint32_t errors = 0;
            CommStatus st;
            ASSERT_TRUE(b.port->poll(errors, st));
            seen |= errors;
            Bytes got(st.cbInQue);
            b.port->read(got.data(), got.size());
            damaged += static_cast<int>(std::count_if(got.begin(), got.end(), [](std::uint8_t v) { return v != 'e'; }));
            b.got.insert(b.got.end(), got.begin(), got.end());
        }
        EXPECT_EQ(b.got.size(), text.size());
        EXPECT_GE(damaged, c.lowest);
        EXPECT_LE(damaged, c.highest);
        EXPECT_EQ(seen, damaged > 1 ? (CE_RXPARITY | CE_FRAME) : 0u);
    }
}
