// The parse error's details beside its message: the file, the reason, the
// line, the column in characters of the line (libxml2's own column counts
// the bytes of an end tag's name, and its offsets skip what it read before
// switching to the declared encoding), and the line's text around it. A
// table of cases, then generated templates compared with a model.
#include <gtest/gtest.h>

#include <random>

#include "XmlTestSupport.h"
#include "tests/support/ScopedLocale.h"
#include "xmldom/ParseError.h"

using namespace xmltest;

namespace {

// Opens doc, which must fail, and gives its parse error.
EDOMParseError ErrorOf(TXMLDocument& doc) {
    try {
        doc.SetActive(true);
    } catch (const EDOMParseError& error) {
        EXPECT_FALSE(doc.Active());
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "a different error: " << other.what();
        return EDOMParseError("");
    }
    ADD_FAILURE() << "no error raised";
    return EDOMParseError("");
}

EDOMParseError ErrorOfFile(const TempDir& dir, const std::string& bytes, WideString* fileName = nullptr) {
    const WideString name = W(dir.Write("bad.xml", bytes));
    if (fileName) *fileName = name;
    TXMLDocument doc;
    doc.SetFileName(name);
    return ErrorOf(doc);
}

std::string Repeat(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// text in UTF-16LE with a byte-order mark.
std::string Utf16le(const std::string& utf8) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : W(utf8)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// text (only characters below U+0100) in ISO-8859-1.
std::string Latin1(const std::string& utf8) {
    std::string bytes;
    for (const char16_t unit : W(utf8)) bytes += static_cast<char>(unit);
    return bytes;
}

// The first line of a message.
std::string FirstLine(const std::string& message) { return message.substr(0, message.find_first_of("\r\n")); }

TEST(ParseErrorDetails, LineColumnAndTheLinesText) {
    USE_LOCALE("C.UTF-8");
    struct Case {
        const char* name;
        std::string bytes;
        int line;
        int column;
        std::string text;  // UTF-8
        int textColumn;
    };
    const std::string mismatch = "<a>\n<\xE4\xB8\xAD\xE6\x96\x87>x</\xE4\xB8\xAD\xE6\x96\x87><x></y></a>";
    const Case cases[] = {
        {"characters, not bytes", "<a>\n<b>\xE4\xB8\xAD\xE6\x96\x87</c></a>", 2, 10,
         "<b>\xE4\xB8\xAD\xE6\x96\x87</c></a>", 1},
        {"a tab is one character", "<a>\n\t\t<b>x</c></a>", 2, 11, "\t\t<b>x</c></a>", 1},
        // libxml2 alone says 22 here.
        {"after an end tag with a name outside ASCII", mismatch, 2, 18, mismatch.substr(4), 1},
        {"a character outside the BMP is one", "<a>\n\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E<b>\xE4\xB8\xAD</c></a>", 2, 11,
         "\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E<b>\xE4\xB8\xAD</c></a>", 1},
        {"CR LF: the line's text without its CR", "<a>\r\n<\xC3\xA9>x</\xC3\xA9><x></y>\r\n</a>", 2, 16,
         "<\xC3\xA9>x</\xC3\xA9><x></y>", 1},
        // The parser's own offsets skip the declaration it read before
        // switching to ISO-8859-1.
        {"declared ISO-8859-1",
         "<?xml version='1.0' encoding='ISO-8859-1'?>\n<a>\n<p>caf\xE9</p><x></y></a>", 3, 19,
         "<p>caf\xC3\xA9</p><x></y></a>", 1},
        {"UTF-16 with a byte-order mark", Utf16le(mismatch), 2, 18, mismatch.substr(4), 1},
        {"UTF-8 with a byte-order mark, on the first line", "\xEF\xBB\xBF<a>\xC3\xA9</b>", 1, 9,
         "<a>\xC3\xA9</b>", 1},
        {"at the end of the text", "<a>\n<p>abc</p>\n<p>caf\xC3\xA9", 3, 8, "<p>caf\xC3\xA9", 1},
        // libxml2 counts the CR of a CR LF as a column of the line.
        {"at the end of a line that CR LF ends", "<a>\r\n<\r\n</a>", 2, 2, "<", 1},
        // Its place in the document is the reference.
        {"in an entity's content",
         "<!DOCTYPE a [<!ENTITY e \"<b>\xE4\xB8\xAD</c>\">]>\n<a>\xE4\xB8\xAD &e;</a>", 2, 9,
         "<a>\xE4\xB8\xAD &e;</a>", 1},
        {"a long line: 200 characters before the column and 200 from it",
         "<r>\n" + Repeat("\xE4\xB8\xAD", 300) + "<x></y>" + Repeat("\xC3\xA9", 300) + "</r>", 2, 308,
         Repeat("\xE4\xB8\xAD", 193) + "<x></y>" + Repeat("\xC3\xA9", 200), 108},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WideString fileName;
        const EDOMParseError error = ErrorOfFile(dir, c.bytes, &fileName);
        EXPECT_EQ(error.URL(), fileName);
        EXPECT_EQ(U(error.Reason()), FirstLine(error.Message()));
        EXPECT_EQ(error.Line(), c.line);
        EXPECT_EQ(error.LinePos(), c.column);
        EXPECT_EQ(U(error.SrcText()), c.text);
        EXPECT_EQ(error.SrcTextLinePos(), c.textColumn);
    }
}

// Found by the fuzz target: behind a byte that is not UTF-8, where libxml2
// stops, the text keeps 200 characters as it decodes, each stray byte one.
TEST(ParseErrorDetails, BytesThatAreNotUtf8CountAsTheTextDecodes) {
    USE_LOCALE("C.UTF-8");
    TempDir dir;
    const EDOMParseError error =
        ErrorOfFile(dir, "<a>\n" + std::string(300, 'x') + "\x97" + std::string(300, '\x80') + std::string(300, 'y') + "</a>");
    EXPECT_EQ(error.Line(), 2);
    EXPECT_EQ(error.LinePos(), 301);
    EXPECT_EQ(error.SrcTextLinePos(), 101);
    EXPECT_EQ(error.SrcText(), W(std::string(200, 'x')) + WideString(200, u'\uFFFD'));
}

// Where libxml2 reads ahead of its offset, the offset may lie outside the
// error's line: its own column tells the place then, if it lies in the line.
TEST(ParseErrorDetails, AnOffsetOutsideTheLineGivesWayToLibxml2sColumn) {
    using xmldom::ErrorPosition;
    const std::string text = "<a>\nabc\xC3\xA9" "def\nghi\n";
    ErrorPosition position = ErrorPosition::At(2, 3);
    position.offset = 13;  // in line 3
    const xmldom::ErrorLine missed = xmldom::SourceLineOf(text, position);
    EXPECT_TRUE(missed.offsetMissed);
    EXPECT_EQ(missed.column, 0);
    EXPECT_EQ(U(missed.text), "abc\xC3\xA9" "def");
    position.offset.reset();
    const xmldom::ErrorLine byColumn = xmldom::SourceLineOf(text, position);
    EXPECT_FALSE(byColumn.offsetMissed);
    EXPECT_EQ(byColumn.column, 3);
    EXPECT_EQ(U(byColumn.text), "abc\xC3\xA9" "def");
    // A column beyond the line's end is not known either.
    EXPECT_EQ(xmldom::SourceLineOf(text, ErrorPosition::At(2, 9)).column, 0);
    EXPECT_EQ(xmldom::SourceLineOf(text, ErrorPosition::At(2, 8)).column, 8);
}

TEST(ParseErrorDetails, WithoutAPlaceInTheText) {
    USE_LOCALE("C.UTF-8");
    TempDir dir;
    const WideString missing = W((dir.Path() / "missing.htm").string());
    TXMLDocument doc;
    doc.SetFileName(missing);
    const EDOMParseError error = ErrorOf(doc);
    EXPECT_EQ(error.URL(), missing);
    EXPECT_EQ(U(error.Reason()), FirstLine(error.Message()));
    EXPECT_NE(U(error.Reason()).find("cannot find the file"), std::string::npos);
    EXPECT_EQ(error.Line(), 0);
    EXPECT_EQ(error.LinePos(), 0);
    EXPECT_EQ(error.SrcText(), u"");

    // A reason the layer words: where libxml2 does not know the column, the
    // line's text is its beginning.
    const EDOMParseError encoding = ErrorOfFile(dir, "<?xml version=\"1.0\" encoding=\"HTML\"?>\n<a/>\n");
    EXPECT_EQ(U(encoding.Reason()), "Unsupported encoding HTML");
    EXPECT_EQ(encoding.Line(), 1);
    EXPECT_EQ(U(encoding.SrcText()), "<?xml version=\"1.0\" encoding=\"HTML\"?>");
    EXPECT_EQ(encoding.SrcTextLinePos(), 1);
}

TEST(ParseErrorDetails, FromTheStoredTextTheFileIsEmpty) {
    USE_LOCALE("C.UTF-8");
    TXMLDocument doc;
    doc.XML().Add("<a>");
    doc.XML().Add("<b>\xE4\xB8\xAD</c>");
    const EDOMParseError error = ErrorOf(doc);
    EXPECT_EQ(error.URL(), u"");
    EXPECT_EQ(error.Line(), 2);
    EXPECT_EQ(error.LinePos(), 9);
    EXPECT_EQ(U(error.SrcText()), "<b>\xE4\xB8\xAD</c>");

    // The stored text's lines end in CR LF: the end of one is behind its
    // last character (found by the fuzz target).
    TXMLDocument single;
    single.XML().Add("<");
    const EDOMParseError end = ErrorOf(single);
    EXPECT_EQ(end.Line(), 1);
    EXPECT_EQ(end.LinePos(), 2);
    EXPECT_EQ(U(end.SrcText()), "<");
}

// Generated templates, each with one mismatched end tag at a known place,
// in four encodings; the column and the text around it come from a model
// that counts the characters of the line as written.
TEST(ParseErrorDetails, GeneratedTemplatesAgreeWithAModel) {
    USE_LOCALE("C.UTF-8");
    enum Encoding { Utf8, Utf8Bom, Utf16, DeclaredLatin1, Encodings };
    TempDir dir;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        const auto encoding = static_cast<Encoding>(pick(Encodings));
        const bool latin1 = encoding == DeclaredLatin1;
        const std::vector<std::string> letters =
            latin1 ? std::vector<std::string>{"a", " ", "\t", "\xC3\xA9", "\xC3\xBC", "&amp;"}
                   : std::vector<std::string>{"a", " ", "\t", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9D\x84\x9E", "&amp;"};
        const std::vector<std::string> names = latin1 ? std::vector<std::string>{"p", "\xC3\xA9", "b"}
                                                       : std::vector<std::string>{"p", "\xE4\xB8\xAD\xE6\x96\x87", "\xC3\xA9", "b"};
        const auto text = [&] {
            std::string t;
            for (int n = 1 + pick(8); n > 0; --n) t += letters[pick(static_cast<int>(letters.size()))];
            return t;
        };
        const auto piece = [&]() -> std::string {
            const std::string name = names[pick(static_cast<int>(names.size()))];
            switch (pick(5)) {
                case 0: return text();
                case 1: return "<" + name + ">" + text() + "</" + name + ">";
                case 2: return "<p t='" + text() + "'/>";
                case 3: return "<!--" + text() + "-->";
                default: return "<![CDATA[" + text() + "]]>";
            }
        };
        const int lineCount = 1 + pick(5);
        const int errorLine = pick(lineCount);
        std::vector<std::string> lines;
        std::size_t errorAt = 0;
        for (int i = 0; i < lineCount; ++i) {
            std::string line;
            const int pieces = pick(4) == 0 ? 150 + pick(150) : pick(12);
            const int errorPiece = pick(pieces + 1);
            for (int p = 0; p <= pieces; ++p) {
                if (i == errorLine && p == errorPiece) {
                    errorAt = line.size();
                    line += "<q></zz>";
                }
                if (p < pieces) line += piece();
            }
            lines.push_back(line);
        }
        const std::string breakText = pick(2) ? "\n" : "\r\n";
        std::string document = latin1 ? "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + breakText : "";
        const int firstLine = latin1 ? 3 : 2;
        document += "<r>" + breakText;
        for (const std::string& line : lines) document += line + breakText;
        document += "</r>" + breakText;
        const std::string bytes = encoding == Utf8Bom  ? "\xEF\xBB\xBF" + document
                                  : encoding == Utf16  ? Utf16le(document)
                                  : latin1             ? Latin1(document)
                                                       : document;

        // The model: the line as code points, the column behind the
        // inserted "<q></zz>", and the text 200 characters either side.
        std::u32string chars;
        std::size_t beforeChars = 0;
        const WideString wideLine = W(lines[errorLine]);
        const std::size_t beforeUnits = W(lines[errorLine].substr(0, errorAt)).size();
        for (std::size_t i = 0; i < wideLine.size(); ++i) {
            if (i < beforeUnits) ++beforeChars;
            if (IsSurrogatePairAt(wideLine, i)) {
                chars += CodePointOfPair(wideLine[i], wideLine[i + 1]);
                ++i;
            } else {
                chars += wideLine[i];
            }
        }
        const int column = static_cast<int>(beforeChars) + 8 + 1;
        const std::size_t first = column - 1 > 200 ? column - 1 - 200 : 0;
        const std::size_t last = std::min(chars.size(), static_cast<std::size_t>(column - 1 + 200));
        WideString expected;
        for (std::size_t i = first; i < last; ++i) AppendUtf16(expected, chars[i]);

        SCOPED_TRACE("seed " + std::to_string(seed) + ", encoding " + std::to_string(encoding));
        const EDOMParseError error = ErrorOfFile(dir, bytes);
        EXPECT_EQ(U(error.Reason()).rfind("Opening and ending tag mismatch: q line", 0), 0u) << U(error.Reason());
        EXPECT_EQ(error.Line(), firstLine + errorLine);
        EXPECT_EQ(error.LinePos(), column);
        EXPECT_EQ(error.SrcTextLinePos(), static_cast<int>(first) + 1);
        EXPECT_EQ(U(error.SrcText()), U(expected));
        if (HasFailure()) return;
    }
}

}  // namespace
