#include "hex/HexParsers.h"

// The loops below count down over a byte pointer and are unrolled: with the
// short texts the parsers are timed on, the loop overhead is a large share.

uint32_t HexToInt0(const AnsiString& text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    uint32_t value = 0;
#pragma GCC unroll 4
    for (std::size_t n = text.size(); n != 0; --n, ++p) {
        const uint8_t x = *p | 0x20;  // folds 'A'..'F' onto 'a'..'f'
        // In 8-bit arithmetic x - 0x30 is 0..9 only for '0'..'9': anything
        // below 0x30 wraps far above 9.
        uint8_t d = x - 0x30;
        if (d > 9) {
            d = static_cast<uint8_t>(x - 0x57);
            if (static_cast<uint8_t>(d - 10) > 5) return 0;  // not 'a'..'f'
        }
        value = (value << 4) | d;
    }
    return value;
}

uint32_t HexToInt2(const AnsiString& text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    uint32_t value = 0;
#pragma GCC unroll 4
    for (std::size_t n = text.size(); n != 0; --n, ++p) {
        const int32_t v = HexDigitValues[*p];
        if (v & 16) return 0;
        value = value * 16 + static_cast<uint32_t>(v);
    }
    return value;
}

uint32_t HexToInt_plimo2(const AnsiString& text) {
    const std::size_t length = text.size();
    const std::size_t n = length < 8 ? length : 8;
    const auto* p = reinterpret_cast<const uint8_t*>(text.data()) + length;
    uint32_t value = 0;
#pragma GCC unroll 8
    for (std::size_t k = 0; k < n; ++k) value += HexPositionTable[k][*--p];
    return value;
}

uint32_t HexToInt3(const AnsiString& text) { return HexPairsToLittleEndian(text.c_str()); }
