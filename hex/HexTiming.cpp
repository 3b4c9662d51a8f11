#include "hex/HexTiming.h"

AnsiString HexSample = "ABCD1234";
int32_t HexRepeatCount = 10000000;
TickSource HexTickSource = GetTickCount;

int32_t TimeHexParser(HexParser parser, uint32_t& result) {
    const uint32_t t0 = HexTickSource();
    const int32_t n = HexRepeatCount;
    // The volatile store keeps every value stored; the empty asm makes the
    // parser an unknown value in every round, so each call is really made
    // through the pointer and none is hoisted, merged or dropped.
    volatile uint32_t* const out = &result;
    for (int32_t i = 0; i < n; ++i) {
        asm volatile("" : "+r"(parser));
        *out = parser(HexSample);
    }
    return static_cast<int32_t>(HexTickSource() - t0);
}

AnsiString HexTimingLine(const HexTimingRow& row, int32_t ms, uint32_t result) {
    return Format(row.format, ms, result);
}

void RunHexTimings(TStrings& log) {
    uint32_t result = 0;
    for (const HexTimingRow& row : HexTimingRows) {
        const int32_t ms = TimeHexParser(row.parser, result);
        log.Add(HexTimingLine(row, ms, result));
    }
}
