// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace rt {

// Radio frame: 55 AA, length L (counts itself, the command byte and the payload), command, payload,
// then the 16-bit sum of those L bytes, high byte first. A frame is L + 4 bytes long.
inline constexpr std::uint8_t FrameFirst = 0x55;
inline constexpr std::uint8_t FrameSecond = 0xAA;
inline constexpr std::uint8_t FrameMinLen = 3;   // accepted L of a received frame
inline constexpr std::uint8_t FrameMaxLen = 29;
inline constexpr std::size_t FrameBufferSize = 10;  // enough for every command frame the program sends

inline constexpr int ReadCount = 4;
inline constexpr int WriteCount = 4;

// Read step k: the query sent as it stands.
inline constexpr std::array<std::array<std::uint8_t, 7>, ReadCount> ReadCommands{{
    {0x55, 0xAA, 0x03, 0x27, 0x00, 0x00, 0x2A},  // model and version (also the search probe)
    {0x55, 0xAA, 0x03, 0x23, 0x00, 0x00, 0x26},  // air rate
    {0x55, 0xAA, 0x03, 0x24, 0x00, 0x00, 0x27},  // channel
    {0x55, 0xAA, 0x03, 0x26, 0x00, 0x00, 0x29},  // identity number
}};

// Bytes that must be waiting before the reply of read step k is read.
inline constexpr std::array<std::uint8_t, ReadCount> ReplyLen{8, 7, 7, 9};

// Write step k: the first five bytes; the fields and the checksum are filled in before sending.
inline constexpr std::array<std::array<std::uint8_t, 5>, WriteCount> WriteTemplates{{
    {0x55, 0xAA, 0x04, 0x20, 0x05},  // air rate at offset 5
    {0x55, 0xAA, 0x05, 0x32, 0x00},  // identity number at offsets 4..6
    {0x55, 0xAA, 0x06, 0x07, 0x00},  // channel at offset 4, offsets 5..7 padding
    {0x55, 0xAA, 0x03, 0x28, 0x00},  // serial rate and parity code at offset 4
}};

// The radio's answer to every write step (L = 2, below the range CheckFrame accepts).
inline constexpr std::array<std::uint8_t, 6> WriteAck{0x55, 0xAA, 0x02, 0x20, 0x00, 0x22};

// Writes the checksum of frame[2 .. L+1] into frame[L+2] (high) and frame[L+3] (low).
// Returns false, writing nothing, when the buffer has no room for L + 4 bytes.
bool AppendChecksum(std::span<std::uint8_t> frame);

// True when the first `count` bytes start with a whole frame: the two header bytes, L in 3..29,
// L + 4 <= count and a right checksum. Never reads bytes[count] or beyond.
bool CheckFrame(const std::uint8_t* bytes, std::size_t count, std::uint8_t first, std::uint8_t second);
inline bool CheckFrame(std::span<const std::uint8_t> bytes, std::uint8_t first = FrameFirst,
                       std::uint8_t second = FrameSecond)
{
    return CheckFrame(bytes.data(), bytes.size(), first, second);
}

// True when the received bytes begin with the write acknowledgement; fewer than six bytes never match.
bool CheckWriteAck(std::span<const std::uint8_t> bytes);

} // namespace rt
