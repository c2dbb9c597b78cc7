// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/uart_model.h"

#include <algorithm>
#include <bit>

namespace rt::sim {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

// Time of the k-th half bit after `origin`: origin + k / (2 * baud) seconds.
std::int64_t halfBits(std::int64_t origin, std::int64_t k, std::uint32_t baud)
{
    return origin + k * kNsPerSecond / (2 * static_cast<std::int64_t>(baud));
}

struct Edge {
    std::int64_t timeNs;
    int level;  // level from this time on
};

// The line as a list of level changes; idle (1) before the first and after the last.
std::vector<Edge> serialise(std::span<const std::uint8_t> bytes, const LineFormat& tx, std::int64_t startNs)
{
    std::vector<Edge> edges;
    int level = 1;
    std::int64_t bit = 0;  // bit index from startNs
    auto put = [&](int l) {
        if (l != level) {
            edges.push_back({halfBits(startNs, 2 * bit, tx.baud), l});
            level = l;
        }
        ++bit;
    };
    for (const std::uint8_t b : bytes) {
        put(0);
        for (int i = 0; i < 8; ++i)
            put((b >> i) & 1);
        if (tx.parity != 0) {
            const int ones = std::popcount(static_cast<unsigned>(b));
            // Odd parity makes the count of ones odd, even parity makes it even.
            put(tx.parity == 1 ? (ones % 2 == 0 ? 1 : 0) : (ones % 2));
        }
        for (int s = 0; s < tx.stopBits; ++s)
            put(1);
    }
    return edges;
}

int levelAt(const std::vector<Edge>& edges, std::int64_t t)
{
    auto it = std::upper_bound(edges.begin(), edges.end(), t,
                               [](std::int64_t v, const Edge& e) { return v < e.timeNs; });
    return it == edges.begin() ? 1 : std::prev(it)->level;
}

} // namespace

std::int64_t CharTimeNs(const LineFormat& format)
{
    return static_cast<std::int64_t>(format.bitsPerChar()) * kNsPerSecond / format.baud;
}

std::vector<RxByte> TransferBurst(std::span<const std::uint8_t> bytes, const LineFormat& tx, const LineFormat& rx,
                                  std::int64_t startNs)
{
    std::vector<RxByte> out;
    if (bytes.empty() || tx.baud == 0 || rx.baud == 0)
        return out;
    const std::vector<Edge> edges = serialise(bytes, tx, startNs);
    std::int64_t searchFrom = startNs - 1;
    auto edge = edges.begin();
    while (true) {
        // The next falling edge after the receiver went back to hunting for a start bit.
        edge = std::find_if(edge, edges.end(), [&](const Edge& e) { return e.level == 0 && e.timeNs > searchFrom; });
        if (edge == edges.end())
            break;
        const std::int64_t t0 = edge->timeNs;
        if (levelAt(edges, halfBits(t0, 1, rx.baud)) != 0) {
            searchFrom = halfBits(t0, 1, rx.baud);  // a glitch, not a start bit
            continue;
        }
        RxByte r;
        for (int i = 0; i < 8; ++i) {
            if (levelAt(edges, halfBits(t0, 2 * (i + 1) + 1, rx.baud)))
                r.value = static_cast<std::uint8_t>(r.value | (1u << i));
        }
        int nextBit = 9;
        if (rx.parity != 0) {
            const int p = levelAt(edges, halfBits(t0, 2 * 9 + 1, rx.baud));
            const int ones = std::popcount(static_cast<unsigned>(r.value)) + p;
            const bool ok = rx.parity == 1 ? (ones % 2 == 1) : (ones % 2 == 0);
            if (!ok && rx.checkParity)
                r.errors |= UartParityError;
            nextBit = 10;
        }
        const std::int64_t stopSample = halfBits(t0, 2 * nextBit + 1, rx.baud);
        if (levelAt(edges, stopSample) == 0)
            r.errors |= UartFramingError;
        r.timeNs = stopSample;
        out.push_back(r);
        searchFrom = stopSample;
    }
    return out;
}

} // namespace rt::sim
