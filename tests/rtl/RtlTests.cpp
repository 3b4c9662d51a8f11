/*
 * Checks the runtime routines that the program builds on: file names, text and line handling,
 * variants, component ownership, code pages, number formatting, hex pairs, ticks and error
 * messages. Most routines are held against tables of inputs and expected results. Line breaks,
 * file-name bytes and UTF-8 validation are also run on generated input against models written
 * separately, two of them on top of iconv. Conversions that depend on the code set or the decimal
 * separator follow the current locale, so their tests choose one with USE_LOCALE before the first
 * call.
 */
#include <gtest/gtest.h>

#include <iconv.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "tests/support/ScopedLocale.h"

namespace {

TEST(FileNames, ExtractFileNameAndChangeFileExt) {
    struct Case { const char* path; const char* name; const char* bare; };
    // The name starts after the last backslash or colon, as in "C:abc.tar.gz", and one extension
    // is removed, which leaves "abc.tar". A name such as ".profile" is all extension, so nothing
    // remains of it.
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
    // The new extension brings its own dot; none is added.
    EXPECT_EQ(ChangeFileExt("a.b", ".c"), "a.c");
}

TEST(FileNames, WindowsDrivePathsMapUnderMnt) {
    struct Case { const char* path; const char* mapped; };
    // A path is mapped when it starts with a letter, a colon and a backslash; the letter becomes
    // lower case and the backslashes become slashes. Without that start the text stays as it is,
    // backslashes included, as for "C:relative.xml", "1:\x" and "/tmp/x\y.xml".
    const Case cases[] = {
        {"D:\\Works\\Project\\Tamsoly\\\xE6\x98\xBE\xE7\xA4\xBA\xE6\xA8\xA1\xE7\x89\x88\\\xE6\xA8\xA1\xE6\x9D\xBF" "3.htm",
         "/mnt/d/Works/Project/Tamsoly/\xE6\x98\xBE\xE7\xA4\xBA\xE6\xA8\xA1\xE7\x89\x88/\xE6\xA8\xA1\xE6\x9D\xBF" "3.htm"},
        {"c:\\a b\\x.xml", "/mnt/c/a b/x.xml"},
        {"Z:\\", "/mnt/z/"},
        {"/tmp/x\\y.xml", "/tmp/x\\y.xml"},
        {"relative\\name.xml", "relative\\name.xml"},
        {"C:relative.xml", "C:relative.xml"},
        {"1:\\x", "1:\\x"},
    };
    for (const Case& c : cases) EXPECT_EQ(DriveMappedPath(Utf8ToWide(c.path)), c.mapped) << c.path;
}

TEST(TextRoutines, ReplaceFirstAndStartsStr) {
    // One occurrence is removed and the text is not searched again, so the second one survives.
    EXPECT_EQ(ReplaceFirst("TSPLAYAREATSPLAYAREA2", "TSPLAYAREA", ""), "TSPLAYAREA2");
    EXPECT_EQ(ReplaceFirst("xTSPLAYAREA", "TSPLAYAREA", ""), "x");
    EXPECT_EQ(ReplaceFirst("tsplayarea", "TSPLAYAREA", ""), "tsplayarea");
    // An empty search text matches nothing here, although it could be said to occur at the start.
    EXPECT_EQ(ReplaceFirst("abc", "", "x"), "abc");
    // The prefix is the first argument and the text the second; swapping them would still compile.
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
    // '@' and '`' as well as '[' and '{' differ by 0x20, just as 'A' and 'a' do. They lie right
    // beside the letters and catch a fold that sets that bit without checking the range.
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
    // The same 32 bits print as -1 or 4294967295 depending on the conversion, so the letter in the
    // format decides the sign.
    EXPECT_EQ(Format("%d %u", -1, 0xFFFFFFFFu), "-1 4294967295");
    EXPECT_EQ(Format("(%dms)", 0), "(0ms)");
    EXPECT_EQ(Format("%s", ""), "");
}

TEST(VariantText, NullIsRefusedTextPasses) {
    USE_LOCALE("C.UTF-8");
    // A Variant made without a value is Null, which is different from one that holds empty text.
    const Variant null;
    EXPECT_TRUE(null.IsNull());
    try {
        (void)null.AsAnsiString();
        // Without this line the test would pass when no exception is thrown at all.
        FAIL() << "Null converted";
    } catch (const EVariantTypeCastError& e) {
        EXPECT_STREQ(e.Message().c_str(), "Could not convert variant of type (Null) into type (String)");
    }
    EXPECT_EQ(Variant(u"").AsAnsiString(), "");
    // The conversion uses the locale's code set, here UTF-8, in which each of the two Chinese
    // characters takes three bytes.
    EXPECT_EQ(static_cast<AnsiString>(Variant(u"TSPLAYAREA显示")), "TSPLAYAREA\xE6\x98\xBE\xE7\xA4\xBA");
}

TEST(Lines, SplitAtEveryKindOfBreak) {
    TStringList list;
    // A break ends a line and does not start another, so the final CRLF adds no empty line.
    list.SetText("a\r\nb\nc\rd\r\n");
    EXPECT_EQ(list.Lines(), (std::vector<AnsiString>{"a", "b", "c", "d"}));
    list.SetText("a\n\nb");
    EXPECT_EQ(list.Lines(), (std::vector<AnsiString>{"a", "", "b"}));
    list.SetText("\r\n");
    EXPECT_EQ(list.Lines(), (std::vector<AnsiString>{""}));
    // Here CR, CRLF, LF, CR and CR each count as one break. LF followed by CR is two breaks, which
    // gives the empty line between b and c.
    list.SetText("a\r\r\nb\n\rc\r");
    EXPECT_EQ(list.Lines(), (std::vector<AnsiString>{"a", "", "b", "", "c"}));
    list.SetText("\n\n");
    EXPECT_EQ(list.Lines(), (std::vector<AnsiString>{"", ""}));
    list.SetText("");
    EXPECT_EQ(list.Count(), 0);
    list.SetText("x\r\ny");
    // Each line is written with CRLF after it, the last one too, although the text that was set
    // had no break at its end.
    EXPECT_EQ(list.Text(), "x\r\ny\r\n");
    // With two lines the valid indexes are 0 and 1.
    EXPECT_THROW(list.Get(2), Exception);
    EXPECT_THROW(list.Get(-1), Exception);
    // Adding a list to itself must stop after the lines it had at the start and must survive the
    // growth of its own storage.
    list.AddStrings(list);
    EXPECT_EQ(list.Lines(), (std::vector<AnsiString>{"x", "y", "x", "y"}));
}

TEST(Lines, LineFeedsAndOneLine) {
    struct Case {
        std::u16string text;
        std::u16string lineFeeds;
        std::u16string oneLine;  // cut at 5
    };
    // The cut counts UTF-16 units after each run of breaks has become one space: "ab\n\nxyz"
    // becomes "ab xyz", whose first five units are "ab xy". The dots come on top of the five and
    // appear only when something was cut, so "abcde" stays whole. In the emoji's case the cut
    // would split a surrogate pair, so its first half goes too. U+2028 and U+2029 count as breaks
    // for OneLine, but WithLineFeeds leaves them alone.
    const Case cases[] = {
        {u"", u"", u""},
        {u"abc", u"abc", u"abc"},
        {u"a\r\nb\rc\nd", u"a\nb\nc\nd", u"a b c..."},
        {u"a\r\n", u"a\n", u"a "},
        {u"\r\r\n\n", u"\n\n\n", u" "},
        {u"a\u2028\u2029b", u"a\u2028\u2029b", u"a b"},
        {u"abcde", u"abcde", u"abcde"},
        {u"abcdef", u"abcdef", u"abcde..."},
        {u"abcd\U0001F600", u"abcd\U0001F600", u"abcd..."},
        {u"ab\n\nxyz", u"ab\n\nxyz", u"ab xy..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.text));
        EXPECT_EQ(WithLineFeeds(std::u16string_view(c.text)), c.lineFeeds);
        EXPECT_EQ(WithLineFeeds(std::string_view(WideToUtf8(c.text))), WideToUtf8(c.lineFeeds));
        EXPECT_EQ(OneLine(c.text, 5), c.oneLine);
    }
}

// Generated texts of letters, breaks and surrogate pairs, against models
// written apart: breaks made LF one by one, and the one-line form as the
// longest prefix whose breaks made one space reaches the cut.
TEST(Lines, LineFeedsAndOneLineAgreeWithModelsOnGeneratedTexts) {
    auto lineFeedsModel = [](const std::u16string& text) {
        std::u16string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // The CR of a CRLF is skipped and its LF copied in the next round, so the pair gives
            // one LF.
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
            out += text[i] == u'\r' ? u'\n' : text[i];
        }
        return out;
    };
    // Writes a space for the first break of a run and nothing for the others, by looking at the
    // character before.
    auto collapsed = [](std::u16string_view text) {
        std::u16string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool lineBreak = text[i] == u'\r' || text[i] == u'\n' || text[i] == u'\u2028' || text[i] == u'\u2029';
            if (!lineBreak) out += text[i];
            else if (i == 0 || !(text[i - 1] == u'\r' || text[i - 1] == u'\n' || text[i - 1] == u'\u2028' ||
                                 text[i - 1] == u'\u2029'))
                out += u' ';
        }
        return out;
    };
    // Tries ever longer prefixes until one, once collapsed, reaches max. Because i stays below the
    // size, at least one unit is left over whenever dots are added. With max 0 a text that is not
    // empty becomes just the dots.
    auto oneLineModel = [&](const std::u16string& text, std::size_t max) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            std::u16string prefix = collapsed(std::u16string_view(text).substr(0, i));
            if (prefix.size() < max) continue;
            if (!prefix.empty() && IsHighSurrogate(prefix.back())) prefix.pop_back();
            return prefix + u"...";
        }
        return collapsed(text);
    };
    // Three units per piece are enough for two and the terminator; CRLF and the emoji use both.
    const char16_t pieces[][3] = {u"a", u"b", u"\r", u"\n", u"\r\n", u"\u2028", u"\u00E9", u"\U0001F600"};
    // The seeds are fixed, so a failure comes back on each run and the trace names its seed.
    for (unsigned seed = 1; seed <= 2000; ++seed) {
        std::mt19937 random(seed);
        std::u16string text;
        for (int n = static_cast<int>(random() % 12); n > 0; --n) text += pieces[random() % std::size(pieces)];
        const std::size_t max = random() % 10;
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        ASSERT_EQ(WithLineFeeds(std::u16string_view(text)), lineFeedsModel(text));
        ASSERT_EQ(OneLine(text, max), oneLineModel(text, max)) << "max " << max;
        // The lines that ForEachLine gives are those the LF text holds.
        std::vector<std::u16string> lines;
        ForEachLineOf<char16_t>(text, [&](std::u16string_view line) { lines.emplace_back(line); });
        std::u16string joined;
        for (const std::u16string& line : lines) joined += line + u"\n";
        // Joining puts an LF after each line, so the expected text needs one more when the last
        // line had no break: "a" gives "a\n". An empty text gives no lines and needs none.
        ASSERT_EQ(joined, lineFeedsModel(text) + (text.empty() || text.back() == u'\n' || text.back() == u'\r' ? u"" : u"\n"));
    }
}

TEST(Components, OwnerDestroysWhatItOwns) {
    // Static, because the local struct below cannot use an ordinary local variable of the
    // function.
    static int destroyed = 0;
    struct Probe : TComponent {
        using TComponent::TComponent;
        ~Probe() override { ++destroyed; }
    };
    // Set back so that the count is right when the test is repeated in one process.
    destroyed = 0;
    {
        TComponent owner;
        auto* a = new Probe(&owner);
        a->SetName("A");
        new Probe(a);
        // If the component stayed in the list, the owner would destroy it a second time at the end
        // of the block.
        delete new Probe(&owner);  // leaves its owner's list
        // Only a is counted: the second Probe belongs to a, and the third is gone.
        EXPECT_EQ(owner.ComponentCount(), 1);
        EXPECT_EQ(owner.FindComponent("A"), a);
        EXPECT_EQ(owner.FindComponent("B"), nullptr);
    }
    // One was deleted by hand, a went with its owner, and a's own component went with a.
    EXPECT_EQ(destroyed, 3);
}

TEST(Components, AnOwnerIsToldOfWhatItGainsAndLoses) {
    struct Owner : TComponent {
        std::vector<std::pair<TComponent*, TOperation>> told;
        void Notification(TComponent* component, TOperation operation) override { told.push_back({component, operation}); }
        // The base destructor destroys b after this body has run and told is gone. By then virtual
        // calls reach TComponent's Notification and not the override, so the list is not touched
        // again.
        ~Owner() override { told.clear(); }
    };
    Owner owner;
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    new TComponent(a);  // a's, not the owner's
    delete a;
    // Neither the component that a owns nor its end together with a is reported to the outer
    // owner.
    EXPECT_EQ(owner.told, (std::vector<std::pair<TComponent*, TOperation>>{{a, opInsert}, {b, opInsert}, {a, opRemove}}));
}

// ---- code pages ------------------------------------------------------------

TEST(CodePages, Utf8Locale) {
    USE_LOCALE("C.UTF-8");
    EXPECT_TRUE(CodeSetIsUtf8());
    const WideString wide = u"D:\\显示模版\\模板3.htm \U0001F600";
    EXPECT_EQ(AnsiToWide(WideToAnsi(wide)), wide);
    // Invalid bytes become U+FFFD one by one; nothing is dropped.
    EXPECT_EQ(AnsiToWide("a\xFF" "b\xE6\x98"), u"a\uFFFDb\uFFFD\uFFFD");
    // These two bytes would be '/' written longer than UTF-8 permits. Each is refused on its own,
    // hence two replacement characters.
    EXPECT_EQ(AnsiToWide("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
    EXPECT_EQ(AnsiToWide("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // surrogate
    EXPECT_EQ(WideToAnsi(WideString(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

TEST(CodePages, SurrogatePairs) {
    struct Case { char32_t codePoint; WideString units; };
    // 0xFFFF is the last code point that fits one unit, 0x10000 the first that needs two, and
    // 0x10FFFF the last of all.
    const Case cases[] = {
        {U'A', u"A"}, {0xFFFF, WideString(1, char16_t(0xFFFF))}, {0x10000, u"\U00010000"},
        {0x1F600, u"\U0001F600"}, {0x10FFFF, u"\U0010FFFF"},
    };
    for (const Case& c : cases) {
        // The text starts with a letter, which shows that the units are appended, and places a
        // pair at index 1.
        WideString out = u"x";
        AppendUtf16(out, c.codePoint);
        EXPECT_EQ(out, u"x" + c.units) << static_cast<unsigned>(c.codePoint);
        if (c.units.size() == 2) {
            EXPECT_TRUE(IsSurrogatePairAt(out, 1));
            EXPECT_EQ(CodePointOfPair(out[1], out[2]), c.codePoint);
        }
    }
    // A first half before a letter, a second half after one, and a first half at the very end:
    // none is a pair. The loop also asks at the index just past the text, where the answer must be
    // false without a read beyond it.
    const WideString lone = {u'a', char16_t(0xD83D), u'b', char16_t(0xDE00), char16_t(0xD83D)};
    for (std::size_t at = 0; at < lone.size() + 1; ++at) EXPECT_FALSE(IsSurrogatePairAt(lone, at)) << at;
}

// A file name's bytes: the UTF-8 in them is decoded, every other byte kept
// as a lone surrogate that becomes the byte again. Compared on random bytes
// with iconv's UTF-8 decoder, which stops at each byte that begins no valid
// sequence.
TEST(CodePages, FileNamesKeepEveryByte) {
    auto model = [](const std::string& bytes) {
        iconv_t decoder = iconv_open("UTF-16LE", "UTF-8");
        WideString out;
        char* in = const_cast<char*>(bytes.data());
        std::size_t left = bytes.size();
        while (left > 0) {
            char16_t units[64];
            char* at = reinterpret_cast<char*>(units);
            // The buffer holds 64 units. When it is full, iconv stops with E2BIG and the loop
            // simply goes on with the rest.
            std::size_t room = sizeof units;
            const std::size_t rc = iconv(decoder, &in, &left, &at, &room);
            // What was decoded before an error counts too, so the units are added before the error
            // is looked at.
            out.append(units, static_cast<std::size_t>(at - reinterpret_cast<char*>(units)) / 2);
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
                // The byte that stopped iconv is kept as 0xDC00 plus its value, 0xFF as 0xDCFF,
                // and decoding resumes at the next byte.
                out += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(*in));
                ++in;
                --left;
            }
        }
        iconv_close(decoder);
        return out;
    };
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    // Bytes drawn mostly from UTF-8's lead and continuation bytes, so that
    // valid, cut and overlong sequences and encoded surrogates all occur.
    const std::string alphabet = "a/.\x80\xBF\xC0\xC3\xA9\xE2\x82\xAC\xED\xA0\xF0\x9F\x98\xF4\x90\xFE\xFF";
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        for (int n = static_cast<int>(random() % 12); n > 0; --n) bytes += alphabet[random() % alphabet.size()];
        const WideString name = FileNameToWide(bytes);
        ASSERT_EQ(name, model(bytes)) << "seed " << seed << ", round " << round;
        // The way back has to restore the exact bytes, or a file with such a name could not be
        // opened again.
        ASSERT_EQ(WideToFileName(name), bytes) << "seed " << seed << ", round " << round;
    }
    // Valid UTF-8 reads as Utf8ToWide reads it; shown as text, a kept byte
    // is a replacement character.
    EXPECT_EQ(FileNameToWide("D:\\显示模版\\模板3.htm"), Utf8ToWide("D:\\显示模版\\模板3.htm"));
    EXPECT_EQ(FileNameToWide("bad\xFF\xFE.htm"), (WideString{u'b', u'a', u'd', 0xDCFF, 0xDCFE, u'.', u'h', u't', u'm'}));
    EXPECT_EQ(WideToUtf8(FileNameToWide("bad\xFF.htm")), "bad\xEF\xBF\xBD.htm");
    // A lone surrogate that stands for no byte is no byte.
    EXPECT_EQ(WideToFileName(WideString{u'a', 0xD800, u'b', 0xDC41}), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

// Whole UTF-8 or not: compared on random bytes with iconv's UTF-8 decoder,
// which takes a text only when every sequence in it is valid, and with the
// round trip through UTF-16 that it promises to keep.
TEST(CodePages, IsUtf8AgreesWithIconvAndTheRoundTrip) {
    auto model = [](const std::string& bytes) {
        iconv_t decoder = iconv_open("UTF-16LE", "UTF-8");
        // A byte of UTF-8 gives at most two bytes of UTF-16, so this room cannot run out and an
        // error means invalid or cut input. The extra four keep the buffer from being empty.
        std::vector<char> units(bytes.size() * 2 + 4);
        char* in = const_cast<char*>(bytes.data());
        std::size_t left = bytes.size();
        char* at = units.data();
        std::size_t room = units.size();
        const std::size_t rc = iconv(decoder, &in, &left, &at, &room);
        iconv_close(decoder);
        return rc != static_cast<std::size_t>(-1) && left == 0;
    };
    struct Case { const char* name; std::string bytes; bool utf8; };
    // The overlong cases are each the highest value that fits a shorter form: E0 9F BF would be
    // U+07FF and F0 8F BF BF U+FFFF. F4 90 80 80 is one past the last code point.
    const Case cases[] = {
        {"empty", "", true},
        {"ASCII longer than a word", "<html><body>plain text</body></html>", true},
        {"two, three and four bytes", "\xC3\xA9\xE6\xA8\xA1\xF0\x9F\x98\x80", true},
        {"the last code point", "\xF4\x8F\xBF\xBF", true},
        {"the replacement character itself", "\xEF\xBF\xBD", true},
        {"a lone continuation byte after a word", "abcdefgh\x80", false},
        {"a cut sequence at the end", "abc\xE6\xA8", false},
        {"overlong two bytes", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x9F\xBF", false},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", false},
        {"an encoded surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"a byte that starts nothing", "a\xFF" "b", false},
        {"a NUL byte is ASCII", std::string("a\0b", 3), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsUtf8(c.bytes), c.utf8) << c.name;
        // The model is held against the same table, so that a mistake in it does not pass for
        // agreement later.
        EXPECT_EQ(model(c.bytes), c.utf8) << c.name << " (the model)";
    }
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    // Mostly ASCII runs, so that the word-at-a-time scan is crossed, with
    // lead and continuation bytes of every kind between them.
    const std::string alphabet = "abcdefgh\x80\x8F\x90\x9F\xA0\xBF\xC0\xC2\xDF\xE0\xE1\xED\xEF\xF0\xF1\xF4\xF5\xFF";
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        for (int n = static_cast<int>(random() % 24); n > 0; --n) {
            // The eight extra picks all become 'x', which lengthens the ASCII runs.
            const unsigned pick = random() % (alphabet.size() + 8);
            bytes += pick < alphabet.size() ? alphabet[pick] : 'x';
        }
        const bool utf8 = IsUtf8(bytes);
        ASSERT_EQ(utf8, model(bytes)) << "seed " << seed << ", round " << round;
        // Decoding replaces bad bytes with U+FFFD, which comes back as EF BF BD and so differs
        // from the input; valid text returns unchanged.
        ASSERT_EQ(utf8, WideToUtf8(Utf8ToWide(bytes)) == bytes) << "seed " << seed << ", round " << round;
    }
}

TEST(CodePages, PosixLocaleIsAscii) {
    USE_LOCALE("C");
    EXPECT_FALSE(CodeSetIsUtf8());
    EXPECT_EQ(WideToAnsi(u"abc"), "abc");
    // The emoji takes two units but is one character, so it gives one question mark.
    EXPECT_EQ(WideToAnsi(u"a显b\U0001F600c"), "a?b?c");
    EXPECT_EQ(AnsiToWide("a\xE6z"), u"a\uFFFDz");
    // The length is passed along, so a NUL inside the text does not end it.
    EXPECT_EQ(AnsiToWide(std::string("a\0b", 3)), (WideString{u'a', u'\0', u'b'}));
}

TEST(CodePages, Latin1Locale) {
    USE_LOCALE("de_DE.ISO-8859-1");
    EXPECT_STREQ(CurrentCodeSet(), "ISO-8859-1");
    EXPECT_EQ(WideToAnsi(u"Grüße 显"), "Gr\xFC\xDF" "e ?");
    EXPECT_EQ(AnsiToWide("Gr\xFC\xDF" "e"), u"Grüße");
    // Long enough to show a conversion that handles a first block and loses the rest; the
    // characters also change size on the way, one byte against one two-byte unit.
    const std::string big(20000, '\xE9');
    EXPECT_EQ(AnsiToWide(big), WideString(20000, u'é'));
    EXPECT_EQ(WideToAnsi(WideString(20000, u'显')), std::string(20000, '?'));
}

// ---- float to text ---------------------------------------------------------

TEST(FloatText, FifteenDigitsHalfUp) {
    USE_LOCALE("C");
    struct Case { long double value; const char* text; };
    // Fifteen significant digits are kept and trailing zeros dropped. From 1E15 upward, and for
    // 0.000015, the exponent form is used, while 0.0001 is still written out. 9999999999999995 has
    // a 5 as its sixteenth digit, and the carry runs through all the nines to 1E16. The last two
    // values are the limits of the 80-bit extended format.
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
    // The cast to double serves the failure message alone.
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
    // The separator follows the locale in the exponent form too.
    EXPECT_EQ(FloatToStr(-1.5e-5L), "-1,5E-5");
    EXPECT_EQ(FloatToStr(12.25L), "12,25");
}

// ---- HexPairsToBytes -------------------------------------------------------

TEST(HexPairs, ConversionExamples) {
    struct Case { const char* text; int size; int count; std::vector<uint8_t> bytes; };
    // Conversion ends at the size limit, at a pair without a partner or at a character outside '0'
    // to 'f', such as the space in "AB CD" or the 'g' in "1g". Characters inside that range that
    // are no digits count as -1, so "1:" gives 16 - 1 = 0x0F. A size of zero or less converts
    // nothing.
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
        // The filling shows any write beyond the bytes that are counted.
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
    // Unsigned subtraction gives the right difference even when the counter wraps between the two
    // readings.
    const uint32_t elapsed = GetTickCount() - a;
    // One millisecond less than the pause is allowed, because both readings are cut to whole
    // milliseconds. The upper bound is wide to leave room for a busy machine.
    EXPECT_GE(elapsed, 19u);
    EXPECT_LT(elapsed, 10000u);
}

TEST(ErrorBox, FullStopAndTitleRules) {
    // A full stop is added when the last byte sorts after '.', which is why a letter gets one and
    // '-', ')' and a line feed do not.
    EXPECT_EQ(ErrorBoxMessage("Interface not supported"), "Interface not supported.");
    EXPECT_EQ(ErrorBoxMessage("done."), "done.");
    EXPECT_EQ(ErrorBoxMessage("what?"), "what?.");  // '?' sorts after '.'
    EXPECT_EQ(ErrorBoxMessage("(x)"), "(x)");        // ')' sorts before '.'
    EXPECT_EQ(ErrorBoxMessage("a-"), "a-");
    EXPECT_EQ(ErrorBoxMessage("line\r\n"), "line\r\n");
    EXPECT_EQ(ErrorBoxMessage(""), "");
    // The last byte, 0xBE, has to be compared as unsigned; as a negative char it would sort before
    // '.' and get no full stop.
    EXPECT_EQ(ErrorBoxMessage("\xE6\x98\xBE"), "\xE6\x98\xBE.");
    EXPECT_EQ(ApplicationTitle("/usr/local/bin/workbench"), "workbench");
    // The title is the name after the last slash or backslash, cut at its first dot. Its first
    // letter stays as it is and the rest becomes lower case, so "workbench" keeps its small w and
    // "PROJECT1" becomes "Project1".
    EXPECT_EQ(ApplicationTitle("/opt/WorkBench.Debug.bin"), "Workbench");
    EXPECT_EQ(ApplicationTitle("C:\\Tools\\PROJECT1.EXE"), "Project1");
    EXPECT_EQ(ApplicationTitle("x"), "x");
}

}  // namespace
