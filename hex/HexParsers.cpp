#include "hex/HexParsers.h"

uint32_t HexToInt0(const AnsiString& text) {
    uint32_t value = 0;
    for (const char ch : text) {
        const uint8_t x = static_cast<uint8_t>(ch) | 0x20;
        if (x < 0x30) return 0;
        uint8_t d = x - 0x30;
        if (d > 9) {
            d = static_cast<uint8_t>(x - 0x57);
            if (d < 10 || d > 15) return 0;
        }
        value = (value << 4) | d;
    }
    return value;
}

uint32_t HexToInt2(const AnsiString& text) {
    uint32_t value = 0;
    for (const char ch : text) {
        const int32_t v = HexDigitValues[static_cast<uint8_t>(ch)];
        if (v & 16) return 0;
        value = value * 16 + static_cast<uint32_t>(v);
    }
    return value;
}

uint32_t HexToInt_plimo2(const AnsiString& text) {
    const std::size_t length = text.size();
    const std::size_t n = length < 8 ? length : 8;
    const auto* end = reinterpret_cast<const uint8_t*>(text.data()) + length;
    uint32_t value = 0;
    for (std::size_t k = 0; k < n; ++k) value += HexPositionTable[k][end[-1 - static_cast<std::ptrdiff_t>(k)]];
    return value;
}

uint32_t HexToInt3(const AnsiString& text) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    HexPairsToBytes(text.c_str(), bytes, 4);
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
