#pragma once
// Turns received bytes into display text, chunk by chunk, without garbling what a chunk boundary splits.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace rt {

// UTF-8 decoding that carries an incomplete character over to the next chunk, and line breaks
// (CR LF, CR, LF) turned into '\n', also when CR and LF arrive in different chunks.
class ReceivedText {
public:
    // Decodes one chunk. Up to three bytes of an unfinished character are kept for the next call.
    QString decode(const std::uint8_t* bytes, std::size_t n);
    // Ends the stream here (a zero byte, or bytes shown another way): an unfinished character
    // becomes U+FFFD and the state starts afresh.
    QString finish();
    // Starts afresh, dropping an unfinished character without showing it.
    void reset();
    bool holdsPartial() const { return !tail_.isEmpty(); }

private:
    QString lineBreaks(const QString& text);

    QByteArray tail_;
    bool afterCR_ = false;
};

} // namespace rt
