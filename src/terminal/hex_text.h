// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Conversions between bytes and hexadecimal text, shared by the terminal and the test console.
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstddef>
#include <cstdint>

namespace rt {

// "0".."9" for 0..9, "A".."F" for 10..15; only the low four bits of `value` count.
char HexDigit(std::uint8_t value);

// The value of a hexadecimal digit in either case, -1 for any other character.
int HexValue(char16_t c);

// Writes two upper-case digits and a blank per byte, then a zero terminator, into `out`
// (room for 3n + 1 characters). Returns 3n; for n <= 0 only the terminator is written and 0 returned.
int BytesToHexText(const std::uint8_t* bytes, std::int32_t n, char* out);
// The same text as a string: "01 AB FF " for 0x01 0xAB 0xFF.
QString BytesToHexText(const std::uint8_t* bytes, std::size_t count);

// Why a text gives no bytes.
enum class HexFault {
    None,
    NotHex,      // a character that is no hexadecimal digit, separator or "0x" prefix
    OddDigits,   // a run of digits that does not split into pairs: which bytes are meant is unclear
    BarePrefix,  // "0x" with no digits after it
};

// Hexadecimal digit pairs read from a text, or where the text first stops being that.
struct HexBytes {
    QByteArray bytes;  // empty when there is a fault
    HexFault fault = HexFault::None;
    int line = 0;      // of the fault, from 1
    int column = 0;    // of the fault, from 1, in characters
    QString text;      // the faulty text: the run of digits, or the rest of the word from the bad character
};

// Reads a text of hexadecimal bytes: each byte two digits (either case), pairs written apart or run
// together ("55AA03"), each run optionally led by "0x" or "0X" ("0x41", "0x410x42"). Between runs:
// white space (blank, tab, and the like), commas (also the full-width one) and line breaks (CR, LF,
// CR LF, U+2028, U+2029). Anything else, and a run with an odd number of digits, is a fault: no bytes
// then, and the first fault is described. A word with a bad character is reported by that character
// before a run in it with an odd digit count.
HexBytes HexTextToBytes(QStringView text);

} // namespace rt
