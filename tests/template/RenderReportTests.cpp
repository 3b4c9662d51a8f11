// What is said of a failed render beside the page: the bar's heading and
// its quoted line with the mark, and the log's one line, for each kind of
// error a render raises; the quoted line also against a model of its rules
// on seeded random lines.
#include "template/RenderReport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "rtl/CodePage.h"
#include "rtl/Variants.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/ScratchFolder.h"
#include "xmldom/XMLDoc.h"

namespace {

// The error that opening the file at path raises.
std::exception_ptr OpeningError(const std::string& path) {
    TXMLDocument xml;
    xml.SetFileName(Utf8ToWide(path));
    try {
        xml.SetActive(true);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TEST(RenderReport, EachKindOfErrorAsTheBarAndTheLogTellIt) {
    ScopedLocale utf8("C.UTF-8");
    ScratchFolder folder;
    const std::string path = (folder.path / "t.htm").string();
    std::ofstream(path, std::ios::binary) << "<!--x-->\n<html>\n<body>\n\t<p>\xE6\xA8\xA1 broken</b>\n</body>\n</html>\n";
    const std::exception_ptr parse = OpeningError(path);
    ASSERT_TRUE(parse) << "the template opened";
    const std::exception_ptr missing = OpeningError((folder.path / "gone.htm").string());
    ASSERT_TRUE(missing);
    struct Case {
        const char* name;
        std::exception_ptr error;
        WideString fileName;
        WideString heading;
        WideString line;
        int markIndex;
        WideString diagnostic;
    };
    const Case cases[] = {
        {"not well-formed", parse, Utf8ToWide(path),
         u"t.htm, line 4, column 17: Opening and ending tag mismatch: p line 4 and b",
         u"    <p>\u6A21 broken</b>", 19, u"t.htm:4:17: error: Opening and ending tag mismatch: p line 4 and b"},
        {"a drive path's name", parse, u"D:\\Works\\\u663E\u793A\\\u6A21\u677F3.htm",
         u"\u6A21\u677F3.htm, line 4, column 17: Opening and ending tag mismatch: p line 4 and b",
         u"    <p>\u6A21 broken</b>", 19,
         u"\u6A21\u677F3.htm:4:17: error: Opening and ending tag mismatch: p line 4 and b"},
        {"the conversion error", std::make_exception_ptr(EVariantTypeCastError("Could not convert variant of type (Null) into type (String)")),
         Utf8ToWide(path), u"t.htm: Could not convert variant of type (Null) into type (String)", u"", -1,
         u"t.htm: error: Could not convert variant of type (Null) into type (String)"},
        {"a message of several lines", std::make_exception_ptr(Exception("first\r\nsecond")), Utf8ToWide(path),
         u"t.htm: first", u"", -1, u"t.htm: error: first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRenderErrorReport report = DescribeRenderError(c.error, TTemplateFile(c.fileName));
        EXPECT_EQ(WideToUtf8(report.heading), WideToUtf8(c.heading));
        EXPECT_EQ(WideToUtf8(report.line.text), WideToUtf8(c.line));
        EXPECT_EQ(report.line.markIndex, c.markIndex);
        EXPECT_EQ(report.diagnostic, WideToUtf8(c.diagnostic));
    }
    // A missing file: its name and the reason, no line.
    const TRenderErrorReport gone = DescribeRenderError(missing, TTemplateFile(Utf8ToWide((folder.path / "gone.htm").string())));
    EXPECT_EQ(gone.heading.rfind(u"gone.htm: ", 0), 0u) << WideToUtf8(gone.heading);
    EXPECT_GT(gone.heading.size(), 10u);
    EXPECT_TRUE(gone.line.text.empty());
    EXPECT_EQ(gone.diagnostic.rfind("gone.htm: error: ", 0), 0u) << gone.diagnostic;
}

TEST(QuoteErrorLine, TabsControlsCutsAndTheMark) {
    struct Case {
        const char16_t* text;
        int textLinePos;
        int linePos;
        const char16_t* shown;
        int markIndex;
    };
    const Case cases[] = {
        {u"<p>x</b>", 1, 5, u"<p>x</b>", 4},
        {u"<p>x</b>", 1, 0, u"<p>x</b>", -1},       // no column
        {u"<p>", 1, 4, u"<p>", 3},                // just behind the end
        {u"<p>", 1, 9, u"<p>", 3},                // further: at the end all the same
        {u"\t<p>", 1, 2, u"    <p>", 4},          // a tab to the next column of four
        {u"ab\tc", 1, 4, u"ab  c", 4},
        {u"a\x01" u"b\x7F", 1, 3, u"a b ", 2},      // controls as spaces
        {u"\U0001F600x", 1, 2, u"\U0001F600x", 2},  // a character outside the BMP is one column
        {u"xyz", 201, 202, u"\u2026xyz", 2},        // cut in front: the mark past the ellipsis
        {u"xyz", 201, 5, u"\u2026xyz", -1},         // a column before the cut
        {u"", 1, 1, u"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.text));
        const TQuotedLine quoted = QuoteErrorLine(c.text, c.textLinePos, c.linePos);
        EXPECT_EQ(WideToUtf8(quoted.text), WideToUtf8(c.shown));
        EXPECT_EQ(quoted.markIndex, c.markIndex);
    }
}

// The rules, one code point at a time: each is shown as itself, a tab as
// the spaces to the next stop, a control as a space; the mark stands where
// the column's code point begins.
TQuotedLine QuoteModel(const std::u32string& points, int textLinePos, int linePos) {
    std::vector<WideString> pieces;
    int shown = 0;
    for (const char32_t p : points) {
        WideString piece;
        if (p == U'\t') {
            piece.assign(static_cast<std::size_t>(4 - shown % 4), u' ');
        } else if (p < 0x20 || (p >= 0x7F && p < 0xA0)) {
            piece = u" ";
        } else if (p > 0xFFFF) {
            piece += static_cast<char16_t>(0xD800 + ((p - 0x10000) >> 10));
            piece += static_cast<char16_t>(0xDC00 + ((p - 0x10000) & 0x3FF));
        } else {
            piece += static_cast<char16_t>(p);
        }
        shown += static_cast<int>(p == U'\t' ? piece.size() : 1);
        pieces.push_back(piece);
    }
    TQuotedLine model;
    const WideString lead = textLinePos > 1 ? u"\u2026" : u"";
    model.text = lead;
    for (const WideString& piece : pieces) model.text += piece;
    const int k = linePos - textLinePos;
    if (linePos > 0 && k >= 0) {
        std::size_t at = lead.size();
        for (int i = 0; i < k && i < static_cast<int>(pieces.size()); ++i) at += pieces[static_cast<std::size_t>(i)].size();
        model.markIndex = static_cast<int>(at);
    }
    return model;
}

TEST(QuoteErrorLine, RandomLinesAreQuotedAsTheRulesSay) {
    const char32_t alphabet[] = {U'a', U'<', U' ', U'\t', U'\x01', U'\x85', U'\u00E9', U'\u6A21', U'\U0001F600'};
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int i = 0; i < 5000; ++i) {
        std::u32string points;
        for (int n = length(random); n > 0; --n) points += alphabet[pick(random)];
        WideString text;
        for (const char32_t p : points) {
            if (p > 0xFFFF) {
                text += static_cast<char16_t>(0xD800 + ((p - 0x10000) >> 10));
                text += static_cast<char16_t>(0xDC00 + ((p - 0x10000) & 0x3FF));
            } else {
                text += static_cast<char16_t>(p);
            }
        }
        const int textLinePos = std::uniform_int_distribution<int>(1, 3)(random);
        const int linePos = std::uniform_int_distribution<int>(0, static_cast<int>(points.size()) + 4)(random);
        const TQuotedLine quoted = QuoteErrorLine(text, textLinePos, linePos);
        const TQuotedLine model = QuoteModel(points, textLinePos, linePos);
        ASSERT_EQ(WideToUtf8(quoted.text), WideToUtf8(model.text)) << "seed " << seed << ", case " << i;
        ASSERT_EQ(quoted.markIndex, model.markIndex)
            << "seed " << seed << ", case " << i << ": " << WideToUtf8(text) << " from " << textLinePos << " at " << linePos;
    }
}

}  // namespace
