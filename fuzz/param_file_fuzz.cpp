// SPDX-License-Identifier: GPL-3.0-or-later
// Parameter files as people edit them: whatever the bytes, the file is refused with a message or
// yields values within their ranges, in either language alike, and what it yields is written in a
// form that reads back the same.
#include "core/language.h"
#include "fuzz_check.h"
#include "radio/param_file.h"

#include <QByteArrayView>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView json(data, static_cast<qsizetype>(size));
    const rt::ParameterFileResult en = rt::ReadParameterFile(json, rt::Language{1});
    const rt::ParameterFileResult zh = rt::ReadParameterFile(json, rt::Language{0});
    FUZZ_CHECK(en.parameters == zh.parameters);
    if (!en.parameters) {
        FUZZ_CHECK(!en.error.isEmpty() && !zh.error.isEmpty());
        return 0;
    }
    FUZZ_CHECK(en.error.isEmpty() && zh.error.isEmpty());

    const rt::RadioParameters& p = *en.parameters;
    if (p.serialRate)
        FUZZ_CHECK(*p.serialRate <= 6);
    if (p.parity)
        FUZZ_CHECK(*p.parity <= 2);
    if (p.identity)
        FUZZ_CHECK(rt::IsSixDigitId(rt::IdText(*p.identity)));

    const QByteArray written = rt::WriteParameterFile(p);
    FUZZ_CHECK(written.endsWith('\n'));
    const rt::ParameterFileResult back = rt::ReadParameterFile(written, rt::Language{1});
    FUZZ_CHECK(back.error.isEmpty());
    FUZZ_CHECK(back.parameters == p);
    FUZZ_CHECK(rt::WriteParameterFile(*back.parameters) == written);
    return 0;
}
