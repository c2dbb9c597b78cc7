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

// Hexadecimal digit pairs read from a text.
struct HexBytes {
    QByteArray bytes;
    // The line (from 1) where a "0x" follows a lone digit, so which bytes are meant is unclear; the text
    // gives no bytes then. 0: none.
    int unclearLine = 0;
};

// Reads hexadecimal digit pairs from `text`, line by line, every one of them. Anything but 0-9, A-F,
// a-f is skipped, also between the two digits of a pair. Pairing starts afresh on every line: a digit
// left over at the end of a line is dropped. A pair may be written with a "0x" or "0X" in front
// ("0x41 0x42" is 41 42) where the "0x" begins a word, that is, does not follow a letter or digit.
// Lines are the text's own lines (CR, LF, CR LF, U+2028, U+2029), never rows produced by wrapping in a
// window.
HexBytes HexTextToBytes(QStringView text);

} // namespace rt
