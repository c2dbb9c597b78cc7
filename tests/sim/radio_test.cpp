// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated radio: its line model, its protocol and its in-process transport.
#include "serial/serial_port.h"
#include "sim/sim_port.h"
#include "sim/simulated_radio.h"
#include "sim/uart_model.h"

#include <gtest/gtest.h>

#include <vector>

using namespace rt;
using namespace rt::sim;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Parity is 0 for none, 1 for odd and 2 for even, as the cases below use it; the other two fields
// are fixed, and because the mismatch test clears checkParity on one of these formats, formats
// built here check parity.
LineFormat fmt(std::uint32_t baud, std::uint8_t parity) { return {baud, parity, 1, true}; }

// Keeps each received byte's value in order and drops its error flags.
Bytes valuesOf(const std::vector<RxByte>& rx)
{
    Bytes out;
    for (const auto& b : rx)
        out.push_back(b.value);
    return out;
}

std::uint32_t errorsOf(const std::vector<RxByte>& rx)
{
    // ORs the flags of every byte together, so 0 means no byte was flagged, and a flag on any byte
    // shows in the result.
    std::uint32_t e = 0;
    for (const auto& b : rx)
        e |= b.errors;
    return e;
}

} // namespace

TEST(UartModel, MatchingFramingDeliversEveryByteIntactAtItsWireTime)
{
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<std::uint8_t>(i);
    for (std::uint32_t baud : {19200u, 9600u, 4800u, 2400u, 1200u, 600u, 300u}) {
        for (std::uint8_t parity : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << baud << " parity " << int(parity));
            // All 256 byte values go back to back from 1000 ns, with sender and receiver at the
            // same format.
            const auto rx = TransferBurst(all, fmt(baud, parity), fmt(baud, parity), 1'000);
            EXPECT_EQ(valuesOf(rx), all);
            EXPECT_EQ(errorsOf(rx), 0u);
            // Start, 8 data bits, parity when used, one stop bit; the byte is in at mid stop bit.
            const double bits = parity ? 11.0 : 10.0;
            // Example at 9600 bit/s without parity: 1000 + (2560 - 0.5) * 104166.67 ns puts the
            // last byte at about 266,615,583 ns.
            const double lastNs = 1'000 + (256 * bits - 0.5) * 1e9 / baud;
            EXPECT_NEAR(static_cast<double>(rx.back().timeNs), lastNs, 2.0);
        }
    }
    // One character as whole nanoseconds, rounded down: 10 bits at 9600 bit/s is 1,041,666.67 ns,
    // and 11 bits with parity is 1,145,833.33 ns.
    EXPECT_EQ(CharTimeNs(fmt(9600, 0)), 1'041'666);
    EXPECT_EQ(CharTimeNs(fmt(9600, 2)), 1'145'833);
}

TEST(UartModel, MismatchGivesWhatARealUartWould)
{
    const Bytes query{0x55, 0xAA, 0x03, 0x27, 0x00, 0x00, 0x2A};

    // Odd against even: the same bits, every parity bit wrong.
    auto rx = TransferBurst(query, fmt(9600, 2), fmt(9600, 1), 0);
    EXPECT_EQ(valuesOf(rx), query);
    for (const auto& b : rx)
        EXPECT_EQ(b.errors, UartParityError);

    // A receiver without parity checking does not flag it.
    LineFormat unchecked = fmt(9600, 1);
    unchecked.checkParity = false;
    EXPECT_EQ(errorsOf(TransferBurst(query, fmt(9600, 2), unchecked, 0)), 0u);

    // Even parity into no parity: data intact, a framing error where the parity bit is 0.
    rx = TransferBurst(Bytes{0x01, 0x03, 0x07, 0x0F}, fmt(9600, 2), fmt(9600, 0), 0);
    EXPECT_EQ(valuesOf(rx), (Bytes{0x01, 0x03, 0x07, 0x0F}));
    EXPECT_EQ(rx[0].errors, 0u);
    // 0x03 has two set bits, so its even parity bit is 0, and a receiver without parity reads that
    // 0 where it expects the stop bit; 0x01 and 0x07 have an odd count of set bits, so their
    // parity bit is 1 and passes as a stop bit.
    EXPECT_EQ(rx[1].errors, UartFramingError);
    EXPECT_EQ(rx[2].errors, 0u);
    EXPECT_EQ(rx[3].errors, UartFramingError);

    // No parity into even parity, back to back: the receiver loses step and flags errors.
    rx = TransferBurst(query, fmt(9600, 0), fmt(9600, 2), 0);
    EXPECT_NE(valuesOf(rx), query);
    // The test requires only that some framing error shows; which values come out depends on where
    // the receiver finds step again.
    EXPECT_NE(errorsOf(rx) & UartFramingError, 0u);

    // Another rate: garbage.
    for (std::uint32_t baud : {19200u, 4800u, 2400u, 1200u}) {
        rx = TransferBurst(query, fmt(9600, 0), fmt(baud, 0), 0);
        // Only inequality is checked; the exact bytes a wrong rate yields are not pinned down
        // here.
        EXPECT_NE(valuesOf(rx), query) << baud;
    }
}

namespace {

// Fixture holding one radio and a clock t in nanoseconds that only moves forward, so successive
// sends share one timeline.
class RadioTest : public ::testing::Test {
protected:
    SimulatedRadio radio;
    std::int64_t t = 0;

    // Feeds a frame a byte per millisecond; returns the reply bytes (all segments joined).
    std::optional<Response> send(const Bytes& frame)
    {
        std::optional<Response> r;
        // Each byte arrives 1 ms after the previous one, longer than a character at 9600 bit/s, so
        // no pause rule fires inside a frame; only the last reply seen during the frame is kept.
        for (std::uint8_t b : frame) {
            t += 1'000'000;
            auto got = radio.receive(b, t);
            if (got)
                r = got;
        }
        return r;
    }
    Bytes replyTo(const Bytes& frame)
    {
        auto r = send(frame);
        Bytes out;
        // An absent reply and a reply with no segments both give an empty vector.
        if (r)
            for (const auto& s : r->segments)
                out.insert(out.end(), s.bytes.begin(), s.bytes.end());
        return out;
    }
};

// The acknowledgement every write in these tests gets back.
const Bytes kAck{0x55, 0xAA, 0x02, 0x20, 0x00, 0x22};

} // namespace

TEST_F(RadioTest, AnswersTheQueriesWithItsSettings)
{
    // These two values come back as byte 4 of the replies to the 0x24 and 0x23 queries; the
    // identity reply carries the radio's default identity, since nothing sets it here.
    radio.config().channel = 3;
    radio.config().airRate = 1;
    EXPECT_EQ(replyTo({0x55, 0xAA, 0x03, 0x27, 0x00, 0x00, 0x2A}), (Bytes{0x55, 0xAA, 0x04, 0x27, 0x03, 0x31, 0x00, 0x5F}));
    EXPECT_EQ(replyTo({0x55, 0xAA, 0x03, 0x23, 0x00, 0x00, 0x26}), (Bytes{0x55, 0xAA, 0x03, 0x23, 0x01, 0x00, 0x27}));
    EXPECT_EQ(replyTo({0x55, 0xAA, 0x03, 0x24, 0x00, 0x00, 0x27}), (Bytes{0x55, 0xAA, 0x03, 0x24, 0x03, 0x00, 0x2A}));
    EXPECT_EQ(replyTo({0x55, 0xAA, 0x03, 0x26, 0x00, 0x00, 0x29}),
              (Bytes{0x55, 0xAA, 0x05, 0x26, 0x12, 0x34, 0x56, 0x00, 0xC7}));
}

TEST_F(RadioTest, AcknowledgesWritesAndTakesTheValues)
{
    // Each write is acknowledged, and its value shows in config() right after.
    EXPECT_EQ(replyTo({0x55, 0xAA, 0x04, 0x20, 0x05, 0x02, 0x00, 0x2B}), kAck);
    EXPECT_EQ(radio.config().airRate, 2);
    EXPECT_EQ(replyTo({0x55, 0xAA, 0x05, 0x32, 0x98, 0x76, 0x54, 0x01, 0x99}), kAck);
    EXPECT_EQ(radio.config().id, (std::array<std::uint8_t, 3>{0x98, 0x76, 0x54}));
    EXPECT_EQ(replyTo({0x55, 0xAA, 0x06, 0x07, 0x08, 0x00, 0x00, 0x00, 0x00, 0x15}), kAck);
    EXPECT_EQ(radio.config().channel, 8);

    // A new serial rate is taken only once the acknowledgement has gone out, at the old one.
    auto r = send({0x55, 0xAA, 0x03, 0x28, 0x33, 0x00, 0x5E});
    // The acknowledgement in the first segment still goes out at the old rate; newLine only tells
    // the caller what to switch to.
    ASSERT_TRUE(r && r->newLine);
    EXPECT_EQ(r->segments.at(0).bytes, kAck);
    EXPECT_EQ(radio.line().baud, 9600u);
    // Switching is the caller's step, taken once the acknowledgement has been sent; until then
    // line() keeps 9600 bit/s.
    radio.adoptLine(*r->newLine);
    EXPECT_EQ(radio.line().baud, 2400u);
    EXPECT_EQ(radio.line().parity, 2);
}

TEST_F(RadioTest, ServiceFrames)
{
    // Register 5 reads 0xA5 before it is written and 0x3C after the write that follows.
    EXPECT_EQ(replyTo({0x55, 0xAA, 0x03, 0x99, 0x05, 0x00, 0xA1}), (Bytes{0x55, 0xAA, 0x03, 0x99, 0xA5, 0x01, 0x41}));
    EXPECT_EQ(replyTo({0x55, 0xAA, 0x04, 0x88, 0x05, 0x3C, 0x00, 0xCD}), kAck);
    EXPECT_EQ(radio.config().registers[5], 0x3C);
    EXPECT_EQ(replyTo({0x55, 0xAA, 0x03, 0x99, 0x05, 0x00, 0xA1}), (Bytes{0x55, 0xAA, 0x03, 0x99, 0x3C, 0x00, 0xD8}));
    // Register 0x20, decimal 32, is the last one answered; 0x21 gets no reply.
    EXPECT_EQ(replyTo({0x55, 0xAA, 0x03, 0x99, 0x20, 0x00, 0xBC}), (Bytes{0x55, 0xAA, 0x03, 0x99, 0xC0, 0x01, 0x5C}));
    EXPECT_TRUE(replyTo({0x55, 0xAA, 0x03, 0x99, 0x21, 0x00, 0xBD}).empty());  // only registers 0..32

    EXPECT_EQ(replyTo({0x55, 0xAA, 0x04, 0x20, 0x08, 0x00, 0x00, 0x2C}), kAck);
    // Each test-mode write is acknowledged and changes txTest(); the last one turns the test off.
    EXPECT_EQ(radio.txTest(), TxTest::Carrier);
    EXPECT_EQ(replyTo({0x55, 0xAA, 0x04, 0x20, 0x08, 0x03, 0x00, 0x2F}), kAck);
    EXPECT_EQ(radio.txTest(), TxTest::Frequency);
    EXPECT_EQ(replyTo({0x55, 0xAA, 0x04, 0x20, 0x09, 0x00, 0x00, 0x2D}), kAck);
    EXPECT_EQ(radio.txTest(), TxTest::Off);
}

TEST_F(RadioTest, FindsFramesInNoiseAndDropsHalfFramesAfterAPause)
{
    // Leading noise, including a lone 0x55 and a 0x55 followed by another byte, is skipped until
    // 0x55 0xAA starts a frame.
    EXPECT_EQ(replyTo({0x13, 0x55, 0x00, 0xAA, 0x55, 0xAA, 0x03, 0x24, 0x00, 0x00, 0x27}).size(), 7u);
    // A bad checksum answers nothing.
    EXPECT_TRUE(replyTo({0x55, 0xAA, 0x03, 0x24, 0x00, 0x00, 0x28}).empty());
    // Half a frame, a pause of more than three characters, then a whole frame.
    send({0x55, 0xAA, 0x05});
    // 10 ms on top of the 1 ms spacing; three characters at 9600 bit/s take about 3.1 ms, so the
    // three bytes already taken are dropped and the next frame is read from its start.
    t += 10'000'000;
    EXPECT_EQ(replyTo({0x55, 0xAA, 0x03, 0x24, 0x00, 0x00, 0x27}).size(), 7u);
}

TEST_F(RadioTest, NamedFaultsShapeTheReply)
{
    const Bytes query{0x55, 0xAA, 0x03, 0x27, 0x00, 0x00, 0x2A};
    const Bytes good{0x55, 0xAA, 0x04, 0x27, 0x03, 0x31, 0x00, 0x5F};

    // Given no count, a fault is used up on one reply.
    radio.injectFault(Fault::NoAnswer);
    EXPECT_FALSE(send(query).has_value());
    EXPECT_EQ(replyTo(query), good);  // once only

    radio.injectFault(Fault::BadChecksum);
    // Only the checksum byte differs from the good reply, raised by one.
    EXPECT_EQ(replyTo(query), (Bytes{0x55, 0xAA, 0x04, 0x27, 0x03, 0x31, 0x00, 0x60}));

    radio.injectFault(Fault::StrayByte, 1, 0xFE);
    // The given value, 0xFE, goes out before the otherwise unchanged reply.
    EXPECT_EQ(replyTo(query), (Bytes{0xFE, 0x55, 0xAA, 0x04, 0x27, 0x03, 0x31, 0x00, 0x5F}));

    radio.injectFault(Fault::WrongModel, 1, 17);
    EXPECT_EQ(replyTo({0x55, 0xAA, 0x03, 0x24, 0x00, 0x00, 0x27}).size(), 7u);  // kept for the model reply
    // 17 is 0x11 and replaces byte 4; the checksum rises by the same 0x0E, from 0x5F to 0x6D, so
    // the frame still checks.
    EXPECT_EQ(replyTo(query), (Bytes{0x55, 0xAA, 0x04, 0x27, 0x11, 0x31, 0x00, 0x6D}));

    // The value 40 gives a 40 ms gap before the second segment; the split falls after the first
    // four bytes.
    radio.injectFault(Fault::SplitReply, 1, 40);
    auto r = send(query);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->segments.size(), 2u);
    EXPECT_EQ(r->segments[0].bytes, Bytes(good.begin(), good.begin() + 4));
    EXPECT_EQ(r->segments[1].bytes, Bytes(good.begin() + 4, good.end()));
    EXPECT_EQ(r->segments[1].gapNs, 40'000'000);

    radio.injectFault(Fault::NoiseBurst, 1, 120);
    r = send(query);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->segments.size(), 1u);
    // The burst is delivered at once, is 120 bytes long and begins with the good reply.
    EXPECT_TRUE(r->segments[0].atOnce);
    EXPECT_EQ(r->segments[0].bytes.size(), 120u);
    EXPECT_EQ(Bytes(r->segments[0].bytes.begin(), r->segments[0].bytes.begin() + 8), good);

    radio.injectFault(Fault::LineErrors, 1, 0x0C);
    r = send(query);
    ASSERT_TRUE(r);
    // The given value turns up as the segment's error flags.
    EXPECT_EQ(r->segments[0].errors, 0x0Cu);

    radio.injectFault(Fault::Unplug);
    r = send(query);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->unplug);

    // A count of -1 keeps the fault for every frame until clearFaults.
    radio.injectFault(Fault::NoAnswer, -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(send(query).has_value());
    radio.clearFaults();
    EXPECT_EQ(replyTo(query), good);
}

TEST_F(RadioTest, FaultAimedAtOneFrameHitsThatFrameOnly)
{
    const Bytes query{0x55, 0xAA, 0x03, 0x27, 0x00, 0x00, 0x2A};
    const Bytes good{0x55, 0xAA, 0x04, 0x27, 0x03, 0x31, 0x00, 0x5F};
    // The last argument names frame 3; frames are counted from the radio's start, not from the
    // injection, since a fault aimed at frame 2 after four frames never fires.
    radio.injectFault(Fault::BadChecksum, 1, -1, 3);
    EXPECT_EQ(replyTo(query), good);  // frame 1
    EXPECT_EQ(replyTo(query), good);  // frame 2
    EXPECT_NE(replyTo(query), good);  // frame 3
    EXPECT_EQ(replyTo(query), good);  // frame 4: the fault was spent on frame 3
    radio.injectFault(Fault::NoAnswer, 1, -1, 2);  // frame 2 has gone by: never
    EXPECT_EQ(replyTo(query), good);
}

TEST_F(RadioTest, IgnoredWriteIsAcknowledgedAndChangesNothing)
{
    radio.config().channel = 3;
    radio.injectFault(Fault::IgnoreWrite);
    EXPECT_EQ(replyTo({0x55, 0xAA, 0x03, 0x24, 0x00, 0x00, 0x27}).size(), 7u);  // a query does not spend it
    // The first channel write is acknowledged but not applied; the second, with the fault used up,
    // is applied.
    EXPECT_EQ(replyTo({0x55, 0xAA, 0x06, 0x07, 0x05, 0x00, 0x00, 0x00, 0x00, 0x12}), kAck);
    EXPECT_EQ(radio.config().channel, 3);
    EXPECT_EQ(replyTo({0x55, 0xAA, 0x06, 0x07, 0x05, 0x00, 0x00, 0x00, 0x00, 0x12}), kAck);
    EXPECT_EQ(radio.config().channel, 5);
}

TEST_F(RadioTest, AnyChannelAirRateAndIdentityByteIsHeldAndReported)
{
    // Values well beyond the ones used elsewhere are stored and reported back unchanged.
    radio.config().channel = 255;
    radio.config().airRate = 200;
    radio.config().id = {0x1A, 0xFF, 0x00};
    EXPECT_EQ(replyTo({0x55, 0xAA, 0x03, 0x24, 0x00, 0x00, 0x27})[4], 255);
    EXPECT_EQ(replyTo({0x55, 0xAA, 0x03, 0x23, 0x00, 0x00, 0x26})[4], 200);
    const Bytes id = replyTo({0x55, 0xAA, 0x03, 0x26, 0x00, 0x00, 0x29});
    EXPECT_EQ(Bytes(id.begin() + 4, id.begin() + 7), (Bytes{0x1A, 0xFF, 0x00}));
}

namespace {

// Fixture that registers the radio as COM1 with a SimOpener and opens it like a real serial port;
// time on the line moves only through advanceNs or advanceMs, so each check sees a fixed moment.
class LineTest : public ::testing::Test {
protected:
    SimulatedRadio radio;
    SimOpener opener;
    // Declared before port so that it is set up first: open needs COM1 to be added already.
    std::shared_ptr<SimLine> line = opener.add("COM1", &radio);
    std::unique_ptr<SerialPort> port = opener.open("COM1").port;

    void setHost(std::uint32_t baud, std::uint8_t parity)
    {
        // Parity 0 puts 0x1 in the second field and any other parity 0x3; data bits are 8.
        ASSERT_TRUE(port->setSettings({baud, parity ? 0x3u : 0x1u, 8, parity, 0}));
    }
    std::uint32_t waiting(std::uint32_t* errors = nullptr)
    {
        std::uint32_t e = 0;
        CommStatus st;
        // Fills in the error flags and the status at the line's current time; cbInQue counts the
        // bytes ready to read.
        EXPECT_TRUE(port->poll(e, st));
        if (errors)
            *errors = e;
        return st.cbInQue;
    }
    Bytes readAll()
    {
        // Reads exactly what is queued at this moment, leaving bytes still on the wire for later.
        Bytes b(waiting());
        port->read(b.data(), b.size());
        return b;
    }
};

const Bytes kQuery{0x55, 0xAA, 0x03, 0x27, 0x00, 0x00, 0x2A};

} // namespace

TEST_F(LineTest, ReplyTakesWireTimeAndTurnaround)
{
    radio.config().turnaroundNs = 20'000'000;
    port->write(kQuery.data(), kQuery.size());
    // 7 bytes out (7.29 ms), 20 ms turnaround, 8 bytes back (8.33 ms): the last is in at 35.6 ms.
    line->advanceNs(35'500'000);
    // At 35.5 ms the eighth byte, due at about 35.6 ms, is still on its way.
    EXPECT_EQ(waiting(), 7u);
    line->advanceNs(200'000);
    EXPECT_EQ(readAll(), (Bytes{0x55, 0xAA, 0x04, 0x27, 0x03, 0x31, 0x00, 0x5F}));

    // At 300 bit/s with even parity everything takes 32 times as long, plus the parity bits.
    radio.config().baudIdx = 6;
    radio.config().parityIdx = 2;
    setHost(300, 2);
    port->write(kQuery.data(), kQuery.size());
    // 7 * 11 / 300 s is 256.67 ms out and 8 * 11 / 300 s is 293.33 ms back; with the 20 ms
    // turnaround the last byte lands at 570 ms, so 5 ms earlier seven bytes are in.
    line->advanceNs(7 * 11 * 1'000'000'000LL / 300 + 20'000'000 + 8 * 11 * 1'000'000'000LL / 300 - 5'000'000);
    EXPECT_EQ(waiting(), 7u);
    line->advanceNs(5'000'000);
    EXPECT_EQ(waiting(), 8u);
}

TEST_F(LineTest, AnswersOnlyAtItsOwnLineSettings)
{
    radio.config().parityIdx = 2;  // 9600 E
    struct Case {
        std::uint32_t baud;
        std::uint8_t parity;
        bool intact;
        std::uint32_t errors;
    };
    // An odd-parity host against the even radio: the radio still answers, and the host flags
    // parity errors on the reply.
    for (const Case c : {Case{9600, 2, true, 0}, Case{9600, 1, true, UartParityError}}) {
        SCOPED_TRACE(testing::Message() << c.baud << "/" << int(c.parity));
        setHost(c.baud, c.parity);
        port->write(kQuery.data(), kQuery.size());
        line->advanceMs(40);
        std::uint32_t errors = 0;
        EXPECT_EQ(waiting(&errors), 8u);
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(readAll(), (Bytes{0x55, 0xAA, 0x04, 0x27, 0x03, 0x31, 0x00, 0x5F}));
    }
    // No parity or another rate: the radio's UART makes nothing of the query.
    for (const auto& [baud, parity] : {std::pair{9600u, 0}, std::pair{4800u, 2}, std::pair{19200u, 2}}) {
        setHost(baud, static_cast<std::uint8_t>(parity));
        // Counting the frames the radio has taken shows the query was not recognised at all, not
        // merely left unanswered.
        const std::size_t frames = radio.frames().size();
        port->write(kQuery.data(), kQuery.size());
        line->advanceMs(100);
        EXPECT_EQ(radio.frames().size(), frames) << baud;
        EXPECT_EQ(waiting(), 0u) << baud;
    }
}

TEST_F(LineTest, NewSerialRateAfterTheAcknowledgement)
{
    const Bytes write2400E{0x55, 0xAA, 0x03, 0x28, 0x33, 0x00, 0x5E};
    port->write(write2400E.data(), write2400E.size());
    // 30 ms covers the write, the acknowledgement at 9600 bit/s and the switch.
    line->advanceMs(30);
    EXPECT_EQ(readAll(), kAck);
    EXPECT_EQ(radio.line().baud, 2400u);
    port->write(kQuery.data(), kQuery.size());
    line->advanceMs(100);
    // The host is still at 9600 bit/s without parity, so the radio, now at 2400, makes nothing of
    // the query.
    EXPECT_EQ(waiting(), 0u);
    setHost(2400, 2);
    port->write(kQuery.data(), kQuery.size());
    line->advanceMs(100);
    EXPECT_EQ(waiting(), 8u);
}

TEST_F(LineTest, NoiseBurstLandsAtOnceAndPurgeClearsWhatHasArrived)
{
    radio.injectFault(Fault::NoiseBurst, 1, 120);
    port->write(kQuery.data(), kQuery.size());
    line->advanceMs(130);
    EXPECT_EQ(waiting(), 0u);  // 120 characters take 125 ms on the wire, then all at once
    line->advanceMs(10);
    // Once its 125 ms are over, the whole burst arrives in one step.
    EXPECT_EQ(waiting(), 120u);
    port->purge(PURGE_RXCLEAR);
    EXPECT_EQ(waiting(), 0u);
}

TEST_F(LineTest, TransmitPurgeFreesTheTransmitterOnceTheCharacterOnTheWireIsOut)
{
    // A backlog of 960 characters (one second at 9600 bit/s) is purged 100 ms in: the next frame
    // goes out as soon as the character then on the wire has, not after the backlog.
    const Bytes backlog(960, 0x41);
    // 100 ms in, about 96 characters have gone out and the rest is still queued.
    port->write(backlog.data(), backlog.size());
    line->advanceMs(100);
    port->purge(PURGE_TXCLEAR);
    CommStatus st;
    std::uint32_t e = 0;
    ASSERT_TRUE(port->poll(e, st));
    // At most the character being sent is still counted.
    EXPECT_LE(st.cbOutQue, 1u);
    const std::size_t frames = radio.frames().size();
    port->write(kQuery.data(), kQuery.size());
    line->advanceMs(20);
    EXPECT_EQ(radio.frames().size(), frames + 1);
    // The query's host write is stamped at 100 ms, the moment of the purge, not a second later
    // behind the backlog.
    EXPECT_EQ(line->hostWrites().back().timeNs, 100'000'000);
}

TEST_F(LineTest, ReceivePurgeDropsWhatAnAdapterHoldsBack)
{
    radio.injectFault(Fault::NoiseBurst, 1, 120);
    port->write(kQuery.data(), kQuery.size());
    line->advanceMs(100);  // 84 characters heard, none handed over yet
    port->purge(PURGE_RXCLEAR);
    line->advanceMs(100);
    // 120 - 84 = 36: the characters heard before the purge are gone even though none had been
    // handed over.
    EXPECT_EQ(waiting(), 120u - 84u);  // only what was heard after the purge
}

TEST_F(LineTest, ReplyQueuedBehindASerialRateAcknowledgementGoesOutAtTheNewLine)
{
    const Bytes write2400E{0x55, 0xAA, 0x03, 0x28, 0x33, 0x00, 0x5E};
    radio.config().turnaroundNs = 20'000'000;
    port->write(write2400E.data(), write2400E.size());
    // Both frames are written together, so the radio hears the model query before it has sent the
    // acknowledgement to the rate write.
    port->write(kQuery.data(), kQuery.size());  // heard before the acknowledgement has gone out
    line->advanceMs(200);
    std::uint32_t errors = 0;
    // At least the six acknowledgement bytes; what the 2400 bit/s reply turns into at 9600 bit/s
    // is left open.
    EXPECT_GE(waiting(&errors), 6u);
    EXPECT_EQ(radio.line().baud, 2400u);
    // The model reply went out at 2400 bit/s: at 9600 bit/s it is no clean frame.
    const Bytes got = readAll();
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 6), kAck);
    EXPECT_NE(Bytes(got.begin() + 6, got.end()), (Bytes{0x55, 0xAA, 0x04, 0x27, 0x03, 0x31, 0x00, 0x5F}));
}

TEST_F(LineTest, UnpluggedPortFailsEveryCall)
{
    line->unplug();
    std::uint32_t e = 0;
    CommStatus st;
    EXPECT_FALSE(port->poll(e, st));
    EXPECT_TRUE(port->gone());
    // The write takes no bytes.
    EXPECT_EQ(port->write(kQuery.data(), kQuery.size()), 0u);
    LineSettings s;
    EXPECT_FALSE(port->getSettings(s));
    port.reset();
    // Once its port is closed, the opener also refuses a device that has been unplugged.
    EXPECT_EQ(opener.open("COM1").port, nullptr);
}

TEST_F(LineTest, OneOpenAtATime)
{
    // COM1 is already open in the fixture, and COM2 was never added.
    EXPECT_EQ(opener.open("COM1").port, nullptr);
    EXPECT_EQ(opener.open("COM2").port, nullptr);
    port.reset();
    EXPECT_NE(opener.open("COM1").port, nullptr);
}

TEST_F(LineTest, WriteSomeTakesWhatTheOutputBufferHoldsAndMoreAsTheWireDrainsIt)
{
    // An output buffer of only 100 bytes for this test.
    line->outBufferBytes = 100;
    const Bytes block(1000, 0x41);
    EXPECT_EQ(port->writeSome(block.data(), block.size()), 100u);
    EXPECT_EQ(port->writeSome(block.data(), block.size()), 0u);  // full: takes nothing, never waits
    // 9600 bit/s without parity: 960 characters a second, so 10 ms frees 9 whole places and a part.
    line->advanceMs(10);
    // 9.6 characters' time frees 9 places; the character still being sent keeps its place.
    EXPECT_EQ(port->writeSome(block.data(), block.size()), 9u);
    line->advanceMs(1000);
    // 1000 ms empties the buffer, so all five bytes are taken.
    EXPECT_EQ(port->writeSome(block.data(), 5), 5u);
    std::size_t written = 0;
    for (const auto& w : line->hostWrites())
        written += w.bytes.size();
    // 100 + 9 + 5 = 114: only what writeSome reported as taken reached the line.
    EXPECT_EQ(written, 114u);
    // A gone device takes nothing.
    line->unplug();
    EXPECT_EQ(port->writeSome(block.data(), block.size()), 0u);
    EXPECT_TRUE(port->gone());
}
