// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/hex_text.h"

#include <QList>

#include <optional>

namespace rt {

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

namespace {

bool endsLine(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
}

} // namespace

char HexDigit(std::uint8_t value)
{
    value &= 0x0F;
    return static_cast<char>(value < 10 ? '0' + value : 'A' + (value - 10));
}

int BytesToHexText(const std::uint8_t* bytes, std::int32_t n, char* out)
{
    int pos = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        out[pos++] = HexDigit(static_cast<std::uint8_t>((bytes[i] & 0xF0) >> 4));
        out[pos++] = HexDigit(static_cast<std::uint8_t>(bytes[i] & 0x0F));
        out[pos++] = ' ';
    }
    out[pos] = '\0';
    return pos;
}

QString BytesToHexText(const std::uint8_t* bytes, std::size_t count)
{
    QString text(static_cast<qsizetype>(count * 3), Qt::Uninitialized);
    QChar* p = text.data();
    for (std::size_t i = 0; i < count; ++i) {
        *p++ = QLatin1Char(HexDigit(static_cast<std::uint8_t>(bytes[i] >> 4)));
        *p++ = QLatin1Char(HexDigit(bytes[i]));
        *p++ = QLatin1Char(' ');
    }
    return text;
}

namespace {

bool separates(char16_t c)
{
    return c == u',' || c == u'\uFF0C' || QChar::isSpace(c);
}

// Where the text stands, for a fault's position.
struct Cursor {
    int line = 1;
    qsizetype lineStart = 0;
};

HexBytes faultAt(QStringView text, const Cursor& at, HexFault fault, qsizetype from, qsizetype to)
{
    HexBytes out;
    out.fault = fault;
    out.line = at.line;
    // Characters, not UTF-16 units: a character outside the basic plane is one column.
    out.column = 1 + static_cast<int>(QStringView(text).sliced(at.lineStart, from - at.lineStart).toUcs4().size());
    out.text = text.sliced(from, to - from).toString();
    return out;
}

} // namespace

HexBytes HexTextToBytes(QStringView text)
{
    const qsizetype n = text.size();
    auto prefixAt = [&](qsizetype i, qsizetype end) {
        return text[i] == u'0' && i + 1 < end && (text[i + 1] == u'x' || text[i + 1] == u'X');
    };
    HexBytes out;
    Cursor at;
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = text[i].unicode();
        if (endsLine(c)) {
            ++i;
            if (c == u'\r' && i < n && text[i] == u'\n')
                ++i;
            ++at.line;
            at.lineStart = i;
            continue;
        }
        if (separates(c)) {
            ++i;
            continue;
        }
        // A word: runs of digit pairs, each maybe led by 0x. Its bad character is the first fault in
        // it; a run that does not split into pairs comes next.
        qsizetype end = i;
        while (end < n && !endsLine(text[end].unicode()) && !separates(text[end].unicode()))
            ++end;
        std::optional<HexBytes> oddRun;
        while (i < end) {
            const qsizetype start = i;
            if (prefixAt(i, end))
                i += 2;
            const qsizetype digits = i;
            // A new 0x may follow a whole pair: "0x410x42".
            while (i < end && HexValue(text[i].unicode()) >= 0 && !((i - digits) % 2 == 0 && prefixAt(i, end)))
                ++i;
            if (i < end && !prefixAt(i, end))
                return faultAt(text, at, HexFault::NotHex, i, end);
            // Here a run without digits has its 0x.
            if (!oddRun && (i == digits || (i - digits) % 2 != 0))
                oddRun = faultAt(text, at, i == digits ? HexFault::BarePrefix : HexFault::OddDigits, start, i);
            for (qsizetype d = digits; !oddRun && d < i; d += 2)
                out.bytes.append(static_cast<char>(HexValue(text[d].unicode()) * 16 + HexValue(text[d + 1].unicode())));
        }
        if (oddRun)
            return *oddRun;
    }
    return out;
}

} // namespace rt
