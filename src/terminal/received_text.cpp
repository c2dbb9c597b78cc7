#include "terminal/received_text.h"

namespace rt {

namespace {

// Length of the sequence a lead byte starts; 1 for ASCII and for bytes that cannot start one.
int sequenceLength(std::uint8_t b)
{
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    return 1;
}

} // namespace

QString ReceivedText::decode(const std::uint8_t* bytes, std::size_t n)
{
    QByteArray data = tail_;
    data.append(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(n));
    tail_.clear();

    // Keep back the start of a character whose remaining bytes have not arrived yet.
    qsizetype cut = data.size();
    for (qsizetype back = 1; back <= 4 && back <= data.size(); ++back) {
        const auto b = static_cast<std::uint8_t>(data.at(data.size() - back));
        if ((b & 0xC0) == 0x80)
            continue;
        if (sequenceLength(b) > back)
            cut = data.size() - back;
        break;
    }
    tail_ = data.mid(cut);
    data.truncate(cut);
    return lineBreaks(QString::fromUtf8(data));
}

QString ReceivedText::finish()
{
    const QString rest = lineBreaks(QString::fromUtf8(tail_));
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
        out += afterCR_ ? QChar(u'\n') : ch;
    }
    return out;
}

} // namespace rt
