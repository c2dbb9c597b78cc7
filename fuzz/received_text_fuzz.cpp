// SPDX-License-Identifier: GPL-3.0-or-later
// Received bytes shown as text: however the stream is cut into chunks, the text is the same, broken
// bytes included.
#include "fuzz_check.h"

#include "terminal/received_text.h"
#include "terminal/text_codec.h"

#include <QByteArray>
#include <QString>

using namespace rt;

namespace {

// Line breaks made '\n' and a zero byte made visible, as the terminal shows text.
QString shown(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    text.replace(QChar(u'\0'), QChar(ZeroBytePlaceholder));
    return text;
}

QString decodeWhole(TextEncoding e, std::span<const std::uint8_t> stream)
{
    ReceivedText r;
    r.setEncoding(e);
    QString text = r.decode(stream.data(), stream.size());
    text += r.finish();  // after the decode: the order of a + b's operands is not fixed
    FUZZ_CHECK(!r.holdsPartial());
    FUZZ_CHECK(!text.contains(u'\r') && !text.contains(QChar(u'\0')));
    return text;
}

QString decodeInChunks(TextEncoding e, const std::vector<std::span<const std::uint8_t>>& chunks)
{
    ReceivedText r;
    r.setEncoding(e);
    QString text;
    for (const std::span<const std::uint8_t> chunk : chunks) {
        const std::vector<std::uint8_t> copy(chunk.begin(), chunk.end());  // exactly the chunk, for ASan
        text += r.decode(copy.data(), copy.size());
    }
    text += r.finish();
    FUZZ_CHECK(!r.holdsPartial());
    return text;
}

void checkStream(TextEncoding e, const fuzz::Chunking& input)
{
    const std::span<const std::uint8_t> stream = input.payload;
    const QString once = decodeWhole(e, stream);
    const QString pieces = decodeInChunks(e, input.chunks());
    const QString reference =
        shown(DecodeText(e, QByteArrayView(stream.data(), static_cast<qsizetype>(stream.size()))));
    // However the bytes are cut, broken ones included, they show the same.
    FUZZ_CHECK(pieces == once && once == reference);

    // Valid text arrives unchanged, however it is cut.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(stream.data()), static_cast<qsizetype>(stream.size()));
    const QByteArray bytes = EncodeText(e, text);
    QByteArray framed(1, static_cast<char>(input.lengths.size()));
    for (const std::size_t n : input.lengths)
        framed += static_cast<char>(n);
    framed += bytes;
    const fuzz::Chunking valid(reinterpret_cast<const std::uint8_t*>(framed.constData()), static_cast<std::size_t>(framed.size()));
    FUZZ_CHECK(decodeWhole(e, valid.payload) == shown(text));
    FUZZ_CHECK(decodeInChunks(e, valid.chunks()) == shown(text));

    // Choosing the encoding again starts afresh: what came before has no effect on what follows.
    const std::size_t half = stream.size() / 2;
    ReceivedText switched;
    switched.setEncoding(e == TextEncoding::Utf8 ? TextEncoding::Gb18030 : TextEncoding::Utf8);
    switched.decode(stream.data(), half);
    switched.setEncoding(e);
    const std::span<const std::uint8_t> rest = stream.subspan(half);
    QString after = switched.decode(rest.data(), rest.size());
    after += switched.finish();
    FUZZ_CHECK(after == decodeWhole(e, rest));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::Chunking input(data, size);
    for (const TextEncoding e : TextEncodings)
        checkStream(e, input);
    return 0;
}
