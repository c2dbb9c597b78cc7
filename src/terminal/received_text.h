// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns received bytes into display text, chunk by chunk, without garbling what a chunk boundary splits.
#include "terminal/text_codec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace rt {

// What a zero byte shows as: nothing hides it, and it cannot be taken for a blank.
inline constexpr char16_t ZeroBytePlaceholder = u'\u2400';  // SYMBOL FOR NULL

// Decodes a byte stream piece by piece: a character split between pieces comes out whole with the
// piece that ends it.
class CarriedDecoder {
public:
    // Starts afresh in the new encoding.
    void setEncoding(TextEncoding encoding)
    {
        encoding_ = encoding;
        reset();
    }
    TextEncoding encoding() const { return encoding_; }

    // The characters the piece completes. Up to three bytes of an unfinished character are kept for
    // the next piece.
    QString decode(QByteArrayView bytes);
    // Drops an unfinished character: what comes next is not its continuation.
    void reset() { tail_.clear(); }
    bool holdsPartial() const { return !tail_.isEmpty(); }

private:
    TextEncoding encoding_ = TextEncoding::Utf8;
    QByteArray tail_;
};

// Decoding in the chosen encoding that carries an unfinished character over to the next chunk, line
// breaks (CR LF, CR, LF) turned into '\n', also when CR and LF arrive in different chunks, and a zero
// byte shown as ZeroBytePlaceholder.
class ReceivedText {
public:
    // Starts afresh in the new encoding.
    void setEncoding(TextEncoding encoding);
    TextEncoding encoding() const { return chars_.encoding(); }

    // Decodes one chunk. Up to three bytes of an unfinished character are kept for the next call.
    QString decode(const std::uint8_t* bytes, std::size_t n);
    // Ends the stream here (no continuation came, or bytes are shown another way): an unfinished
    // character becomes U+FFFD and the state starts afresh.
    QString finish();
    // Starts afresh, dropping an unfinished character without showing it.
    void reset();
    bool holdsPartial() const { return chars_.holdsPartial(); }

private:
    QString lineBreaks(const QString& text);

    CarriedDecoder chars_;
    bool afterCR_ = false;
};

} // namespace rt
