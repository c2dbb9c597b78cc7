#include "terminal/hex_text.h"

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

bool isAsciiAlnum(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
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

HexBytes HexTextToBytes(QStringView text)
{
    HexBytes out;
    int line = 1;
    int high = -1;  // the pending first digit of a pair
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (endsLine(c)) {
            high = -1;  // a lone digit at the end of a line is dropped
            if (!(c == u'\n' && i > 0 && text[i - 1] == u'\r'))
                ++line;
            continue;
        }
        if (c == u'0' && i + 1 < text.size() && (text[i + 1] == u'x' || text[i + 1] == u'X')
            && !(i > 0 && isAsciiAlnum(text[i - 1].unicode()))) {
            if (high >= 0)
                return {QByteArray(), line};  // "5 0x41": is it 50 41, or 05 41?
            ++i;                              // the x
            continue;
        }
        const int value = HexValue(c);
        if (value < 0)
            continue;
        if (high < 0) {
            high = value;
        } else {
            out.bytes.append(static_cast<char>(high * 16 + value));
            high = -1;
        }
    }
    return out;
}

} // namespace rt
