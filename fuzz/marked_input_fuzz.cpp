// SPDX-License-Identifier: GPL-3.0-or-later
// Input read with PARMRK on: the line discipline's marks taken out of the byte stream.
#include "fuzz_check.h"

#include "serial/posix_port.h"

#include <algorithm>
#include <vector>

using namespace rt;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Scans the chunks as the port reads them: the bytes of a mark not yet complete go in front of the
// next chunk. The last scan's pending bytes stay out of `data`.
MarkScan scanInChunks(const std::vector<std::span<const std::uint8_t>>& chunks)
{
    MarkScan all;
    Bytes carried;
    for (const std::span<const std::uint8_t> chunk : chunks) {
        Bytes in = carried;
        in.insert(in.end(), chunk.begin(), chunk.end());
        const MarkScan s = scanMarkedInput(in);
        FUZZ_CHECK(s.pending <= in.size());
        all.data.insert(all.data.end(), s.data.begin(), s.data.end());
        all.marks += s.marks;
        carried.assign(in.end() - static_cast<std::ptrdiff_t>(s.pending), in.end());
    }
    all.pending = carried.size();
    return all;
}

void checkScan(std::span<const std::uint8_t> in, const std::vector<std::span<const std::uint8_t>>& chunks)
{
    const Bytes copy(in.begin(), in.end());
    const MarkScan s = scanMarkedInput(copy);
    // A mark takes three bytes for one, an escaped 0xFF two for one: never more out than in.
    FUZZ_CHECK(s.pending <= 2);
    FUZZ_CHECK(s.data.size() + 2 * std::size_t{s.marks} + s.pending <= in.size());
    if (s.pending == 1)
        FUZZ_CHECK(in.back() == 0xFF);
    if (s.pending == 2)
        FUZZ_CHECK(in[in.size() - 2] == 0xFF && in.back() == 0x00);
    std::size_t introducers = 0;
    for (std::size_t i = 0; i + 1 < in.size(); ++i)
        introducers += in[i] == 0xFF && in[i + 1] == 0x00;
    FUZZ_CHECK(s.marks <= introducers);
    if (std::find(in.begin(), in.end(), 0xFF) == in.end())
        FUZZ_CHECK(s.data == copy && s.marks == 0 && s.pending == 0);

    const MarkScan c = scanInChunks(chunks);
    FUZZ_CHECK(c.data == s.data && c.marks == s.marks && c.pending == s.pending);
}

// The input as what the line received: pairs of (what happened, byte). Marked as the line discipline
// marks it, it scans back to the same bytes and the same number of errors.
void checkMarkedEvents(std::span<const std::uint8_t> events, const std::vector<std::size_t>& lengths)
{
    Bytes wire, received;
    std::uint32_t errors = 0;
    for (std::size_t i = 0; i + 1 < events.size(); i += 2) {
        const std::uint8_t how = events[i] % 4, c = events[i + 1];
        if (how == 0 || how == 1) {  // received in error (parity, framing, overrun), or a break
            const std::uint8_t got = how == 1 ? 0 : c;
            wire.insert(wire.end(), {0xFF, 0x00, got});
            received.push_back(got);
            ++errors;
        } else {
            if (c == 0xFF)
                wire.push_back(0xFF);
            wire.push_back(c);
            received.push_back(c);
        }
    }
    const MarkScan s = scanMarkedInput(wire);
    FUZZ_CHECK(s.data == received && s.marks == errors && s.pending == 0);

    Bytes header{static_cast<std::uint8_t>(lengths.size())};
    header.insert(header.end(), lengths.begin(), lengths.end());
    header.insert(header.end(), wire.begin(), wire.end());
    const MarkScan c = scanInChunks(fuzz::Chunking(header.data(), header.size()).chunks());
    FUZZ_CHECK(c.data == received && c.marks == errors && c.pending == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::Chunking input(data, size);
    checkScan(input.payload, input.chunks());
    checkMarkedEvents(input.payload, input.lengths);
    return 0;
}
