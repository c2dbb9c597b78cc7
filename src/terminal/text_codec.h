// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The encodings the terminal sends and shows text in, and how a byte stream splits into characters.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <optional>

namespace rt {

// GB18030 covers GBK and GB2312: a GBK station's text is GB18030 text.
enum class TextEncoding { Utf8, Gb18030 };
inline constexpr std::array<TextEncoding, 2> TextEncodings{TextEncoding::Utf8, TextEncoding::Gb18030};

// "UTF-8", "GB18030": the names shown and kept in the settings.
QString EncodingName(TextEncoding encoding);
// By its name or a usual alias (upper or lower case): "utf8", "GBK", "GB2312", "CP936", ...
std::optional<TextEncoding> EncodingByName(QStringView name);
// The encoding a locale's codeset names, where it is one of these; UTF-8 otherwise.
TextEncoding EncodingForCodeset(QByteArrayView codeset);
// The encoding of the system's locale (the code page on Windows), as EncodingForCodeset maps it.
TextEncoding LocaleEncoding();
// False when this build of the toolkit cannot convert it (UTF-8 is always there).
bool EncodingAvailable(TextEncoding encoding);

QByteArray EncodeText(TextEncoding encoding, const QString& text);
// Bytes as text; a byte sequence that is no character of the encoding, or the start of one that the
// bytes end in, shows as U+FFFD.
QString DecodeText(TextEncoding encoding, QByteArrayView bytes);
// Bytes that WholeCharacters found whole, as text: each byte of a broken sequence is a U+FFFD of its
// own, wherever the bytes were cut.
QString DecodeWholeCharacters(TextEncoding encoding, QByteArrayView bytes);
// How many of the bytes, from the first, are whole characters (or bytes that can never become one).
// The rest, at most three bytes, starts a character that later bytes may still complete.
qsizetype WholeCharacters(TextEncoding encoding, QByteArrayView bytes);

} // namespace rt
