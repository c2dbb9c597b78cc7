// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/hex_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rt;

namespace {

// EXPECT_EQ records a failure without stopping, so the test still gets the bytes. The message
// names the column and the offending text. Returning a vector lets mismatches print element by
// element.
std::vector<std::uint8_t> convert(const QString& text)
{
    const HexBytes hex = HexTextToBytes(text);
    EXPECT_EQ(hex.fault, HexFault::None) << text.toStdString() << " at " << hex.column << ": "
                                         << hex.text.toStdString();
    return {hex.bytes.begin(), hex.bytes.end()};
}

} // namespace

TEST(HexDigit, MapsEachNibbleToUpperCase)
{
    const std::string expected = "0123456789ABCDEF";
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ(HexDigit(static_cast<std::uint8_t>(v)), expected[static_cast<std::size_t>(v)]) << v;
    // 0x3C has the low nibble 0xC, so only those four bits decide the digit.
    EXPECT_EQ(HexDigit(0x3C), 'C');  // outside 0..15: the low four bits count
}

TEST(BytesToHexText, WritesPairsBlanksAndTerminator)
{
    const std::uint8_t bytes[] = {0x01, 0xAB, 0xFF};
    char out[16];
    // Filling with 'x' first shows exactly which characters the call writes.
    std::fill(std::begin(out), std::end(out), 'x');
    // Each byte takes three characters, two upper-case digits and a blank, so three bytes give 9.
    // The terminating NUL is written but not counted.
    EXPECT_EQ(BytesToHexText(bytes, 3, out), 9);
    EXPECT_STREQ(out, "01 AB FF ");
    EXPECT_EQ(BytesToHexText(bytes, std::size_t{3}), QStringLiteral("01 AB FF "));

    // A zero or negative count writes only the terminator. out[1] staying 'x' shows that nothing
    // past it was touched.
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
    // 256 bytes take 3 * 256 = 768 characters, plus one for the NUL.
    std::vector<char> text(3 * 256 + 1);
    ASSERT_EQ(BytesToHexText(all.data(), 256, text.data()), 768);
    EXPECT_EQ(convert(QString::fromLatin1(text.data())), all);
}

// The separators here are blanks, tabs, CR, LF, U+2028, U+2029, commas, the full-width comma, the
// ideographic space and the no-break space. Pairs may also run together, and a 0x prefix starts a
// run. Text with no pairs gives no bytes and no fault.
TEST(HexTextToBytes, ReadsPairsApartOrRunTogether)
{
    struct Case {
        const char16_t* text;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {u"0a1B", {0x0A, 0x1B}},
        {u"55AA03", {0x55, 0xAA, 0x03}},
        {u"0a 1B\n23", {0x0A, 0x1B, 0x23}},
        {u"AB\r\n12\r34\u202956\u202878", {0xAB, 0x12, 0x34, 0x56, 0x78}},
        {u"ff,FF, fF\tFf", {0xFF, 0xFF, 0xFF, 0xFF}},
        {u" \t\n55 ,, AA\n\n", {0x55, 0xAA}},
        {u"55\uFF0CAA\u300003\u00A004", {0x55, 0xAA, 0x03, 0x04}},  // as typed with a Chinese input method
        {u"0x41 0x42", {0x41, 0x42}},                   // not 04 10 42
        {u"0X41,0x4a,0xFF", {0x41, 0x4A, 0xFF}},
        {u"0x4142", {0x41, 0x42}},
        {u"0x410x42", {0x41, 0x42}},                    // a 0x after a whole pair starts a new run
        {u"410X42", {0x41, 0x42}},
        {u"0x00 00", {0x00, 0x00}},
        {u"", {}},
        {u" ,\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(convert(QString::fromUtf16(c.text)), c.bytes) << QString::fromUtf16(c.text).toStdString();
}

// Line and column count from 1. CR LF, a lone CR and U+2029 each end a line. On any fault the
// bytes are empty.
TEST(HexTextToBytes, AnythingElseIsAFaultNamedWithItsPlace)
{
    struct Case {
        const char16_t* text;
        HexFault fault;
        int line, column;
        const char16_t* bad;
    };
    using F = HexFault;
    // For NotHex, the reported text runs from the first bad character to the next blank or comma,
    // so ';', ':' and '-' stay inside it. For example, "55:AA" reports ":AA" at column 3. An odd
    // run, such as the lone "1" at column 15 of "55 AA 03 0x41 1", is reported whole.
    const Case cases[] = {
        {u"55 AA 03 0x41 zz 1", F::NotHex, 1, 15, u"zz"},     // not 55 AA 03 41 with zz and 1 dropped
        {u"55 AA 03 0x41 1", F::OddDigits, 1, 15, u"1"},
        {u"0a 1B\nc\n2 3", F::OddDigits, 2, 1, u"c"},
        {u"A B", F::OddDigits, 1, 1, u"A"},                    // 0A 0B or AB?
        {u"ABC\n12", F::OddDigits, 1, 1, u"ABC"},
        {u"12\r\n\r\n  ABC", F::OddDigits, 3, 3, u"ABC"},    // CR LF is one line break
        {u"12\r\rABC", F::OddDigits, 3, 1, u"ABC"},
        {u"A\rB", F::OddDigits, 1, 1, u"A"},
        {u"1\u20292", F::OddDigits, 1, 1, u"1"},
        {u"55AA0", F::OddDigits, 1, 1, u"55AA0"},
        {u"0x4\n0x42", F::OddDigits, 1, 1, u"0x4"},
        {u"0x41\n0x4 0x42", F::OddDigits, 2, 1, u"0x4"},
        {u"41\r\n42\r\n5 0x00", F::OddDigits, 3, 1, u"5"},
        {u"0x41 0x", F::BarePrefix, 1, 6, u"0x"},
        {u"0X 41", F::BarePrefix, 1, 1, u"0X"},
        {u"0x", F::BarePrefix, 1, 1, u"0x"},
        {u"0x0x41", F::BarePrefix, 1, 1, u"0x"},
        {u"ff,FF;fF-Ff", F::NotHex, 1, 6, u";fF-Ff"},
        {u"zz:1-2,g3", F::NotHex, 1, 1, u"zz:1-2"},
        {u"55:AA", F::NotHex, 1, 3, u":AA"},
        {u"\t4\u00015", F::NotHex, 1, 3, u"\u00015"},          // a control character
        {u"\u4E2DA\u6587B", F::NotHex, 1, 1, u"\u4E2DA\u6587B"},
        {u"\U0001F600 zz", F::NotHex, 1, 1, u"\U0001F600"},
        {u"41 \U0001F600 zz", F::NotHex, 1, 4, u"\U0001F600"},
        {u"\u4E2D0x41", F::NotHex, 1, 1, u"\u4E2D0x41"},
        {u"41\n\u4E2D\u6587 zz", F::NotHex, 2, 1, u"\u4E2D\u6587"},
        {u"\u00E91\u00E92", F::NotHex, 1, 1, u"\u00E91\u00E92"},
        {u"\uFF21\uFF22\uFF11\uFF12", F::NotHex, 1, 1, u"\uFF21\uFF22\uFF11\uFF12"},  // full-width digits are not digits
        {u"xyz, qrst!", F::NotHex, 1, 1, u"xyz"},
        {u"x41", F::NotHex, 1, 1, u"x41"},
        {u"{0x01, 0x02}", F::NotHex, 1, 1, u"{0x01"},
        {u"10x20", F::NotHex, 1, 3, u"x20"},                  // 10 20, or 01 0x20?
        {u"a0x41", F::NotHex, 1, 3, u"x41"},
        {u"41\n42 43zz 4", F::NotHex, 2, 6, u"zz"},           // a bad character before an odd run after it
        {u"ABCzz", F::NotHex, 1, 4, u"zz"},                    // and before an odd run in its own word
        {u"41;42", F::NotHex, 1, 3, u";42"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        const HexBytes hex = HexTextToBytes(text);
        EXPECT_EQ(hex.fault, c.fault);
        EXPECT_EQ(hex.line, c.line);
        EXPECT_EQ(hex.column, c.column);
        EXPECT_EQ(hex.text, QString::fromUtf16(c.bad));
        EXPECT_TRUE(hex.bytes.isEmpty());
    }
}

TEST(HexTextToBytes, TakesEveryPairWithoutALimit)
{
    QString pairs;
    std::vector<std::uint8_t> expected;
    for (int i = 0; i < 2000; ++i) {
        // Each value is written as two lower-case hex digits with a blank after it, and a line
        // break follows every 30th pair.
        pairs += QStringLiteral("%1 ").arg(i % 256, 2, 16, QLatin1Char('0'));
        expected.push_back(static_cast<std::uint8_t>(i % 256));
        if (i % 30 == 29)
            pairs += QLatin1Char('\n');
    }
    EXPECT_EQ(convert(pairs), expected);
    // 2048 digits run together make 1024 pairs. One more digit makes the single run odd, so the
    // fault text is all 2049 characters.
    EXPECT_EQ(convert(QString(2048, QLatin1Char('7'))).size(), 1024u);
    const HexBytes odd = HexTextToBytes(QString(2049, QLatin1Char('7')));
    EXPECT_EQ(odd.fault, HexFault::OddDigits);
    EXPECT_EQ(odd.text.size(), 2049);
}
