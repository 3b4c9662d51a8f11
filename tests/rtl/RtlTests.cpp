#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "rtl/Classes.h"
#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "tests/support/ScopedLocale.h"

namespace {

TEST(FileNames, ExtractFileNameAndChangeFileExt) {
    struct Case { const char* path; const char* name; const char* bare; };
    const Case cases[] = {
        {"C:\\abc.doc", "abc.doc", "abc"},
        {"abc.doc", "abc.doc", "abc"},
        {"C:abc.tar.gz", "abc.tar.gz", "abc.tar"},
        {"D:\\dir.x\\noext", "noext", "noext"},
        {"D:\\dir\\", "", ""},
        {".profile", ".profile", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ChangeFileExt(ExtractFileName(c.path), ""), c.bare) << c.path;
    }
    // The extension test looks at the last of '.', '\' and ':' in the text
    // it is given.
    EXPECT_EQ(ChangeFileExt("dir.x\\file", ""), "dir.x\\file");
    EXPECT_EQ(ChangeFileExt("a.b", ".c"), "a.c");
}

TEST(TextRoutines, ReplaceFirstAndStartsStr) {
    EXPECT_EQ(ReplaceFirst("TSPLAYAREATSPLAYAREA2", "TSPLAYAREA", ""), "TSPLAYAREA2");
    EXPECT_EQ(ReplaceFirst("xTSPLAYAREA", "TSPLAYAREA", ""), "x");
    EXPECT_EQ(ReplaceFirst("tsplayarea", "TSPLAYAREA", ""), "tsplayarea");
    EXPECT_EQ(ReplaceFirst("abc", "", "x"), "abc");
    EXPECT_TRUE(StartsStr("TSPLAYAREA", "TSPLAYAREA"));
    EXPECT_TRUE(StartsStr("TSPLAYAREA", "TSPLAYAREAMain"));
    EXPECT_FALSE(StartsStr("TSPLAYAREA", "TSPlayAreaMain"));
    EXPECT_FALSE(StartsStr("TSPLAYAREA", "xTSPLAYAREA"));
    EXPECT_FALSE(StartsStr("TSPLAYAREA", "TSPLAY"));
    EXPECT_FALSE(StartsStr("TSPLAYAREA", ""));
}

// Names of encodings, form identifiers: ASCII letters only fold, in any
// locale; a Latin-1 letter is not an ASCII one.
TEST(TextRoutines, SameTextAscii) {
    struct Case { std::string_view a, b; bool same; };
    const Case cases[] = {
        {"UTF-8", "utf-8", true}, {"Object", "OBJECT", true}, {"", "", true}, {"@[`{", "@[`{", true},
        {"utf-8", "utf8", false}, {"a", "ab", false}, {"@", "`", false}, {"[", "{", false},
        {"\xC9", "\xE9", false}, {"\xC9t\xC9", "\xC9T\xC9", true},
    };
    USE_LOCALE("de_DE.ISO-8859-1");  // where tolower() would fold the Latin-1 pair
    for (const Case& c : cases) EXPECT_EQ(SameTextAscii(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(FormatRoutine, SignedAndUnsignedDecimal) {
    EXPECT_EQ(Format("HexToInt0 (%dms): %u.", 250, 2882343476u), "HexToInt0 (250ms): 2882343476.");
    EXPECT_EQ(Format("%d %u", -1, 0xFFFFFFFFu), "-1 4294967295");
    EXPECT_EQ(Format("(%dms)", 0), "(0ms)");
    EXPECT_EQ(Format("%s", ""), "");
}

TEST(VariantText, NullIsRefusedTextPasses) {
    USE_LOCALE("C.UTF-8");
    const Variant null;
    EXPECT_TRUE(null.IsNull());
    try {
        (void)null.AsAnsiString();
        FAIL() << "Null converted";
    } catch (const EVariantTypeCastError& e) {
        EXPECT_STREQ(e.Message().c_str(), "Could not convert variant of type (Null) into type (String)");
    }
    EXPECT_EQ(Variant(u"").AsAnsiString(), "");
    EXPECT_EQ(static_cast<AnsiString>(Variant(u"TSPLAYAREA显示")), "TSPLAYAREA\xE6\x98\xBE\xE7\xA4\xBA");
}

TEST(Lines, SplitAtEveryKindOfBreak) {
    TStringList list;
    list.SetText("a\r\nb\nc\rd\r\n");
    EXPECT_EQ(list.Lines(), (std::vector<AnsiString>{"a", "b", "c", "d"}));
    list.SetText("a\n\nb");
    EXPECT_EQ(list.Lines(), (std::vector<AnsiString>{"a", "", "b"}));
    list.SetText("\r\n");
    EXPECT_EQ(list.Lines(), (std::vector<AnsiString>{""}));
    list.SetText("a\r\r\nb\n\rc\r");
    EXPECT_EQ(list.Lines(), (std::vector<AnsiString>{"a", "", "b", "", "c"}));
    list.SetText("\n\n");
    EXPECT_EQ(list.Lines(), (std::vector<AnsiString>{"", ""}));
    list.SetText("");
    EXPECT_EQ(list.Count(), 0);
    list.SetText("x\r\ny");
    EXPECT_EQ(list.Text(), "x\r\ny\r\n");
    EXPECT_THROW(list.Get(2), Exception);
    EXPECT_THROW(list.Get(-1), Exception);
    list.AddStrings(list);
    EXPECT_EQ(list.Lines(), (std::vector<AnsiString>{"x", "y", "x", "y"}));
}

TEST(Components, OwnerDestroysWhatItOwns) {
    static int destroyed = 0;
    struct Probe : TComponent {
        using TComponent::TComponent;
        ~Probe() override { ++destroyed; }
    };
    destroyed = 0;
    {
        TComponent owner;
        auto* a = new Probe(&owner);
        a->SetName("A");
        new Probe(a);
        delete new Probe(&owner);  // leaves its owner's list
        EXPECT_EQ(owner.ComponentCount(), 1);
        EXPECT_EQ(owner.FindComponent("A"), a);
        EXPECT_EQ(owner.FindComponent("B"), nullptr);
    }
    EXPECT_EQ(destroyed, 3);
}

// ---- code pages ------------------------------------------------------------

TEST(CodePages, Utf8Locale) {
    USE_LOCALE("C.UTF-8");
    EXPECT_TRUE(CodeSetIsUtf8());
    const WideString wide = u"D:\\显示模版\\模板3.htm \U0001F600";
    EXPECT_EQ(AnsiToWide(WideToAnsi(wide)), wide);
    // Invalid bytes become U+FFFD one by one; nothing is dropped.
    EXPECT_EQ(AnsiToWide("a\xFF" "b\xE6\x98"), u"a\uFFFDb\uFFFD\uFFFD");
    EXPECT_EQ(AnsiToWide("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
    EXPECT_EQ(AnsiToWide("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // surrogate
    EXPECT_EQ(WideToAnsi(WideString(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

TEST(CodePages, SurrogatePairs) {
    struct Case { char32_t codePoint; WideString units; };
    const Case cases[] = {
        {U'A', u"A"}, {0xFFFF, WideString(1, char16_t(0xFFFF))}, {0x10000, u"\U00010000"},
        {0x1F600, u"\U0001F600"}, {0x10FFFF, u"\U0010FFFF"},
    };
    for (const Case& c : cases) {
        WideString out = u"x";
        AppendUtf16(out, c.codePoint);
        EXPECT_EQ(out, u"x" + c.units) << static_cast<unsigned>(c.codePoint);
        if (c.units.size() == 2) {
            EXPECT_TRUE(IsSurrogatePairAt(out, 1));
            EXPECT_EQ(CodePointOfPair(out[1], out[2]), c.codePoint);
        }
    }
    const WideString lone = {u'a', char16_t(0xD83D), u'b', char16_t(0xDE00), char16_t(0xD83D)};
    for (std::size_t at = 0; at < lone.size() + 1; ++at) EXPECT_FALSE(IsSurrogatePairAt(lone, at)) << at;
}

TEST(CodePages, PosixLocaleIsAscii) {
    USE_LOCALE("C");
    EXPECT_FALSE(CodeSetIsUtf8());
    EXPECT_EQ(WideToAnsi(u"abc"), "abc");
    EXPECT_EQ(WideToAnsi(u"a显b\U0001F600c"), "a?b?c");
    EXPECT_EQ(AnsiToWide("a\xE6z"), u"a\uFFFDz");
    EXPECT_EQ(AnsiToWide(std::string("a\0b", 3)), (WideString{u'a', u'\0', u'b'}));
}

TEST(CodePages, Latin1Locale) {
    USE_LOCALE("de_DE.ISO-8859-1");
    EXPECT_STREQ(CurrentCodeSet(), "ISO-8859-1");
    EXPECT_EQ(WideToAnsi(u"Grüße 显"), "Gr\xFC\xDF" "e ?");
    EXPECT_EQ(AnsiToWide("Gr\xFC\xDF" "e"), u"Grüße");
    const std::string big(20000, '\xE9');
    EXPECT_EQ(AnsiToWide(big), WideString(20000, u'é'));
    EXPECT_EQ(WideToAnsi(WideString(20000, u'显')), std::string(20000, '?'));
}

// ---- float to text ---------------------------------------------------------

TEST(FloatText, FifteenDigitsHalfUp) {
    USE_LOCALE("C");
    struct Case { long double value; const char* text; };
    const Case cases[] = {
        {static_cast<long double>(0.01f), "0.00999999977648258"},
        {0.0L, "0"},
        {-0.0L, "0"},
        {1.0L, "1"},
        {-2.5L, "-2.5"},
        {0.5L, "0.5"},
        {100.0L, "100"},
        {123456789012345.0L, "123456789012345"},
        {999999999999999.0L, "999999999999999"},
        {1e15L, "1E15"},
        {-1e15L, "-1E15"},
        {1000000000000005.0L, "1.00000000000001E15"},  // tie on the 16th digit rounds up
        {1000000000000004.0L, "1E15"},
        {9999999999999995.0L, "1E16"},  // carry past the first digit
        {0.0001L, "0.0001"},
        {0.00015L, "0.00015"},
        {0.000015L, "1.5E-5"},
        {-2.5e-10L, "-2.5E-10"},
        {1.5e300L, "1.5E300"},
        {0.1L, "0.1"},
        {static_cast<long double>(0.1), "0.1"},
        {1.0L / 3.0L, "0.333333333333333"},
        {2.0L / 3.0L, "0.666666666666667"},
        {std::numeric_limits<long double>::denorm_min(), "3.64519953188247E-4951"},
        {std::numeric_limits<long double>::max(), "1.18973149535723E4932"},
    };
    for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << static_cast<double>(c.value);
    EXPECT_EQ(FloatToStr(std::numeric_limits<long double>::infinity()), "INF");
    EXPECT_EQ(FloatToStr(-std::numeric_limits<long double>::infinity()), "-INF");
    EXPECT_EQ(FloatToStr(std::nanl("")), "NAN");
}

TEST(FloatText, DigitsAfterTheSixteenthNeverRoundTwice) {
    USE_LOCALE("C");
    // 0.12345678901234549999... (exactly representable digits below): the
    // 16th digit is 4, so no rounding up although a rounding to 17 digits
    // would give ...455.
    const long double v = 0.1234567890123454999L;
    EXPECT_EQ(FloatToStr(v), "0.123456789012345");
    // A run of nines after the 16th digit: ...4999999 must not round up.
    const long double w = 1234567890123454.0L + 0.9990234375L;  // exact binary fraction
    EXPECT_EQ(FloatToStr(w), "1.23456789012345E15");
}

TEST(FloatText, DecimalSeparatorOfTheLocale) {
    USE_LOCALE("de_DE.UTF-8");
    EXPECT_EQ(DecimalSeparator(), ",");
    EXPECT_EQ(FloatToStr(static_cast<long double>(0.01f)), "0,00999999977648258");
    EXPECT_EQ(FloatToStr(-1.5e-5L), "-1,5E-5");
    EXPECT_EQ(FloatToStr(12.25L), "12,25");
}

// ---- HexPairsToBytes -------------------------------------------------------

TEST(HexPairs, ConversionExamples) {
    struct Case { const char* text; int size; int count; std::vector<uint8_t> bytes; };
    const Case cases[] = {
        {"ABCD1234", 4, 4, {0xAB, 0xCD, 0x12, 0x34}},
        {"0AD7233C", 4, 4, {0x0A, 0xD7, 0x23, 0x3C}},
        {"abcd1234ff", 4, 4, {0xAB, 0xCD, 0x12, 0x34}},
        {"12G4", 4, 2, {0x12, 0xF4}},
        {"1:2;", 4, 2, {0x0F, 0x1F}},
        {"1g", 4, 0, {}},
        {"ABC", 4, 1, {0xAB}},
        {"", 4, 0, {}},
        {"ABCD", 0, 0, {}},
        {"ABCD", -3, 0, {}},
        {"ABCD", 1, 1, {0xAB}},
        {"AB CD", 4, 1, {0xAB}},
    };
    for (const Case& c : cases) {
        uint8_t buffer[8];
        std::memset(buffer, 0x55, sizeof buffer);
        EXPECT_EQ(HexPairsToBytes(c.text, buffer, c.size), c.count) << c.text;
        for (std::size_t i = 0; i < sizeof buffer; ++i) {
            const uint8_t want = i < c.bytes.size() ? c.bytes[i] : 0x55;  // the rest stays untouched
            EXPECT_EQ(buffer[i], want) << c.text << " byte " << i;
        }
    }
}

TEST(HexPairs, NeverReadsPastTheTerminator) {
    // An odd text at the very end of a buffer: the partner of its last
    // character is the terminator, and nothing after it is read (ASan checks).
    auto* text = new char[2]{'A', '\0'};
    uint8_t out[4] = {};
    EXPECT_EQ(HexPairsToBytes(text, out, 4), 0);
    delete[] text;
}

// ---- ticks and the error box ----------------------------------------------

TEST(Ticks, MonotonicMilliseconds) {
    const uint32_t a = GetTickCount();
    timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    const uint32_t elapsed = GetTickCount() - a;
    EXPECT_GE(elapsed, 19u);
    EXPECT_LT(elapsed, 10000u);
}

TEST(ErrorBox, FullStopAndTitleRules) {
    EXPECT_EQ(ErrorBoxMessage("Interface not supported"), "Interface not supported.");
    EXPECT_EQ(ErrorBoxMessage("done."), "done.");
    EXPECT_EQ(ErrorBoxMessage("what?"), "what?.");  // '?' sorts after '.'
    EXPECT_EQ(ErrorBoxMessage("(x)"), "(x)");        // ')' sorts before '.'
    EXPECT_EQ(ErrorBoxMessage("a-"), "a-");
    EXPECT_EQ(ErrorBoxMessage("line\r\n"), "line\r\n");
    EXPECT_EQ(ErrorBoxMessage(""), "");
    EXPECT_EQ(ErrorBoxMessage("\xE6\x98\xBE"), "\xE6\x98\xBE.");
    EXPECT_EQ(ApplicationTitle("/usr/local/bin/workbench"), "workbench");
    EXPECT_EQ(ApplicationTitle("/opt/WorkBench.Debug.bin"), "Workbench");
    EXPECT_EQ(ApplicationTitle("C:\\Tools\\PROJECT1.EXE"), "Project1");
    EXPECT_EQ(ApplicationTitle("x"), "x");
}

}  // namespace
