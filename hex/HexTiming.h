// Timing of the hex parsers: each is called HexRepeatCount times on
// HexSample between two readings of the tick counter.
#pragma once

#include <cstdint>

#include "hex/HexParsers.h"
#include "rtl/Classes.h"

// The sample text and the number of calls per measurement. The program never
// changes them; tests may.
extern AnsiString HexSample;
extern int32_t HexRepeatCount;

// The millisecond counter the harness reads; GetTickCount unless a test
// puts another one in its place.
using TickSource = uint32_t (*)();
extern TickSource HexTickSource;

// Calls parser HexRepeatCount times on HexSample (none when the count is 0 or
// less), storing each value in result, and returns the milliseconds between
// the two readings of the counter, taken in unsigned 32-bit arithmetic.
int32_t TimeHexParser(HexParser parser, uint32_t& result);

// The parsers in the order they are timed, with the format of their line.
struct HexTimingRow {
    HexParser parser;
    const char* format;
};
inline constexpr HexTimingRow HexTimingRows[] = {
    {HexToInt0, "HexToInt0 (%dms): %u."},
    {HexToInt_plimo2, "HexToInt_plimo2 (%dms): %u."},
    {HexToInt2, "HexToInt2 (%dms): %u."},
    {HexToInt3, "HexToInt3 (%dms): %u."},
};

// The log line of one measurement.
AnsiString HexTimingLine(const HexTimingRow& row, int32_t ms, uint32_t result);

// Times each parser in turn and appends its line to log as soon as it is
// measured, so the lines of earlier parsers stay when a later step fails.
void RunHexTimings(TStrings& log);
