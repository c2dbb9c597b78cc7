// SPDX-License-Identifier: GPL-3.0-or-later
#include "radio/frames.h"

#include <algorithm>

namespace rt {

namespace {

std::uint16_t sumOf(const std::uint8_t* bytes, std::size_t n)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += bytes[i];
    return static_cast<std::uint16_t>(sum);
}

} // namespace

bool AppendChecksum(std::span<std::uint8_t> frame)
{
    if (frame.size() < 3)
        return false;
    const std::size_t len = frame[2];
    if (frame.size() < len + 4)
        return false;
    const std::uint16_t sum = sumOf(frame.data() + 2, len);
    frame[len + 2] = static_cast<std::uint8_t>(sum >> 8);
    frame[len + 3] = static_cast<std::uint8_t>(sum & 0xFF);
    return true;
}

bool CheckFrame(const std::uint8_t* bytes, std::size_t count, std::uint8_t first, std::uint8_t second)
{
    if (count < 2 || bytes[0] != first || bytes[1] != second)
        return false;
    if (count < 3)
        return false;
    const std::size_t len = bytes[2];
    if (len < FrameMinLen || len > FrameMaxLen)
        return false;
    if (len + 4 > count)
        return false;
    const std::uint16_t expected = static_cast<std::uint16_t>(bytes[len + 2] << 8 | bytes[len + 3]);
    return sumOf(bytes + 2, len) == expected;
}

bool CheckWriteAck(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= WriteAck.size() && std::equal(WriteAck.begin(), WriteAck.end(), bytes.begin());
}

} // namespace rt
