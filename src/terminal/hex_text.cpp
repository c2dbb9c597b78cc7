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

int HexTextToBytes(QStringView text, TrttBuffer& out)
{
    int count = 0;
    bool pending = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (endsLine(c)) {
            pending = false;  // a lone digit at the end of a line is dropped
            continue;
        }
        const int value = HexValue(c);
        if (value < 0)
            continue;
        if (!pending) {
            out[static_cast<std::size_t>(count)] = static_cast<std::uint8_t>(value * 16);
            pending = true;
        } else {
            out[static_cast<std::size_t>(count)] = static_cast<std::uint8_t>(out[static_cast<std::size_t>(count)] + value);
            pending = false;
            if (++count == TrttBufSize)
                break;
        }
    }
    return count;
}

} // namespace rt
