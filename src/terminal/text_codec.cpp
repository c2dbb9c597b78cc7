// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/text_codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#ifdef _WIN32
#include <windows.h>
#else
#include <langinfo.h>
#endif

#include <cstdint>

namespace rt {

namespace {

constexpr char Gb18030Name[] = "GB18030";

#ifdef _WIN32
// Qt converts GB18030 only through ICU, which the static Windows build leaves out; Windows has it as a
// code page of its own. Where a system lacks it (Wine), GBK, its two-byte part, serves.
const UINT Gb18030CodePage = IsValidCodePage(54936) ? 54936 : 936;

bool gbAvailable() { return IsValidCodePage(Gb18030CodePage) != 0; }

QString gbDecode(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    const int size = static_cast<int>(bytes.size());
    const int n = MultiByteToWideChar(Gb18030CodePage, 0, bytes.data(), size, nullptr, 0);
    QString text(n, Qt::Uninitialized);
    MultiByteToWideChar(Gb18030CodePage, 0, bytes.data(), size, reinterpret_cast<wchar_t*>(text.data()), n);
    return text;
}

QByteArray gbEncode(const QString& text)
{
    if (text.isEmpty())
        return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(Gb18030CodePage, 0, wide, size, nullptr, 0, nullptr, nullptr);
    QByteArray bytes(n, Qt::Uninitialized);
    WideCharToMultiByte(Gb18030CodePage, 0, wide, size, bytes.data(), n, nullptr, nullptr);
    return bytes;
}
#else
// One converter of each direction for the run; they keep no state between calls.
QStringDecoder& gbDecoder()
{
    static QStringDecoder decoder(Gb18030Name, QStringConverter::Flag::Stateless);
    return decoder;
}

QStringEncoder& gbEncoder()
{
    static QStringEncoder encoder(Gb18030Name, QStringConverter::Flag::Stateless);
    return encoder;
}

bool gbAvailable() { return gbDecoder().isValid() && gbEncoder().isValid(); }
QString gbDecode(QByteArrayView bytes) { return gbDecoder().decode(bytes); }
QByteArray gbEncode(const QString& text) { return gbEncoder().encode(text); }
#endif

std::uint8_t at(QByteArrayView bytes, qsizetype i) { return static_cast<std::uint8_t>(bytes[i]); }

qsizetype wholeUtf8(QByteArrayView bytes)
{
    // Only the last character can be unfinished: look back for its lead byte.
    const qsizetype n = bytes.size();
    for (qsizetype back = 1; back <= 4 && back <= n; ++back) {
        const std::uint8_t b = at(bytes, n - back);
        if ((b & 0xC0) == 0x80)
            continue;
        const int length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 1;
        return length > back ? n - back : n;
    }
    return n;
}

// GB18030: one byte 00-7F; two bytes 81-FE then 40-7E or 80-FE; four bytes 81-FE, 30-39, 81-FE, 30-39.
// A trail byte may look like a lead byte, so the characters are found from the front.
qsizetype wholeGb18030(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const std::uint8_t lead = at(bytes, i);
        if (lead < 0x81 || lead == 0xFF) {
            ++i;
            continue;
        }
        if (i + 1 == n)
            return i;
        const std::uint8_t second = at(bytes, i + 1);
        if (second >= 0x30 && second <= 0x39) {
            if (i + 2 == n)
                return i;
            const std::uint8_t third = at(bytes, i + 2);
            if (third < 0x81 || third == 0xFF) {
                i += 2;  // not a character: shown as a replacement by the decoder
                continue;
            }
            if (i + 3 == n)
                return i;
            i += 4;
        } else {
            i += second >= 0x40 && second != 0x7F && second != 0xFF ? 2 : 1;
        }
    }
    return n;
}

} // namespace

QString EncodingName(TextEncoding encoding)
{
    return encoding == TextEncoding::Gb18030 ? QString::fromLatin1(Gb18030Name) : QStringLiteral("UTF-8");
}

std::optional<TextEncoding> EncodingByName(QStringView name)
{
    const QString n = name.trimmed().toString().toUpper().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
    if (n == u"UTF8")
        return TextEncoding::Utf8;
    if (n == u"GB18030" || n == u"GBK" || n == u"GB2312" || n == u"CP936" || n == u"EUCCN" || n == u"936"
        || n == u"54936")
        return TextEncoding::Gb18030;
    return std::nullopt;
}

TextEncoding EncodingForCodeset(QByteArrayView codeset)
{
    return EncodingByName(QString::fromLatin1(codeset)).value_or(TextEncoding::Utf8);
}

TextEncoding LocaleEncoding()
{
#ifdef _WIN32
    return EncodingForCodeset(QByteArray::number(GetACP()));
#else
    // The application object has taken the user's locale (LANG, LC_ALL, LC_CTYPE) by now.
    return EncodingForCodeset(nl_langinfo(CODESET));
#endif
}

bool EncodingAvailable(TextEncoding encoding)
{
    return encoding == TextEncoding::Utf8 || gbAvailable();
}

QByteArray EncodeText(TextEncoding encoding, const QString& text)
{
    if (encoding == TextEncoding::Gb18030 && EncodingAvailable(encoding))
        return gbEncode(text);
    return text.toUtf8();
}

QString DecodeWholeCharacters(TextEncoding encoding, QByteArrayView bytes)
{
    return encoding == TextEncoding::Gb18030 && EncodingAvailable(encoding) ? gbDecode(bytes) : QString::fromUtf8(bytes);
}

QString DecodeText(TextEncoding encoding, QByteArrayView bytes)
{
    const qsizetype whole = WholeCharacters(encoding, bytes);
    QString text = DecodeWholeCharacters(encoding, bytes.first(whole));
    if (whole < bytes.size())
        text += QChar(QChar::ReplacementCharacter);
    return text;
}

qsizetype WholeCharacters(TextEncoding encoding, QByteArrayView bytes)
{
    return encoding == TextEncoding::Gb18030 ? wholeGb18030(bytes) : wholeUtf8(bytes);
}

} // namespace rt
