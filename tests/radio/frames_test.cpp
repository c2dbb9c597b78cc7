// SPDX-License-Identifier: GPL-3.0-or-later
#include "radio/frames.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace rt;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A buffer of exactly the given bytes on the heap, so a read past its end is caught by the sanitizer.
std::unique_ptr<std::uint8_t[]> exact(const Bytes& b)
{
    auto p = std::make_unique<std::uint8_t[]>(b.size());
    std::copy(b.begin(), b.end(), p.get());
    return p;
}

bool check(const Bytes& b) { return CheckFrame(exact(b).get(), b.size(), 0x55, 0xAA); }

struct Example {
    const char* what;
    Bytes frame;
};

// Every complete frame given for the programming protocol and the service console.
const Example kExamples[] = {
    {"model query", {0x55, 0xAA, 0x03, 0x27, 0x00, 0x00, 0x2A}},
    {"air-rate query", {0x55, 0xAA, 0x03, 0x23, 0x00, 0x00, 0x26}},
    {"channel query", {0x55, 0xAA, 0x03, 0x24, 0x00, 0x00, 0x27}},
    {"identity query", {0x55, 0xAA, 0x03, 0x26, 0x00, 0x00, 0x29}},
    {"write air rate 2", {0x55, 0xAA, 0x04, 0x20, 0x05, 0x02, 0x00, 0x2B}},
    {"write identity 123456", {0x55, 0xAA, 0x05, 0x32, 0x12, 0x34, 0x56, 0x00, 0xD3}},
    {"write 9600 even", {0x55, 0xAA, 0x03, 0x28, 0x31, 0x00, 0x5C}},
    {"read register 05", {0x55, 0xAA, 0x03, 0x99, 0x05, 0x00, 0xA1}},
    {"write register 05 = 3C", {0x55, 0xAA, 0x04, 0x88, 0x05, 0x3C, 0x00, 0xCD}},
    {"read register 00", {0x55, 0xAA, 0x03, 0x99, 0x00, 0x00, 0x9C}},
    {"read register 20", {0x55, 0xAA, 0x03, 0x99, 0x20, 0x00, 0xBC}},
    {"start test", {0x55, 0xAA, 0x04, 0x20, 0x08, 0x00, 0x00, 0x2C}},
    {"end test", {0x55, 0xAA, 0x04, 0x20, 0x09, 0x00, 0x00, 0x2D}},
    {"transmit frequency", {0x55, 0xAA, 0x04, 0x20, 0x08, 0x03, 0x00, 0x2F}},
};

} // namespace

TEST(Frames, EveryExampleIsBuiltByAppendChecksumAndPassesTheChecks)
{
    for (const Example& ex : kExamples) {
        SCOPED_TRACE(ex.what);
        Bytes built(ex.frame.begin(), ex.frame.end() - 2);
        built.resize(ex.frame.size(), 0xEE);
        ASSERT_TRUE(AppendChecksum(built));
        EXPECT_EQ(built, ex.frame);
        EXPECT_TRUE(check(ex.frame));
        EXPECT_FALSE(CheckWriteAck(ex.frame));
    }
}

TEST(Frames, CommandTablesHoldTheProtocolFrames)
{
    const Bytes reads[] = {
        {0x55, 0xAA, 0x03, 0x27, 0x00, 0x00, 0x2A},
        {0x55, 0xAA, 0x03, 0x23, 0x00, 0x00, 0x26},
        {0x55, 0xAA, 0x03, 0x24, 0x00, 0x00, 0x27},
        {0x55, 0xAA, 0x03, 0x26, 0x00, 0x00, 0x29},
    };
    const Bytes templates[] = {
        {0x55, 0xAA, 0x04, 0x20, 0x05},
        {0x55, 0xAA, 0x05, 0x32, 0x00},
        {0x55, 0xAA, 0x06, 0x07, 0x00},
        {0x55, 0xAA, 0x03, 0x28, 0x00},
    };
    const int replyLen[] = {8, 7, 7, 9};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(Bytes(ReadCommands[k].begin(), ReadCommands[k].end()), reads[k]) << "read step " << k;
        EXPECT_EQ(Bytes(WriteTemplates[k].begin(), WriteTemplates[k].end()), templates[k]) << "write step " << k;
        EXPECT_EQ(ReplyLen[k], replyLen[k]) << "read step " << k;
    }
    EXPECT_EQ(ReadCount, 4);
    EXPECT_EQ(WriteCount, 4);
}

TEST(Frames, AppendChecksumRefusesABufferTooShortForTheFrame)
{
    Bytes b{0x55, 0xAA, 0x03, 0x27, 0x00, 0x00};  // needs 7
    EXPECT_FALSE(AppendChecksum(b));
    EXPECT_EQ(b, (Bytes{0x55, 0xAA, 0x03, 0x27, 0x00, 0x00}));
}

namespace {

// A frame of length byte L (3..30) with payload bytes of value `fill` and a right checksum.
Bytes frameWithLength(std::uint8_t len, std::uint8_t fill = 0xFF)
{
    Bytes b(len + 4u, fill);
    b[0] = 0x55;
    b[1] = 0xAA;
    b[2] = len;
    b[3] = 0x27;
    AppendChecksum(b);
    return b;
}

} // namespace

TEST(CheckFrame, LengthBoundaries)
{
    EXPECT_TRUE(check(frameWithLength(3)));
    EXPECT_TRUE(check(frameWithLength(29)));  // sum 29 bytes of up to 0xFF still fits
    EXPECT_FALSE(check(frameWithLength(30)));
    EXPECT_FALSE(check({0x55, 0xAA, 0x02, 0x20, 0x00, 0x22}));  // the write acknowledgement
    EXPECT_FALSE(check({0x55, 0xAA, 0x00, 0x00, 0x00}));
}

TEST(CheckFrame, NeedsTheWholeFrameWithinCount)
{
    for (std::uint8_t len : {3, 4, 5, 29}) {
        SCOPED_TRACE(len);
        const Bytes f = frameWithLength(len, 0x11);
        // Short by one: the bytes past count (which would make it right) are never looked at.
        EXPECT_FALSE(CheckFrame(f.data(), f.size() - 1, 0x55, 0xAA));
        EXPECT_FALSE(check(Bytes(f.begin(), f.end() - 1)));
        // Anything after the frame is ignored.
        Bytes longer = f;
        longer.push_back(0x99);
        EXPECT_TRUE(check(longer));
    }
    // Eight bytes whose L is 5: the frame would need nine.
    EXPECT_FALSE(check({0x55, 0xAA, 0x05, 0x26, 0x12, 0x34, 0x56, 0x00}));
    // Fewer bytes than a header.
    for (std::size_t n : {0u, 1u, 2u, 3u})
        EXPECT_FALSE(check(Bytes(kExamples[0].frame.begin(), kExamples[0].frame.begin() + static_cast<long>(n)))) << n;
}

TEST(CheckFrame, HeaderMustOpenTheBytes)
{
    const Bytes good = kExamples[0].frame;
    Bytes stray{0x00};
    stray.insert(stray.end(), good.begin(), good.end());
    EXPECT_FALSE(check(stray));

    Bytes swapped = good;
    std::swap(swapped[0], swapped[1]);
    EXPECT_FALSE(check(swapped));

    // The header bytes are the caller's: the same frame against other expected bytes fails.
    EXPECT_FALSE(CheckFrame(good.data(), good.size(), 0xAA, 0x55));
    EXPECT_TRUE(CheckFrame(swapped.data(), swapped.size(), 0xAA, 0x55));
}

TEST(CheckFrame, ChecksumCoversLengthCommandAndPayload)
{
    for (std::size_t i = 2; i < kExamples[5].frame.size(); ++i) {
        Bytes b = kExamples[5].frame;
        b[i] ^= 0x01;
        EXPECT_FALSE(check(b)) << "byte " << i;
    }
    // The header is not summed: a checksum that included it would not match the examples.
    EXPECT_TRUE(check(kExamples[5].frame));
}

TEST(CheckWriteAck, MatchesTheSixAcknowledgementBytes)
{
    const Bytes ack{0x55, 0xAA, 0x02, 0x20, 0x00, 0x22};
    EXPECT_TRUE(CheckWriteAck(ack));
    EXPECT_FALSE(check(ack));

    Bytes more = ack;
    more.insert(more.end(), {0x55, 0xAA, 0x13});
    EXPECT_TRUE(CheckWriteAck(more));

    EXPECT_FALSE(CheckWriteAck(Bytes{0x55, 0xAA, 0x02, 0x20, 0x00, 0x23}));
    EXPECT_FALSE(CheckWriteAck(Bytes{0x00, 0x55, 0xAA, 0x02, 0x20, 0x00, 0x22}));
    EXPECT_FALSE(CheckWriteAck(Bytes{0x55, 0xAA, 0x02, 0x20, 0x00}));
    EXPECT_FALSE(CheckWriteAck(Bytes{}));
}
