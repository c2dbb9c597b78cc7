// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the fuzz targets share: a check that stops the run where a promised property fails, and a
// way to cut a stream into the chunks a reader might get.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

// Unlike assert, stays on in every build type; the trap makes libFuzzer keep the input.
#define FUZZ_CHECK(cond)                                                                         \
    do {                                                                                         \
        if (!(cond)) {                                                                           \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #cond);     \
            __builtin_trap();                                                                    \
        }                                                                                        \
    } while (false)

namespace rt::fuzz {

// Takes the input's first byte as the number of chunk lengths that follow it (0..7), each 0..255;
// `payload` is the rest. The lengths are used in turn, over and over; a 0 gives an empty chunk.
// Without lengths the payload is one chunk.
struct Chunking {
    std::vector<std::size_t> lengths;
    std::span<const std::uint8_t> payload;

    Chunking(const std::uint8_t* data, std::size_t size)
    {
        std::span<const std::uint8_t> in(data, size);
        if (in.empty())
            return;
        const std::size_t count = std::min<std::size_t>(in[0] % 8, in.size() - 1);
        for (std::size_t i = 0; i < count; ++i)
            lengths.push_back(in[1 + i]);
        payload = in.subspan(1 + count);
    }

    // The payload's chunks in order; together they are the payload. Empty chunks come out as they
    // are, but a run of lengths that are all 0 cannot stall the cut.
    std::vector<std::span<const std::uint8_t>> chunks() const
    {
        std::vector<std::span<const std::uint8_t>> out;
        std::size_t at = 0, k = 0, emptyRun = 0;
        while (at < payload.size()) {
            std::size_t n = lengths.empty() ? payload.size() : lengths[k++ % lengths.size()];
            if (n == 0 && ++emptyRun > lengths.size())
                n = 1;
            if (n != 0)
                emptyRun = 0;
            n = std::min(n, payload.size() - at);
            out.push_back(payload.subspan(at, n));
            at += n;
        }
        return out;
    }
};

} // namespace rt::fuzz
