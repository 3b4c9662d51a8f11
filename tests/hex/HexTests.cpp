/*
 * Checks the hex digit tables, the four text-to-number parsers, the loop that times them and the
 * caption of the hex-to-float command. Fixed tables of texts pin the parsers' results, and random
 * texts set the shared byte-pair conversion beside a small model. The timing tests work through
 * two globals, HexRepeatCount and HexTickSource, which a test sets before it starts a run and the
 * fixture sets back afterwards. Scripted tick values make the printed times exact, while one test
 * reads the real counter and allows for its granularity.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "hex/HexFloat.h"
#include "hex/HexTiming.h"
#include "tests/support/ScopedLocale.h"

namespace {

TEST(HexTables, FixedContents) {
    static_assert(HexDigitValues['0'] == 0 && HexDigitValues['9'] == 9);
    static_assert(HexDigitValues['A'] == 10 && HexDigitValues['f'] == 15);
    // 16 marks a byte that is no digit. It is bit 4 alone and lies outside 0 to 15, so the loop
    // below can tell digits from the rest by testing that one bit.
    static_assert(HexDigitValues['G'] == 16 && HexDigitValues[0] == 16 && HexDigitValues[0xFF] == 16);
    // Row k holds the digit already shifted to place k from the right: 9 << 28 is 0x90000000, and
    // 10 << 8 is 0xA00.
    static_assert(HexPositionTable[7]['9'] == 0x90000000u && HexPositionTable[2]['a'] == 0xA00u);
    int digits = 0;
    for (int c = 0; c < 256; ++c) {
        const bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        digits += digit;
        EXPECT_EQ((HexDigitValues[c] & 16) != 0, !digit) << c;
        for (int k = 0; k < 8; ++k) {
            const uint32_t want = digit ? static_cast<uint32_t>(HexDigitValues[c]) << (4 * k) : 0;
            EXPECT_EQ(HexPositionTable[k][c], want) << "row " << k << " byte " << c;
        }
    }
    EXPECT_EQ(digits, 22);
}

// The results of the four parsers on the same texts, side by side.
TEST(HexParsers, ResultTable) {
    struct Case { std::string text; uint32_t h0, h2, plimo2, h3; };
    // In "12G4" the bad digit counts as 0 for HexToInt_plimo2, giving 0x1204, while HexToInt3
    // computes 16 * -1 + 4 = -12, keeps the byte 0xF4 and puts it above 0x12. HexToInt3 takes the
    // first four pairs, lowest byte first, and drops an odd last character, so "ABC" gives 0xAB.
    // The text with a NUL is built with its length, and its literal is split because "\034" would
    // be one octal escape.
    const Case cases[] = {
        {"ABCD1234", 0xABCD1234, 0xABCD1234, 0xABCD1234, 0x3412CDAB},
        {"abcd1234", 0xABCD1234, 0xABCD1234, 0xABCD1234, 0x3412CDAB},
        {"AbCd1234", 0xABCD1234, 0xABCD1234, 0xABCD1234, 0x3412CDAB},
        {"FFFFFFFF", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {"0000000A", 10, 10, 10, 0x0A000000},
        {"123456789", 0x23456789, 0x23456789, 0x23456789, 0x78563412},  // plimo2: last 8 characters
        {"12G4", 0, 0, 0x1204, 0x0000F412},
        {"0x1F", 0, 0, 0x1F, 0},
        {" 1F", 0, 0, 0x1F, 0},
        {"A\x15", 0xA5, 0, 0xA0, 0},
        {"ABC", 0xABC, 0xABC, 0xABC, 0xAB},
        {"", 0, 0, 0, 0},
        {"\x10\x19", 0x09, 0, 0, 0},
        {"1:2;", 0, 0, 0x1020, 0x1F0F},
        {std::string("12\0" "34", 5), 0, 0, 0x12034, 0x12},
        {"\xFF" "1", 0, 0, 1, 0},
        {"DEADBEEFCAFEBABE", 0xCAFEBABE, 0xCAFEBABE, 0xCAFEBABE, 0xEFBEADDE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexToInt0(c.text), c.h0) << "HexToInt0 '" << c.text << "'";
        EXPECT_EQ(HexToInt2(c.text), c.h2) << "HexToInt2 '" << c.text << "'";
        EXPECT_EQ(HexToInt_plimo2(c.text), c.plimo2) << "HexToInt_plimo2 '" << c.text << "'";
        EXPECT_EQ(HexToInt3(c.text), c.h3) << "HexToInt3 '" << c.text << "'";
    }
}

// HexPairsToLittleEndian, which HexToInt3 and the hex-to-float command share,
// beside a model of the byte-pair conversion written from its rules, on
// random texts of the bytes around '0'..'f'.
TEST(HexPairsToLittleEndian, AgreesWithAModelOfTheConversion) {
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    // -1 for the characters of '0'..'f' that are no hex digit.
    const auto v = [](int c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    // The range also holds characters that are no digits, such as ':' and 'G'. They do not end the
    // conversion but enter it with the value -1.
    const auto inRange = [](int c) { return c >= 0x30 && c <= 0x66; };
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 11, ' ');
        // The 59 values reach two characters past each end of the accepted range. None is NUL, so
        // c_str() shows the parser the whole text.
        for (char& c : text) c = static_cast<char>(0x2E + random() % 0x3B);  // 0x2E..0x68
        uint32_t model = 0;
        for (std::size_t i = 0; i < 4 && 2 * i + 1 < text.size(); ++i) {
            const int h = text[2 * i], l = text[2 * i + 1];
            if (!inRange(h) || !inRange(l)) break;
            // The mask comes before the shift, or a negative sum would spill into the higher
            // bytes: "::" gives -16 - 1 = -17, which is kept as 0xEF.
            model |= static_cast<uint32_t>((16 * v(h) + v(l)) & 0xFF) << (8 * i);
        }
        ASSERT_EQ(HexPairsToLittleEndian(text.c_str()), model) << "seed " << seed << ", text '" << text << "'";
    }
}

TEST(HexParsers, ExactlyThe32BytesOfCharacterArithmetic) {
    // HexToInt0 accepts '0'..'9', 'A'..'F', 'a'..'f' and 0x10..0x19;
    // HexToInt2 only the 22 digits.
    int accepted0 = 0, accepted2 = 0;
    for (int c = 1; c < 256; ++c) {
        // The leading '1' makes an accepted '0' visible: "10" gives 0x10, whereas a rejected
        // character makes the whole result 0.
        const std::string text{'1', static_cast<char>(c)};
        accepted0 += HexToInt0(text) != 0;
        accepted2 += HexToInt2(text) != 0;
    }
    EXPECT_EQ(accepted0, 32);
    EXPECT_EQ(accepted2, 22);
}

// ---- timing harness --------------------------------------------------------

class Timing : public ::testing::Test {
protected:
    // Both globals outlive a test, so a scripted counter left in place would run dry in the next
    // timing.
    void TearDown() override {
        HexRepeatCount = 10000000;
        HexTickSource = GetTickCount;
    }
    static inline std::vector<uint32_t> ticks;
    // Hands out the ticks in order. A test must supply one for each reading, two per timed parser,
    // because front() on an empty vector is undefined.
    static uint32_t ScriptedTicks() {
        const uint32_t t = ticks.front();
        ticks.erase(ticks.begin());
        return t;
    }
    static inline int calls = 0;
    // The address check shows that the parser gets HexSample itself and no copy. Returning the
    // running count lets a test see which call's value was kept last.
    static uint32_t Counting(const AnsiString& text) {
        EXPECT_EQ(&text, &HexSample);
        return static_cast<uint32_t>(++calls);
    }
};

TEST_F(Timing, EveryCallIsMadeAndTheLastValueKept) {
    for (int32_t count : {1, 7, 100000}) {
        HexRepeatCount = count;
        calls = 0;
        uint32_t result = 0;
        TimeHexParser(Counting, result);
        EXPECT_EQ(calls, count);
        EXPECT_EQ(result, static_cast<uint32_t>(count));
    }
}

TEST_F(Timing, NoCallForACountOfZeroOrLess) {
    for (int32_t count : {0, -1, INT32_MIN}) {
        HexRepeatCount = count;
        calls = 0;
        uint32_t result = 77;
        HexTickSource = ScriptedTicks;
        // The counter is still read twice when no call is made, hence the 3 ms, and the result
        // keeps its 77.
        ticks = {100, 103};
        EXPECT_EQ(TimeHexParser(Counting, result), 3);
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(result, 77u);
    }
}

TEST_F(Timing, CounterWrapGivesTheTrueDifference) {
    HexRepeatCount = 1;
    HexTickSource = ScriptedTicks;
    uint32_t result = 0;
    // It takes 6 ticks to reach the wrap to 0 and 10 more after it: 16 in unsigned arithmetic.
    ticks = {4294967290u, 10u};
    EXPECT_EQ(TimeHexParser(HexToInt2, result), 16);
    EXPECT_EQ(result, 0xABCD1234u);
}

TEST_F(Timing, LinesInOrderWithUnsignedResults) {
    HexRepeatCount = 1000;
    HexTickSource = ScriptedTicks;
    // One pair of readings for each of the four lines: 250, 0, 4 and 0 ms.
    ticks = {0, 250, 1000, 1000, 5, 9, 0, 0};
    TStringList log;
    RunHexTimings(log);
    EXPECT_EQ(log.Lines(), (std::vector<AnsiString>{
                               "HexToInt0 (250ms): 2882343476.",
                               "HexToInt_plimo2 (0ms): 2882343476.",
                               "HexToInt2 (4ms): 2882343476.",
                               "HexToInt3 (0ms): 873647531.",
                           }));
    const HexTimingRow row = HexTimingRows[0];
    EXPECT_EQ(HexTimingLine(row, -1, 0xFFFFFFFFu), "HexToInt0 (-1ms): 4294967295.");
}

// The real counter gives the milliseconds that pass between its readings:
// a run of calls that each take 2 ms, timed by the steady clock around it.
TEST_F(Timing, TheRealCounterCountsTheMillisecondsThatPass) {
    HexRepeatCount = 10;
    uint32_t result = 0;
    const auto before = std::chrono::steady_clock::now();
    const int32_t ms = TimeHexParser(
        [](const AnsiString& text) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return HexToInt0(text);
        },
        result);
    const auto passed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count();
    // The two readings lie inside the steady clock's; each may be up to one
    // millisecond off where the count turns over.
    EXPECT_GE(ms, 20 - 1);
    EXPECT_LE(ms, passed + 1);
    EXPECT_EQ(result, 0xABCD1234u);
}

// ---- hex to float ----------------------------------------------------------

TEST(HexFloat, CaptionTextUnderBothSeparators) {
    {
        USE_LOCALE("C");
        EXPECT_EQ(HexFloatCaption(), "0.00999999977648258");
    }
    {
        USE_LOCALE("de_DE.UTF-8");
        EXPECT_EQ(HexFloatCaption(), "0,00999999977648258");
    }
}

}  // namespace
