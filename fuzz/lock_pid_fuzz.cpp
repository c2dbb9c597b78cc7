// SPDX-License-Identifier: GPL-3.0-or-later
// Lock files other programs wrote: whatever they hold, the id read is a possible process id, what
// follows the first line never changes it, and the form this program writes reads back.
#include "fuzz_check.h"
#include "serial/port_users.h"

#include <cstdio>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> in(data, size);
    const std::optional<qint64> pid = rt::lockFilePid(in);
    if (pid)
        FUZZ_CHECK(*pid >= 1 && *pid <= 0x7fffffff);

    // Lines after the first, as Qt's lock and others add them, leave the first line's id alone.
    const auto newline = std::find(in.begin(), in.end(), std::uint8_t{'\n'});
    if (newline != in.end()) {
        const std::size_t head = static_cast<std::size_t>(newline - in.begin()) + 1;
        std::vector<std::uint8_t> firstLine(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(head));
        const std::optional<qint64> alone = rt::lockFilePid(firstLine);
        if (alone)
            FUZZ_CHECK(pid == alone);
    }

    // The ten-column form with any tail reads back as its id.
    if (size >= 4) {
        std::uint32_t raw = 0;
        std::memcpy(&raw, data, sizeof raw);
        const qint64 id = 1 + raw % 0x7fffffff;
        char line[16];
        std::snprintf(line, sizeof line, "%10lld\n", static_cast<long long>(id));
        std::vector<std::uint8_t> written(line, line + std::strlen(line));
        written.insert(written.end(), in.begin() + 4, in.end());
        FUZZ_CHECK(rt::lockFilePid(written) == id);
    }
    return 0;
}
