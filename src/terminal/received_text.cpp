#include "terminal/received_text.h"

namespace rt {

void ReceivedText::setEncoding(TextEncoding encoding)
{
    encoding_ = encoding;
    reset();
}

QString ReceivedText::decode(const std::uint8_t* bytes, std::size_t n)
{
    QByteArray data = tail_;
    data.append(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(n));
    // Keep back the start of a character whose remaining bytes have not arrived yet.
    const qsizetype whole = WholeCharacters(encoding_, data);
    tail_ = data.mid(whole);
    data.truncate(whole);
    return lineBreaks(DecodeText(encoding_, data));
}

QString ReceivedText::finish()
{
    const QString rest = holdsPartial() ? QString(QChar(QChar::ReplacementCharacter)) : QString();
    reset();
    return rest;
}

void ReceivedText::reset()
{
    tail_.clear();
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
