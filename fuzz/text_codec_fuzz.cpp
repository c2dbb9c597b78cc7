// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's encodings: where a byte stream's whole characters end, decoding, and encoding text.
#include "fuzz_check.h"

#include "terminal/text_codec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

using namespace rt;

namespace {

std::uint8_t at(QByteArrayView b, qsizetype i) { return static_cast<std::uint8_t>(b[i]); }
bool inRange(std::uint8_t b, std::uint8_t lo, std::uint8_t hi) { return b >= lo && b <= hi; }

// What may be left after the whole characters: the start of a character, shorter than the character.
bool beginsCharacter(TextEncoding e, QByteArrayView rest)
{
    if (rest.isEmpty())
        return true;
    if (rest.size() > 3)
        return false;
    const std::uint8_t lead = at(rest, 0);
    if (e == TextEncoding::Utf8) {
        const qsizetype length = inRange(lead, 0xC2, 0xDF) ? 2 : inRange(lead, 0xE0, 0xEF) ? 3 : inRange(lead, 0xF0, 0xF4) ? 4 : 1;
        for (qsizetype i = 1; i < rest.size(); ++i)
            if ((at(rest, i) & 0xC0) != 0x80)
                return false;
        return rest.size() < length;
    }
    // GB18030: 81-FE alone, 81-FE 30-39, or 81-FE 30-39 81-FE; all that a four-byte character begins with.
    return inRange(lead, 0x81, 0xFE) && (rest.size() < 2 || inRange(at(rest, 1), 0x30, 0x39))
           && (rest.size() < 3 || inRange(at(rest, 2), 0x81, 0xFE));
}

void checkBytes(TextEncoding e, QByteArrayView bytes)
{
    const qsizetype whole = WholeCharacters(e, bytes);
    FUZZ_CHECK(whole >= 0 && whole <= bytes.size());
    FUZZ_CHECK(beginsCharacter(e, bytes.sliced(whole)));
    const QString text = DecodeText(e, bytes);
    FUZZ_CHECK(whole == bytes.size() || text.endsWith(QChar(QChar::ReplacementCharacter)));
    if (bytes.isEmpty())
        FUZZ_CHECK(text.isEmpty());
}

// Text the user types goes out whole: it encodes to whole characters and decodes back to itself.
void checkText(TextEncoding e, const QString& text)
{
    const QByteArray bytes = EncodeText(e, text);
    FUZZ_CHECK(WholeCharacters(e, bytes) == bytes.size());
    FUZZ_CHECK(DecodeText(e, bytes) == text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    // Valid text only: UTF-8 decoding puts U+FFFD for what is not a character, never a lone surrogate.
    const QString text = QString::fromUtf8(bytes);
    for (const TextEncoding e : TextEncodings) {
        checkBytes(e, bytes);
        checkText(e, text);
    }

    // An encoding name from the settings file: blanks around it, case, '-' and '_' do not matter.
    if (size <= 32) {
        const QString name = QString::fromLatin1(bytes);
        const std::optional<TextEncoding> e = EncodingByName(name);
        const QString bare = name.trimmed();
        const qsizetype k = bare.size() / 2;
        FUZZ_CHECK(EncodingByName(QStringLiteral(" \t") + name + QStringLiteral("\n ")) == e);
        FUZZ_CHECK(EncodingByName(bare.left(k) + u'-' + bare.mid(k) + u'_') == e);
        FUZZ_CHECK(EncodingByName(bare.toLower()) == e);
        if (e)
            FUZZ_CHECK(EncodingByName(EncodingName(*e)) == e && EncodingForCodeset(bytes) == *e);
        else
            FUZZ_CHECK(EncodingForCodeset(bytes) == TextEncoding::Utf8);
    }
    return 0;
}
