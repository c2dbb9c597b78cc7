#include "terminal/hex_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rt;

namespace {

std::vector<std::uint8_t> convert(const QString& text)
{
    const HexBytes hex = HexTextToBytes(text);
    EXPECT_EQ(hex.unclearLine, 0) << text.toStdString();
    return {hex.bytes.begin(), hex.bytes.end()};
}

} // namespace

TEST(HexDigit, MapsEachNibbleToUpperCase)
{
    const std::string expected = "0123456789ABCDEF";
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ(HexDigit(static_cast<std::uint8_t>(v)), expected[static_cast<std::size_t>(v)]) << v;
    EXPECT_EQ(HexDigit(0x3C), 'C');  // outside 0..15: the low four bits count
}

TEST(BytesToHexText, WritesPairsBlanksAndTerminator)
{
    const std::uint8_t bytes[] = {0x01, 0xAB, 0xFF};
    char out[16];
    std::fill(std::begin(out), std::end(out), 'x');
    EXPECT_EQ(BytesToHexText(bytes, 3, out), 9);
    EXPECT_STREQ(out, "01 AB FF ");
    EXPECT_EQ(BytesToHexText(bytes, std::size_t{3}), QStringLiteral("01 AB FF "));

    for (const std::int32_t n : {0, -1, -1024}) {
        std::fill(std::begin(out), std::end(out), 'x');
        EXPECT_EQ(BytesToHexText(bytes, n, out), 0) << n;
        EXPECT_EQ(out[0], '\0') << n;
        EXPECT_EQ(out[1], 'x') << n;
    }
}

TEST(BytesToHexText, EveryByteValueComesBackThroughHexTextToBytes)
{
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    std::vector<char> text(3 * 256 + 1);
    ASSERT_EQ(BytesToHexText(all.data(), 256, text.data()), 768);
    EXPECT_EQ(convert(QString::fromLatin1(text.data())), all);
}

TEST(HexTextToBytes, ReadsPairsRowByRow)
{
    struct Case {
        const char16_t* text;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {u"0a 1B\nc\n2 3", {0x0A, 0x1B, 0x23}},     // the lone c is dropped
        {u"0a1B", {0x0A, 0x1B}},
        {u"A B", {0xAB}},                            // blank between the digits of a pair
        {u"ABC\n12", {0xAB, 0x12}},                  // odd digit count: the C is dropped
        {u"ABC\r\n12", {0xAB, 0x12}},
        {u"A\rB", {}},                               // a pair never spans two rows
        {u"1\u20292", {}},
        {u"ff,FF;fF-Ff", {0xFF, 0xFF, 0xFF, 0xFF}},
        {u"zz:1-2,g3", {0x12}},                      // g is no digit; the 3 is left over
        {u"\t4\u00015", {0x45}},                     // control characters skipped
        {u"\u4E2DA\u6587B", {0xAB}},                 // non-ASCII characters skipped
        {u"\u00E91\u00E92", {0x12}},
        {u"\uFF21\uFF22\uFF11\uFF12", {}},           // full-width letters and digits are not digits
        {u"", {}},
        {u"xyz, qrst!", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(convert(QString::fromUtf16(c.text)), c.bytes) << QString::fromUtf16(c.text).toStdString();
}

TEST(HexTextToBytes, TakesEveryPairWithoutALimit)
{
    QString pairs;
    std::vector<std::uint8_t> expected;
    for (int i = 0; i < 2000; ++i) {
        pairs += QStringLiteral("%1 ").arg(i % 256, 2, 16, QLatin1Char('0'));
        expected.push_back(static_cast<std::uint8_t>(i % 256));
        if (i % 30 == 29)
            pairs += QLatin1Char('\n');
    }
    EXPECT_EQ(convert(pairs), expected);
    EXPECT_EQ(convert(QString(2049, QLatin1Char('7'))).size(), 1024u);  // the last digit is alone
}

TEST(HexTextToBytes, ZeroXPrefixesMarkPairsAndAnUnclearOneIsRefused)
{
    struct Case {
        const char16_t* text;
        std::vector<std::uint8_t> bytes;
        int unclearLine;
    };
    const Case cases[] = {
        {u"0x41 0x42", {0x41, 0x42}, 0},               // not 04 10 42
        {u"0X41,0x4a;0xFF", {0x41, 0x4A, 0xFF}, 0},
        {u"0x410x42", {0x41, 0x04}, 0},                // "0x" after a digit is no prefix: 41 04 (2 alone)
        {u"{0x01, 0x02}", {0x01, 0x02}, 0},
        {u"\u4E2D0x41", {0x41}, 0},                    // after a character that is no ASCII letter or digit
        {u"0x 41", {0x41}, 0},
        {u"0x", {}, 0},
        {u"x41", {0x41}, 0},
        {u"10x20", {0x10, 0x20}, 0},                   // "0x" inside a word: the x is skipped
        {u"a0x41", {0xA0, 0x41}, 0},
        {u"0x41\n0x4 0x42", {}, 2},                    // is it 40 42 or 04 42? Neither is sent.
        {u"41\r\n42\r\n5 0x00", {}, 3},
        {u"0x4\n0x42", {0x42}, 0},                     // a lone digit at the end of a line is dropped, as ever
    };
    for (const Case& c : cases) {
        const HexBytes hex = HexTextToBytes(QString::fromUtf16(c.text));
        const std::string label = QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(std::vector<std::uint8_t>(hex.bytes.begin(), hex.bytes.end()), c.bytes) << label;
        EXPECT_EQ(hex.unclearLine, c.unclearLine) << label;
    }
}
