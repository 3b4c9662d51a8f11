// The hex-to-float command: eight hex digits read as the bytes of a
// single-precision number.
#pragma once

#include "rtl/System.h"

// The caption text of the hex-to-float command: "0AD7233C" read as the bytes
// of a little-endian single-precision number, 15 significant digits.
AnsiString HexFloatCaption();
