// SPDX-License-Identifier: GPL-3.0-or-later
// Hexadecimal text typed into the send area, and the bytes shown as hexadecimal.
#include "fuzz_check.h"

#include "terminal/hex_text.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstring>
#include <vector>

using namespace rt;

namespace {

bool endsLine(char16_t c) { return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029'; }

// The properties HexTextToBytes promises for any text.
void checkText(QStringView text)
{
    const HexBytes all = HexTextToBytes(text);
    qsizetype digits = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const int v = HexValue(u);
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        FUZZ_CHECK(hex ? v >= 0 && v < 16 && QChar::fromLatin1(HexDigit(static_cast<std::uint8_t>(v))) == QChar(u).toUpper() : v == -1);
        digits += hex;
    }
    FUZZ_CHECK(all.bytes.size() <= digits / 2);
    const bool faulty = all.fault != HexFault::None;
    FUZZ_CHECK(!faulty || (all.bytes.isEmpty() && all.line >= 1 && all.column >= 1 && !all.text.isEmpty()));
    FUZZ_CHECK(faulty || all.line == 0);

    // Lines are read one by one: the text gives what its lines give in turn, and its fault is the
    // first faulty line's, at the same column. CR LF ends one line.
    QByteArray joined;
    int line = 1, unclear = 0, unclearColumn = 0;
    HexFault unclearFault = HexFault::None;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !endsLine(text[i].unicode()))
            continue;
        const HexBytes part = HexTextToBytes(text.mid(start, i - start));
        FUZZ_CHECK(part.fault == HexFault::None || part.line == 1);
        if (part.fault != HexFault::None && unclear == 0) {
            unclear = line;
            unclearColumn = part.column;
            unclearFault = part.fault;
        }
        joined += part.bytes;
        if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
        ++line;
    }
    FUZZ_CHECK(all.line == unclear);
    FUZZ_CHECK(!faulty || (all.column == unclearColumn && all.fault == unclearFault));
    if (unclear == 0)
        FUZZ_CHECK(all.bytes == joined);
}

// Bytes written out as hexadecimal read back as the same bytes, in the ways a user writes them.
void checkRoundTrip(const std::uint8_t* data, std::size_t size)
{
    const QString text = BytesToHexText(data, size);
    FUZZ_CHECK(text.size() == static_cast<qsizetype>(3 * size));

    std::vector<char> out(3 * size + 1, '\x7F');
    FUZZ_CHECK(BytesToHexText(data, static_cast<std::int32_t>(size), out.data()) == static_cast<int>(3 * size));
    FUZZ_CHECK(out[3 * size] == '\0' && text == QLatin1String(out.data()));
    for (std::size_t i = 0; i < size; ++i)
        FUZZ_CHECK(out[3 * i] == HexDigit(data[i] >> 4) && out[3 * i + 1] == HexDigit(data[i] & 0x0F) && out[3 * i + 2] == ' ');
    const std::int32_t negative = size == 0 ? 0 : -static_cast<std::int32_t>(size);
    FUZZ_CHECK(BytesToHexText(data, negative, out.data()) == 0 && out[0] == '\0');

    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const HexBytes plain = HexTextToBytes(text);
    FUZZ_CHECK(plain.fault == HexFault::None && plain.bytes == bytes);

    // "0x41 0X42", one pair a line, lower case, no blanks.
    QString prefixed, lines, lower, packed;
    for (std::size_t i = 0; i < size; ++i) {
        const QString pair = text.mid(static_cast<qsizetype>(3 * i), 2);
        prefixed += (i % 2 ? QStringLiteral("0X") : QStringLiteral("0x")) + pair + u' ';
        lines += pair + (i % 3 == 0 ? QStringLiteral("\r\n") : i % 3 == 1 ? QStringLiteral("\n") : QStringLiteral("\u2028"));
        lower += pair.toLower() + u',';
        packed += pair;
    }
    for (const QString& t : {prefixed, lines, lower, packed}) {
        const HexBytes back = HexTextToBytes(t);
        FUZZ_CHECK(back.fault == HexFault::None && back.bytes == bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The same bytes as UTF-16 (every code unit, lone surrogates too) and as UTF-8.
    std::vector<char16_t> units(size / 2);
    if (!units.empty())
        std::memcpy(units.data(), data, units.size() * 2);
    checkText(QStringView(units.data(), static_cast<qsizetype>(units.size())));
    checkText(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    checkRoundTrip(data, size);
    return 0;
}
