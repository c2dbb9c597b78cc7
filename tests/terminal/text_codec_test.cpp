// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/received_text.h"
#include "terminal/text_codec.h"

#include "support/gb18030.h"

#include <gtest/gtest.h>

#include <string>

using namespace rt;

TEST(TextCodec, LocaleCodesetsNameTheirEncoding)
{
    struct Case {
        const char* codeset;
        TextEncoding encoding;
    };
    const Case cases[] = {
        {"UTF-8", TextEncoding::Utf8},     {"utf8", TextEncoding::Utf8},       {"GB18030", TextEncoding::Gb18030},
        {"GBK", TextEncoding::Gb18030},    {"gb2312", TextEncoding::Gb18030},  {"EUC-CN", TextEncoding::Gb18030},
        {"936", TextEncoding::Gb18030},    {"54936", TextEncoding::Gb18030},   {"65001", TextEncoding::Utf8},
        {"ANSI_X3.4-1968", TextEncoding::Utf8},  // the C locale: UTF-8 serves its ASCII too
        {"ISO-8859-1", TextEncoding::Utf8}, {"", TextEncoding::Utf8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodingForCodeset(c.codeset), c.encoding) << c.codeset;
    for (const TextEncoding e : TextEncodings)
        EXPECT_EQ(EncodingByName(EncodingName(e)), e);
    EXPECT_TRUE(EncodingAvailable(TextEncoding::Gb18030));
}

TEST(TextCodec, WholeCharactersLeaveOnlyABegunCharacterForLater)
{
    struct Case {
        TextEncoding encoding;
        std::string bytes;
        qsizetype whole;
    };
    using E = TextEncoding;
    const Case cases[] = {
        {E::Utf8, "Hello", 5},           {E::Utf8, "Hello\xE9", 5},          {E::Utf8, "\xE4\xB8", 0},
        {E::Utf8, "\xE4\xB8\xAD", 3},    {E::Utf8, "a\xF0\x9F\x98", 1},      {E::Utf8, "\x80\x80", 2},
        {E::Utf8, "a\xC3", 1},           {E::Utf8, "\xFF", 1},               {E::Utf8, "", 0},
        {E::Gb18030, "\xD6\xD0\xCE\xC4", 4},  {E::Gb18030, "\xD6\xD0\xCE", 2},  {E::Gb18030, "a\xD6", 1},
        // A trail byte that looks like a lead: D0 here ends 中, it begins nothing.
        {E::Gb18030, "\xD6\xD0", 2},     {E::Gb18030, "\x94\x39\xFC", 0},    {E::Gb18030, "\x94\x39\xFC\x36", 4},
        {E::Gb18030, "\x81\x30", 0},     {E::Gb18030, "\x81\x30\x20", 3},    {E::Gb18030, "\x80\xFF", 2},
        {E::Gb18030, std::string("\xD6\0", 2), 2},  // a zero byte ends nothing it could continue
    };
    for (const Case& c : cases)
        EXPECT_EQ(WholeCharacters(c.encoding, QByteArrayView(c.bytes.data(), static_cast<qsizetype>(c.bytes.size()))),
                  c.whole)
            << QByteArray::fromStdString(c.bytes).toHex(' ').toStdString();
}

TEST(TextCodec, EncodesAndDecodesBothWays)
{
    const QString text = FourByteGb18030() ? QStringLiteral("Hi \u4E2D\u6587 \u20AC \U0001F600\r\n")
                                           : QStringLiteral("Hi \u4E2D\u6587 \u20AC\r\n");
    for (const TextEncoding e : TextEncodings)
        EXPECT_EQ(DecodeText(e, EncodeText(e, text)), text) << EncodingName(e).toStdString();
    EXPECT_EQ(EncodeText(TextEncoding::Gb18030, QStringLiteral("\u4E2D\u6587")), QByteArray("\xD6\xD0\xCE\xC4"));
    // What ends in a begun character shows it broken.
    EXPECT_EQ(DecodeText(TextEncoding::Gb18030, "ab\xD6"), QStringLiteral("ab\uFFFD"));
    EXPECT_EQ(DecodeText(TextEncoding::Utf8, "ab\xE4\xB8"), QStringLiteral("ab\uFFFD"));
}

TEST(TextCodec, BrokenBytesShowAlikeHoweverTheyArriveCut)
{
    struct Case {
        rt::TextEncoding encoding;
        QByteArray bytes;
    };
    // Broken sequences just before a character that the chunk's end cuts.
    const Case cases[] = {
        {TextEncoding::Utf8, QByteArray("\xE0\xB2\xE0\xB2\x41", 5)},
        {TextEncoding::Utf8, QByteArray("\xC3\xE4\xB8\xAD", 4)},
        {TextEncoding::Utf8, QByteArray("\xF0\x9F\xF0\x9F\x98\x80", 6)},
        {TextEncoding::Gb18030, QByteArray("\x81\x30\x81\xD6\xD0", 5)},
    };
    const auto bytesOf = [](const QByteArray& b, qsizetype from) {
        return reinterpret_cast<const std::uint8_t*>(b.constData()) + from;
    };
    for (const Case& c : cases) {
        if (!EncodingAvailable(c.encoding))
            continue;
        ReceivedText whole;
        whole.setEncoding(c.encoding);
        QString once = whole.decode(bytesOf(c.bytes, 0), static_cast<std::size_t>(c.bytes.size()));
        once += whole.finish();
        for (qsizetype cut = 1; cut < c.bytes.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << c.bytes.toHex(' ').constData() << " cut at " << cut);
            ReceivedText pieces;
            pieces.setEncoding(c.encoding);
            QString text = pieces.decode(bytesOf(c.bytes, 0), static_cast<std::size_t>(cut));
            text += pieces.decode(bytesOf(c.bytes, cut), static_cast<std::size_t>(c.bytes.size() - cut));
            text += pieces.finish();
            EXPECT_EQ(text, once);
        }
    }
}
