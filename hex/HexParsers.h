// Four ways of reading a text of hex digits as an unsigned 32-bit number,
// each by its own technique, and their two fixed tables. None of them fails:
// a text that is no clean hex number gives 0 or what could be read of it.
#pragma once

#include <array>
#include <cstdint>

#include "rtl/SysUtils.h"  // HexPairsToBytes
#include "rtl/System.h"

using HexParser = uint32_t (*)(const AnsiString&);

// Digit value of every byte: 0..15 for the 22 hex digits, 16 for any other
// byte. 16 is the only entry with bit 4 set, which marks a non-digit.
inline constexpr std::array<int32_t, 256> HexDigitValues = [] {
    std::array<int32_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        if (c >= '0' && c <= '9') table[c] = c - '0';
        else if (c >= 'A' && c <= 'F') table[c] = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') table[c] = c - 'a' + 10;
        else table[c] = 16;
    }
    return table;
}();

// Row k holds, for each byte, its digit value shifted into the k-th 4-bit
// field (k = 0 for the last character of the text); 0 for a non-digit.
inline constexpr std::array<std::array<uint32_t, 256>, 8> HexPositionTable = [] {
    std::array<std::array<uint32_t, 256>, 8> table{};
    for (int k = 0; k < 8; ++k)
        for (int c = 0; c < 256; ++c)
            table[k][c] = HexDigitValues[c] < 16 ? static_cast<uint32_t>(HexDigitValues[c]) << (4 * k) : 0u;
    return table;
}();

// Character arithmetic: OR 0x20 folds the case, then range tests. Any byte
// that does not fold onto '0'..'9' or 'a'..'f' makes the result 0; so the
// control bytes 0x10..0x19 count as the digits 0..9. Keeps the last 8 digits.
uint32_t HexToInt0(const AnsiString& text);
// One lookup in HexDigitValues and one bit test per character; a non-digit
// makes the result 0. Keeps the last 8 digits.
uint32_t HexToInt2(const AnsiString& text);
// One lookup in HexPositionTable and one addition per character, no test: a
// non-digit reads as the digit 0. Only the last 8 characters of a longer text
// count, so the table's 8 rows are never overrun.
uint32_t HexToInt_plimo2(const AnsiString& text);
// HexPairsToLittleEndian: the digit pairs come out in reverse order.
uint32_t HexToInt3(const AnsiString& text);

// HexPairsToBytes into a 4-byte buffer, read as one little-endian unsigned
// 32-bit value: the first pair of text is the least significant byte. Bytes
// that the conversion does not write are 0: 'ABC' gives 0xAB, the empty
// text 0.
inline uint32_t HexPairsToLittleEndian(const char* text) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    HexPairsToBytes(text, bytes, 4);
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
