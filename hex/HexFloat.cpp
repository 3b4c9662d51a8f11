/*
 * Formats one fixed float, bits 0x3C23D70A, whose 15 digits read 0.00999999977648258.
 */
#include "hex/HexFloat.h"

#include <bit>

#include "hex/HexParsers.h"
#include "rtl/SysUtils.h"

AnsiString HexFloatCaption() {
    return FloatToStr(static_cast<long double>(std::bit_cast<float>(HexPairsToLittleEndian("0AD7233C"))));
}
