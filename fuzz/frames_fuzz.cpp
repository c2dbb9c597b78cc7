// SPDX-License-Identifier: GPL-3.0-or-later
// Radio replies: the frame check, the acknowledgement match, the checksum, and a whole read decoded
// field by field, then written back.
#include "fuzz_check.h"

#include "radio/fake_views.h"
#include "radio/fields.h"
#include "radio/frames.h"
#include "serial/link.h"

#include <QString>
#include <algorithm>
#include <vector>

using namespace rt;

namespace {

// The frame rule of frames.h, written out again.
bool frameRule(const std::uint8_t* b, std::size_t count, std::uint8_t first, std::uint8_t second)
{
    if (count < 3 || b[0] != first || b[1] != second)
        return false;
    const std::size_t len = b[2];
    if (len < 3 || len > 29 || len + 4 > count)
        return false;
    unsigned sum = 0;
    for (std::size_t i = 2; i < len + 2; ++i)
        sum += b[i];
    return (sum & 0xFFFF) == (unsigned{b[len + 2]} << 8 | b[len + 3]);
}

// Exactly `n` bytes on the heap, so that a read past them is caught.
std::vector<std::uint8_t> copyOf(const std::uint8_t* b, std::size_t n) { return std::vector<std::uint8_t>(b, b + n); }

void checkFrameChecks(const std::uint8_t* data, std::size_t size)
{
    // Every length a reader might have waited for; past the longest frame nothing changes.
    for (std::size_t n = 0; n <= std::min<std::size_t>(size, 40); ++n) {
        const std::vector<std::uint8_t> b = copyOf(data, n);
        FUZZ_CHECK(CheckFrame(b) == frameRule(b.data(), n, FrameFirst, FrameSecond));
        if (n >= 2)
            FUZZ_CHECK(CheckFrame(b.data(), n, b[0], b[1]) == frameRule(b.data(), n, b[0], b[1]));
        const bool ack = n >= WriteAck.size() && std::equal(WriteAck.begin(), WriteAck.end(), b.begin());
        FUZZ_CHECK(CheckWriteAck(b) == ack);
    }
    FUZZ_CHECK(CheckFrame(std::span(data, size)) == frameRule(data, size, FrameFirst, FrameSecond));

    // The checksum lands on L+2 and L+3 and nowhere else; with a header and an accepted L the frame
    // then passes the check.
    std::vector<std::uint8_t> f = copyOf(data, size);
    if (f.size() >= 2) {
        f[0] = FrameFirst;
        f[1] = FrameSecond;
    }
    const std::vector<std::uint8_t> before = f;
    const bool room = f.size() >= 3 && f.size() >= std::size_t{f[2]} + 4;
    FUZZ_CHECK(AppendChecksum(f) == room);
    for (std::size_t i = 0; i < f.size(); ++i)
        FUZZ_CHECK(f[i] == before[i] || (room && (i == std::size_t{f[2]} + 2 || i == std::size_t{f[2]} + 3)));
    if (room)
        FUZZ_CHECK(CheckFrame(f) == (f[2] >= FrameMinLen && f[2] <= FrameMaxLen));
}

class NoPorts : public PortOpener {
public:
    OpenResult open(const QString&) override { return {}; }
    QString describe(const QString&) override { return {}; }
};

struct Stored {
    std::uint8_t model, version, air, channel;
    RadioIdBytes id;
    bool operator==(const Stored&) const = default;
};
Stored stored(const ParamFields& f) { return {f.RadioModel, f.RadioVersion, f.RadioAirRate, f.RadioChannel, f.RadioId}; }

bool allDecimalDigits(const RadioIdBytes& id)
{
    return std::all_of(id.begin(), id.end(), [](std::uint8_t b) { return (b >> 4) <= 9 && (b & 0x0F) <= 9; });
}

// After a whole read the window holds what the radio holds, and the write frames carry it back.
void checkWriteBack(ParamFields& fields, const SerialLink& link)
{
    fields.ShowReadValues();
    for (int step = 0; step < WriteCount; ++step) {
        std::array<std::uint8_t, FrameBufferSize> buf{};
        std::copy(WriteTemplates[step].begin(), WriteTemplates[step].end(), buf.begin());
        const bool built = fields.EncodeWriteStep(step, buf);
        const std::size_t len = buf[2];
        if (built) {
            FUZZ_CHECK(CheckFrame(std::span<const std::uint8_t>(buf.data(), len + 4)));
            FUZZ_CHECK(std::equal(WriteTemplates[step].begin(), WriteTemplates[step].begin() + 4, buf.begin()));
        }
        switch (step) {
        case 0:
            FUZZ_CHECK(built && buf[5] == fields.RadioAirRate);
            break;
        case 1: {
            // Untouched, the identity goes out exactly as it was read, decimal digits or not.
            const QString text = IdText(fields.RadioId);
            FUZZ_CHECK(text.size() == 6 && fields.view().editIdText() == text);
            FUZZ_CHECK(built && std::equal(fields.RadioId.begin(), fields.RadioId.end(), buf.begin() + 4));
            break;
        }
        case 2:
            FUZZ_CHECK(built && buf[4] == fields.RadioChannel);
            break;
        case 3: {
            const SerialChoice used{static_cast<std::uint8_t>(link.BaudIdx > 6 ? 1 : link.BaudIdx),
                                    static_cast<std::uint8_t>(link.ParityIdx > 2 ? 0 : link.ParityIdx)};
            FUZZ_CHECK(built && buf[4] == SerialCode(used) && SerialFromCode(buf[4]) == used);
            break;
        }
        }
    }
    FUZZ_CHECK(fields.IdUntouchedSinceShown() && fields.ShownId == fields.RadioId);
}

void checkRead(const fuzz::Chunking& input)
{
    Language lang;
    test::RecordingDialogs dialogs;
    test::FakeLinkView linkView;
    NoPorts opener;
    SerialLink link(opener, dialogs, lang, linkView, linkView);
    if (!input.lengths.empty()) {
        link.BaudIdx = input.lengths[0] % 8;
        link.ParityIdx = input.lengths[0] / 8 % 4;
    }
    test::FakeParamView view;
    view.panel0 = QStringLiteral("ZEP3");
    ParamFields fields(view, link);

    // Each chunk is the reply to the step in progress; a refused one is followed by another try.
    int step = 0;
    for (const std::span<const std::uint8_t> chunk : input.chunks()) {
        const std::vector<std::uint8_t> b = copyOf(chunk.data(), chunk.size());
        const Stored was = stored(fields);
        for (const int badStep : {-1, ReadCount}) {
            FUZZ_CHECK(!fields.DecodeReadReply(badStep, b.data(), b.size()));
            FUZZ_CHECK(stored(fields) == was);
        }
        view.editModelVer.clear();
        const bool accepted = fields.DecodeReadReply(step, b.data(), b.size());
        const bool frame = frameRule(b.data(), b.size(), FrameFirst, FrameSecond);
        Stored want = was;
        if (frame) {
            switch (step) {
            case 0:
                want.model = b[4];
                want.version = b[5];
                break;
            case 1:
                want.air = b[4];
                break;
            case 2:
                want.channel = b[4];
                break;
            case 3:
                want.id = {b[4], b[5], b[6]};
                break;
            }
        }
        FUZZ_CHECK(stored(fields) == want);
        FUZZ_CHECK(accepted == (frame && (step != 0 || IsReadableModel(b[4]))));
        if (step == 0)
            FUZZ_CHECK(view.editModelVer == (accepted ? view.panel0 : QString()));
        if (accepted && ++step == ReadCount) {
            checkWriteBack(fields, link);
            step = 0;
        }
    }
}

// An identity typed into the window: taken only as six decimal digits, and shown back as typed.
void checkIdentityText(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<RadioIdBytes> id = ParseId(text);
    const bool sixDigits = text.size() == 6 && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c >= u'0' && c <= u'9';
    });
    FUZZ_CHECK(id.has_value() == sixDigits && IsSixDigitId(text) == sixDigits);
    if (id)
        FUZZ_CHECK(IdText(*id) == text && allDecimalDigits(*id));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::Chunking input(data, size);
    checkFrameChecks(input.payload.data(), input.payload.size());
    checkRead(input);
    checkIdentityText(input.payload.data(), std::min<std::size_t>(input.payload.size(), 16));
    return 0;
}
