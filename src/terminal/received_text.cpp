// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/received_text.h"

namespace rt {

QString CarriedDecoder::decode(QByteArrayView bytes)
{
    QByteArray data = tail_;
    data.append(bytes);
    // Keep back the start of a character whose remaining bytes have not arrived yet.
    const qsizetype whole = WholeCharacters(encoding_, data);
    tail_ = data.mid(whole);
    data.truncate(whole);
    // Decoded as whole: DecodeText would take a broken sequence at the end for a cut character.
    return DecodeWholeCharacters(encoding_, data);
}

void ReceivedText::setEncoding(TextEncoding encoding)
{
    chars_.setEncoding(encoding);
    afterCR_ = false;
}

QString ReceivedText::decode(const std::uint8_t* bytes, std::size_t n)
{
    return lineBreaks(chars_.decode(QByteArrayView(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(n))));
}

QString ReceivedText::finish()
{
    const QString rest = holdsPartial() ? QString(QChar(QChar::ReplacementCharacter)) : QString();
    reset();
    return rest;
}

void ReceivedText::reset()
{
    chars_.reset();
    afterCR_ = false;
}

QString ReceivedText::lineBreaks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        if (ch == u'\n' && afterCR_) {
            afterCR_ = false;  // the LF of a CR LF
            continue;
        }
        afterCR_ = ch == u'\r';
        out += afterCR_ ? QChar(u'\n') : ch.isNull() ? QChar(ZeroBytePlaceholder) : ch;
    }
    return out;
}

} // namespace rt
