// Loading and parsing: the parse error's message, bad input of every kind,
// nothing fetched from outside the document, the file path, and real XHTML
// pages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "XmlTestSupport.h"
#include "rtl/SysUtils.h"
#include "tests/support/ScopedLocale.h"

using namespace xmltest;

namespace {

// Opens doc and returns the parse error's message; the object must stay
// closed.
std::string ParseErrorOf(TXMLDocument& doc) {
    const std::string message = MessageOf<EDOMParseError>([&] { doc.SetActive(true); });
    EXPECT_FALSE(doc.Active());
    return message;
}

struct Parts {
    std::string reason;
    int line = -1;
    std::string source;
};

// Splits "<reason>\r\nLine: <n>\r\n<source>": a reason of one line, the
// line number, and a source text of one line.
Parts Split(const std::string& message) {
    Parts parts;
    const std::size_t first = message.find("\r\nLine: ");
    const std::size_t second = first == std::string::npos ? first : message.find("\r\n", first + 2);
    const auto oneLine = [](const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; };
    if (first == 0 || first == std::string::npos || second == std::string::npos) {
        ADD_FAILURE() << "not the parse error's shape: " << message;
        return parts;
    }
    parts.reason = message.substr(0, first);
    const std::string number = message.substr(first + 8, second - first - 8);
    parts.source = message.substr(second + 2);
    if (!oneLine(parts.reason) || !oneLine(parts.source) || number.empty() ||
        number.find_first_not_of("0123456789") != std::string::npos) {
        ADD_FAILURE() << "not the parse error's shape: " << message;
        return parts;
    }
    parts.line = std::stoi(number);
    return parts;
}

TEST(ParseError, ReasonLineAndTheLinesFirstFortyCharacters) {
    USE_LOCALE("C.UTF-8");
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"tag mismatch", "<a>\n<b></a>\n", "Opening and ending tag mismatch: b line 2 and a\r\nLine: 2\r\n<b></a>"},
        {"a long line is cut at forty characters",
         "<r>\n<item>" + std::string(50, 'z') + "</itm>\n</r>",
         "Opening and ending tag mismatch: item line 2 and itm\r\nLine: 2\r\n<item>zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"},
        {"characters, not bytes",
         "<r>\r\n<\xE6\xA8\xA1>" + [] { std::string s; for (int i = 0; i < 45; ++i) s += "\xE6\x9D\xBF"; return s; }() +
             "</x>\r\n</r>",
         nullptr},
        // The parser counts line feeds only; the source line keeps the message's
        // three lines.
        {"a CR alone", "<r>\r<a>\r</b>", "Opening and ending tag mismatch: a line 1 and b\r\nLine: 1\r\n<r> <a> </b>"},
        // libxml2 can write HTML but not read it, and cannot read these bytes
        // as UTF-32: the error names the declared encoding either way.
        {"an encoding that can only be written", "<?xml version=\"1.0\" encoding=\"HTML\"?>\n<a/>\n",
         "Unsupported encoding HTML\r\nLine: 1\r\n<?xml version=\"1.0\" encoding=\"HTML\"?>"},
        {"the same in lower case, the line cut at forty characters",
         "<?xml version=\"1.0\" encoding=\"html\" standalone=\"yes\"?>\n<a/>\n",
         "Unsupported encoding html\r\nLine: 1\r\n<?xml version=\"1.0\" encoding=\"html\" stan"},
        {"bytes that are not in the declared encoding",
         "<?xml version=\"1.0\" encoding=\"UTF-32\"?>\n<a/>\n",
         "The document is labelled UTF-32 but cannot be read in that encoding\r\nLine: 1\r\n"
         "<?xml version=\"1.0\" encoding=\"UTF-32\"?>"},
    };
    for (const Case& c : cases) {
        TXMLDocument doc;
        TempDir dir;
        doc.SetFileName(W(dir.Write("bad.xml", c.text)));
        const std::string message = ParseErrorOf(doc);
        if (c.message) {
            EXPECT_EQ(message, c.message) << c.name;
        } else {
            const Parts parts = Split(message);
            EXPECT_EQ(parts.line, 2) << c.name;
            const WideString source = W(parts.source);
            EXPECT_EQ(source.size(), 40u) << c.name;
            EXPECT_EQ(source.substr(0, 3), u"<\u6A21>") << c.name;
        }
    }
}

// Bytes this process has read through read() and its kin so far, or -1
// where the kernel does not count them.
long long BytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

// A file of size bytes that begins with head; the rest is a hole that reads
// as NUL bytes and takes no room on disk.
std::string SparseFile(const TempDir& dir, const std::string& head, off_t size) {
    const std::string path = dir.Write("sparse.xml", head);
    const int fd = open(path.c_str(), O_WRONLY);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, size), 0);
    close(fd);
    return path;
}

// On a parse error the source line is read from the file again, but only as
// far as that line: the file may be far larger than memory.
TEST(ParseError, ReadsTheFileOnlyAsFarAsTheErrorsLine) {
    USE_LOCALE("C.UTF-8");
    if (BytesReadSoFar() < 0) GTEST_SKIP() << "/proc/self/io does not count the bytes read";
    TempDir dir;
    constexpr off_t kGigabyte = off_t(1) << 30;
    struct Case {
        const char* name;
        std::string head;
        const char* reason;
        int line;
        std::string source;
    };
    const Case cases[] = {
        {"nothing but NUL bytes", "", "Document is empty", 1, ""},
        {"an error on line 3, then NUL bytes", "<r>\n<a>\n</b>\n", "Opening and ending tag mismatch: a line 2 and b", 3,
         "</b>"},
        {"UTF-16 text, then NUL bytes", std::string("\xFF\xFE<\0r\0>\0\n\0<\0/\0x\0>\0", 18),
         "Opening and ending tag mismatch: r line 1 and x", 2, "</x>"},
    };
    for (const Case& c : cases) {
        const std::string path = SparseFile(dir, c.head, kGigabyte);
        TXMLDocument doc;
        doc.SetFileName(W(path));
        const long long before = BytesReadSoFar();
        const std::string message = ParseErrorOf(doc);
        const long long read = BytesReadSoFar() - before;
        const Parts parts = Split(message);
        EXPECT_EQ(parts.reason, c.reason) << c.name;
        EXPECT_EQ(parts.line, c.line) << c.name;
        EXPECT_EQ(parts.source, c.source) << c.name;
        EXPECT_LT(read, 1 << 20) << c.name << ": bytes read of a 1 GB file";
    }
}

// libxml2 stops at a text node beyond its limit of 10,000,000 bytes and then
// reports a consequence; the message names the first error.
TEST(ParseError, NamesTheFirstCauseOfAHugeTextNode) {
    USE_LOCALE("C.UTF-8");
    TempDir dir;
    const std::string text = "<a>\n<b>" + std::string(100'000'000, 'x') + "</b>\n</a>\n";
    TXMLDocument doc;
    doc.SetFileName(W(dir.Write("huge.xml", text)));
    const long long before = BytesReadSoFar();
    const Parts parts = Split(ParseErrorOf(doc));
    const long long read = BytesReadSoFar() - before;
    EXPECT_NE(parts.reason.find("huge text node"), std::string::npos) << parts.reason;
    EXPECT_EQ(parts.line, 2);
    EXPECT_EQ(parts.source, "<b>" + std::string(37, 'x'));
    if (before >= 0) {
        EXPECT_LT(read, static_cast<long long>(text.size() / 2)) << "bytes read";
    }
}

TEST(ParseError, TheSameFromTheStoredText) {
    TXMLDocument doc;
    doc.XML().Add("<a>");
    doc.XML().Add("<b></a>");
    EXPECT_EQ(ParseErrorOf(doc), "Opening and ending tag mismatch: b line 2 and a\r\nLine: 2\r\n<b></a>");
    EXPECT_EQ(doc.XML().Count(), 2);  // the stored text stays
}

TEST(ParseError, AMissingFileIsNamed) {
    TempDir dir;
    const std::string missing = (dir.Path() / "missing.htm").string();
    TXMLDocument doc;
    doc.SetFileName(W(missing));
    const Parts parts = Split(ParseErrorOf(doc));
    EXPECT_NE(parts.reason.find("cannot find the file"), std::string::npos) << parts.reason;
    EXPECT_NE(parts.reason.find(missing), std::string::npos) << parts.reason;
    EXPECT_EQ(parts.line, 0);
    EXPECT_EQ(parts.source, "");
}

TEST(FilePath, ADrivePathIsReadUnderMnt) {
    TXMLDocument doc;
    doc.SetFileName(u"Q:\\no\\such\\file.htm");
    const Parts parts = Split(ParseErrorOf(doc));
    EXPECT_NE(parts.reason.find("/mnt/q/no/such/file.htm"), std::string::npos) << parts.reason;
}

TEST(FilePath, ANonAsciiNameIsOpened) {
    USE_LOCALE("C.UTF-8");
    TempDir dir;
    const std::string path = dir.Write("\xE6\xA8\xA1\xE6\x9D\xBF" "3.htm", "<html/>");
    TXMLDocument doc;
    doc.SetFileName(W(path));
    doc.SetActive(true);
    EXPECT_EQ(doc.DocumentElement()->NodeName(), u"html");
}

std::string Nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text;
}

std::string Bomb() {
    std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        text += "<!ENTITY lol" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i) text += "&lol" + (level == 1 ? std::string() : std::to_string(level - 1)) + ";";
        text += "\">\n";
    }
    return text + "]>\n<lolz>&lol9;</lolz>\n";
}

struct BadInput {
    const char* name;
    std::string bytes;
    const char* reason;  // a part of the parser's reason
    // The stored text is 8-bit text that reaches the parser as characters:
    // bytes that are invalid in its code page become U+FFFD, and its
    // declared encoding names how the tree is to be saved.
    bool alsoAsText = true;
};

std::vector<BadInput> BadInputs() {
    std::string binary;
    for (int i = 0; i < 512; ++i) binary += static_cast<char>((i * 7919 + 13) % 256);
    return {
        {"entity expansion bomb", Bomb(), "entity"},
        {"nesting deeper than the parser's limit", Nested(5000), "depth"},
        {"a NUL byte", std::string("<a>x\0y</a>", 10), "0x0"},
        {"a NUL byte behind the document element", std::string("<a/>\n\0<b/>", 10), "0x0"},
        {"invalid UTF-8", "<a>\xC3\x28</a>", "UTF-8", false},
        {"a truncated file", "<html><body><p>Half a", "Premature end"},
        {"an empty file", "", "empty"},
        {"only white space", " \n\t", "Start tag expected"},
        {"binary bytes", binary, ""},
        {"a PNG header", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), ""},
        {"an undeclared namespace prefix", "<p:a/>", "Namespace prefix p"},
        {"an attribute given twice", "<a b=\"1\" b=\"2\"/>", "Attribute b redefined"},
        {"an attribute given twice in one namespace", "<a xmlns:p=\"u\" xmlns:q=\"u\" p:x=\"1\" q:x=\"2\"/>",
         "Namespaced Attribute x in 'u' redefined"},
        {"a prefix bound to no namespace", "<a xmlns:p=\"\"/>", "Empty XML namespace"},
        {"the prefix xml bound to another namespace", "<a xmlns:xml=\"urn:x\"/>", "xml namespace prefix"},
        {"a name with two colons", "<a:b:c xmlns:a=\"urn:a\"/>", "Failed to parse QName"},
        {"an undeclared entity in a standalone document",
         "<?xml version=\"1.0\" standalone=\"yes\"?><!DOCTYPE a SYSTEM \"a.dtd\"><a>&nbsp;</a>", "Entity 'nbsp' not defined"},
        {"an unknown encoding", "<?xml version=\"1.0\" encoding=\"NO-SUCH-CODE\"?><a/>", "encoding"},
        {"text after the document element", "<a/><b/>", "Extra content"},
    };
}

TEST(BadInput, FromTheFileGivesTheParseErrorAndLeavesTheObjectClosed) {
    TempDir dir;
    for (const BadInput& bad : BadInputs()) {
        TXMLDocument doc;
        doc.SetFileName(W(dir.Write("bad.xml", bad.bytes)));
        const Parts parts = Split(ParseErrorOf(doc));
        EXPECT_NE(parts.reason.find(bad.reason), std::string::npos) << bad.name << ": " << parts.reason;
        EXPECT_GE(parts.line, 1) << bad.name;
        EXPECT_EQ(doc.XML().Count(), 0) << bad.name;
    }
}

TEST(BadInput, FromTheStoredTextGivesTheParseError) {
    for (const BadInput& bad : BadInputs()) {
        TXMLDocument doc;
        doc.XML().SetText(bad.bytes);
        if (!bad.alsoAsText || doc.XML().Count() == 0) continue;  // no stored line: nothing is parsed
        const Parts parts = Split(ParseErrorOf(doc));
        EXPECT_NE(parts.reason.find(bad.reason), std::string::npos) << bad.name << ": " << parts.reason;
        EXPECT_EQ(doc.XML().Count() > 0, true) << bad.name;
    }
}

TEST(BadInput, PathsThatAreNoFile) {
    TempDir dir;
    const std::string fifo = (dir.Path() / "pipe").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string locked = dir.Write("locked.xml", "<a/>");
    chmod(locked.c_str(), 0);
    struct Case { const char* name; std::string path; const char* reason; };
    const Case cases[] = {
        {"a directory", dir.Path().string(), "is a directory"},
        {"a FIFO, which must not wait for a writer", fifo, "not a regular file"},
        {"a file in a missing folder", (dir.Path() / "no" / "x.xml").string(), "cannot find the file"},
    };
    for (const Case& c : cases) {
        TXMLDocument doc;
        doc.SetFileName(W(c.path));
        const Parts parts = Split(ParseErrorOf(doc));
        EXPECT_NE(parts.reason.find(c.reason), std::string::npos) << c.name << ": " << parts.reason;
        EXPECT_NE(parts.reason.find(c.path), std::string::npos) << c.name << ": " << parts.reason;
        EXPECT_EQ(parts.line, 0) << c.name;
    }
    if (geteuid() != 0) {  // root reads it anyway
        TXMLDocument doc;
        doc.SetFileName(W(locked));
        EXPECT_NE(Split(ParseErrorOf(doc)).reason.find("Permission denied"), std::string::npos);
    }
}

TEST(BadInput, EntitiesWithinTheLimitsAreKeptAsReferences) {
    // Many references to a small internal entity are no bomb.
    std::string text = "<!DOCTYPE r [<!ENTITY e \"ee\">]><r>";
    for (int i = 0; i < 1000; ++i) text += "&e;";
    text += "</r>";
    TXMLDocument doc;
    doc.XML().Add(text);
    doc.SetActive(true);
    EXPECT_EQ(doc.DocumentElement()->ChildNodes()->Count(), 1000);
}

// A namespace URI that is no valid one is read (libxml2 only warns), and one
// that holds '<' keeps it as "&#60;", as libxml2 keeps '&' as "&#38;": the
// listing, which holds URIs as they stand, reads again.
TEST(BadInput, ANamespaceUriWithLtReadsAgainFromItsListing) {
    for (const char* text : {"<a xmlns:q=\"u&lt;v\"><q:b/></a>", "<a xmlns=\"u&#60;v\"><b/></a>"}) {
        TXMLDocument doc;
        doc.XML().SetText(text);
        doc.SetActive(true);
        const IXMLNodePtr b = doc.DocumentElement()->ChildNodes()->Nodes(0);
        EXPECT_EQ(U(b->NamespaceURI()), "u&#60;v") << text;
        doc.DocumentElement()->SetAttributes(u"k", u"v");  // the listing is made anew
        TXMLDocument again;
        again.XML().SetText(doc.XML().Text());
        ASSERT_NO_THROW(again.SetActive(true)) << doc.XML().Text();
        EXPECT_EQ(U(again.DocumentElement()->ChildNodes()->Nodes(0)->NamespaceURI()), "u&#60;v") << text;
    }
}

// A file that begins with a byte-order mark is in the mark's encoding: a
// declaration that names another one is an error naming both, never text
// read in the wrong encoding; one that agrees opens as before.
TEST(BadInput, AByteOrderMarkAndADeclarationThatDisagreeNameBoth) {
    USE_LOCALE("C.UTF-8");
    auto utf16 = [](const std::u16string& text, bool little) {
        std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        for (const char16_t c : text) {
            const char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
            bytes += little ? std::string{low, high} : std::string{high, low};
        }
        return bytes;
    };
    auto declared = [](const std::string& encoding) {
        return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<p>caf\xC3\xA9</p>";
    };
    auto declared16 = [&](const std::string& encoding, bool little) {
        return utf16(u"<?xml version=\"1.0\" encoding=\"" + Utf8ToWide(encoding) + u"\"?>\n<p>caf\u00E9</p>", little);
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;  // nullptr: opens, with the text café
    };
    const Case cases[] = {
        {"UTF-8 mark, ISO-8859-1", "\xEF\xBB\xBF" + declared("ISO-8859-1"),
         "The document is labelled ISO-8859-1 but begins with a byte-order mark of UTF-8"},
        {"UTF-8 mark, windows-1252", "\xEF\xBB\xBF" + declared("windows-1252"),
         "The document is labelled windows-1252 but begins with a byte-order mark of UTF-8"},
        {"UTF-8 mark, UTF-16", "\xEF\xBB\xBF" + declared("UTF-16"),
         "The document is labelled UTF-16 but begins with a byte-order mark of UTF-8"},
        {"UTF-16LE mark, ISO-8859-1", declared16("ISO-8859-1", true),
         "The document is labelled ISO-8859-1 but begins with a byte-order mark of UTF-16LE"},
        {"UTF-16BE mark, UTF-16LE", declared16("UTF-16LE", false),
         "The document is labelled UTF-16LE but begins with a byte-order mark of UTF-16BE"},
        // No encoding's name: the parser's own word on the declaration, on
        // one line, instead of the label quoted with its line feed and NUL.
        {"UTF-8 mark, a label that is no name", "\xEF\xBB\xBF" + declared(std::string("ISO-88\x10\n\0x", 9)),
         "String not closed expecting \" or '"},
        {"UTF-8 mark, UTF-8", "\xEF\xBB\xBF" + declared("UTF-8"), nullptr},
        {"UTF-8 mark, utf8", "\xEF\xBB\xBF" + declared("utf8"), nullptr},
        {"UTF-8 mark, no encoding named", "\xEF\xBB\xBF<?xml version=\"1.0\"?><p>caf\xC3\xA9</p>", nullptr},
        {"UTF-16LE mark, UTF-16", declared16("UTF-16", true), nullptr},
        {"UTF-16BE mark, UTF-16BE", declared16("UTF-16BE", false), nullptr},
        {"UTF-16LE mark, UCS-2", declared16("UCS-2", true), nullptr},
        {"no mark, ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<p>caf\xE9</p>", nullptr},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TXMLDocument doc;
        doc.SetFileName(W(dir.Write("t.xml", c.bytes)));
        if (c.reason) {
            const Parts parts = Split(ParseErrorOf(doc));
            EXPECT_EQ(parts.reason, c.reason);
            EXPECT_EQ(parts.line, 1);
            EXPECT_NE(parts.source.find("<?xml version=\"1.0\" encoding="), std::string::npos) << parts.source;
        } else {
            doc.SetActive(true);
            EXPECT_EQ(U(doc.DocumentElement()->Text()), "caf\xC3\xA9");
        }
    }
}

TEST(ExternalResources, NothingOutsideTheDocumentIsRead) {
    TempDir dir;
    const std::string secret = dir.Write("secret.txt", "TOPSECRET");
    dir.Write("ext.dtd", "<!ENTITY e \"TOPSECRET\"><!ATTLIST r leaked CDATA \"TOPSECRET\">");
    const std::string fileUrl = "file://" + secret;
    struct Case { const char* name; std::string text; };
    const Case cases[] = {
        {"external entity, relative", "<!DOCTYPE r [<!ENTITY x SYSTEM \"secret.txt\">]><r>&x;</r>"},
        {"external entity, file: URL", "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + fileUrl + "\">]><r>&x;</r>"},
        {"external entity, absolute path", "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secret + "\">]><r>&x;</r>"},
        {"external subset", "<!DOCTYPE r SYSTEM \"ext.dtd\"><r>&e;</r>"},
        {"external parameter entity", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"ext.dtd\"> %p;]><r>&e;</r>"},
        {"XInclude", "<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"secret.txt\" parse=\"text\"/></r>"},
    };
    for (const Case& c : cases) {
        TXMLDocument doc;
        doc.SetFileName(W(dir.Write("doc.xml", c.text)));
        try {
            doc.SetActive(true);
        } catch (const EDOMParseError& refused) {
            EXPECT_EQ(std::string(refused.Message()).find("TOPSECRET"), std::string::npos) << c.name;
            continue;
        }
        EXPECT_EQ(Joined(doc).find("TOPSECRET"), std::string::npos) << c.name << ": " << Joined(doc);
        EXPECT_TRUE(doc.DocumentElement()->Attributes(u"leaked").IsNull()) << c.name;
    }
}

// Of the options, doAttrNull and poPreserveWhiteSpace act; each of the
// others, set or cleared, leaves everything as it is: what a file gives,
// what adding a child makes, what the search by name finds, and the file.
TEST(Options, OnlyAttrNullAndPreserveWhiteSpaceChangeAnything) {
    TempDir dir;
    dir.Write("secret.txt", "TOPSECRET");
    dir.Write("ext.dtd", "<!ENTITY e \"TOPSECRET\"><!ATTLIST r leaked CDATA \"TOPSECRET\">");
    // Invalid by its own document type, which declares r empty.
    const std::string text =
        "<!DOCTYPE r SYSTEM \"ext.dtd\" [<!ENTITY x SYSTEM \"secret.txt\"><!ELEMENT r EMPTY>]>"
        "<r xmlns=\"urn:r\"><a/> <b>&x;</b></r>";
    const std::string path = dir.Write("doc.xml", text);
    const auto probe = [&](TXMLDocOptions options, TParseOptions parseOptions) {
        TXMLDocument doc;
        doc.SetOptions(options);
        doc.SetParseOptions(parseOptions);
        doc.SetFileName(W(path));
        doc.SetActive(true);
        const IXMLNodePtr root = doc.DocumentElement();
        std::string seen = Joined(doc) + "|" + std::to_string(root->ChildNodes()->Count());
        root->AddChild(u"c");
        root->ChildNodes()->Add(doc.CreateNode(u"d", ntElement, u"urn:d"));
        seen += "|" + Joined(doc);
        seen += root->ChildNodes()->FindNode(u"missing") ? "|found" : "|none";
        seen += "|" + std::to_string(root->ChildNodes()->Count());
        seen += root->Attributes(u"absent").IsNull() ? "|null" : "|empty";
        doc.SetActive(false);
        std::ifstream in(path, std::ios::binary);
        seen += "|" + std::string(std::istreambuf_iterator<char>(in), {});
        return seen;
    };
    const std::string usual = probe(DefaultXMLDocOptions, 0);
    EXPECT_EQ(usual.find("TOPSECRET"), std::string::npos) << usual;
    const struct {
        const char* name;
        TXMLDocOptions options;
        TParseOptions parseOptions;
    } none[] = {
        {"doNodeAutoCreate cleared", DefaultXMLDocOptions & ~doNodeAutoCreate, 0},
        {"doNodeAutoIndent", DefaultXMLDocOptions | doNodeAutoIndent, 0},
        {"doAutoPrefix cleared", DefaultXMLDocOptions & ~doAutoPrefix, 0},
        {"doNamespaceDecl cleared", DefaultXMLDocOptions & ~doNamespaceDecl, 0},
        {"doAutoSave", DefaultXMLDocOptions | doAutoSave, 0},
        {"poResolveExternals", DefaultXMLDocOptions, poResolveExternals},
        {"poValidateOnParse", DefaultXMLDocOptions, poValidateOnParse},
        {"poAsyncLoad", DefaultXMLDocOptions, poAsyncLoad},
    };
    for (const auto& c : none) EXPECT_EQ(probe(c.options, c.parseOptions), usual) << c.name;
    EXPECT_NE(probe(DefaultXMLDocOptions & ~doAttrNull, 0), usual);
    EXPECT_NE(probe(DefaultXMLDocOptions, poPreserveWhiteSpace), usual);
}

TEST(RealPages, XhtmlSamplesLoadListAndReadBack) {
    USE_LOCALE("C.UTF-8");
    struct Case {
        const char* file;
        std::vector<std::string> top;
        const char* firstLine;
    };
    const Case cases[] = {
        {"05-libxml2-help-page-xhtml10-transitional.xhtml", {"xml", "html", "html"},
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"},
        {"06-validator-test-page-xhtml10-strict.xhtml", {"html", "xml-stylesheet", "html"},
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"},
        {"07-kusamakura-backmatter-ja.xhtml", {"xml", "html"}, "<?xml version=\"1.0\" encoding=\"utf-8\"?>"},
        {"08-xml-schema-namespace-rddl.xhtml", {"xml", "html", "html"}, "<?xml version=\"1.0\"?>"},
    };
    for (const Case& c : cases) {
        const std::string path = std::string(XMLDOM_FIXTURES) + "/" + c.file;
        TXMLDocument doc;
        doc.SetFileName(W(path));
        doc.SetActive(true);
        EXPECT_EQ(Names(doc.ChildNodes()), c.top) << c.file;
        const auto listing = Lines(doc);
        ASSERT_FALSE(listing.empty()) << c.file;
        EXPECT_EQ(listing[0], c.firstLine) << c.file;
        // The serialiser changes nothing: no meta element is added to head.
        std::ifstream in(path, std::ios::binary);
        const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto count = [](const std::string& text, const std::string& what) {
            std::size_t n = 0;
            for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
            return n;
        };
        std::string joined;
        for (const auto& line : listing) joined += line + "\n";
        EXPECT_EQ(count(joined, "<meta"), count(original, "<meta")) << c.file;
        // The listing parses back into the same tree: changed alike, both
        // give the same text.
        doc.DocumentElement()->SetAttributes(u"data-x", u"1");
        TXMLDocument again;
        again.XML().SetText(joined);
        again.SetActive(true);
        again.DocumentElement()->SetAttributes(u"data-x", u"1");
        EXPECT_EQ(Lines(again), Lines(doc)) << c.file;
    }
}

TEST(RealPages, LeadingCommentKeepsItsSpaces) {
    TempDir dir;
    TXMLDocument doc;
    doc.SetFileName(W(dir.Write("t.htm", "<!--  Template 3, 2024  -->\n<html><body/></html>")));
    doc.SetActive(true);
    const IXMLNodeListPtr top = doc.ChildNodes();
    ASSERT_EQ(top->Count(), 2);
    EXPECT_EQ(top->Nodes(0)->NodeType(), ntComment);
    EXPECT_EQ(top->Nodes(0)->Text(), u"  Template 3, 2024  ");
}

}  // namespace

namespace {

std::string FixtureBytes(const std::string& name) {
    std::ifstream in(std::string(XMLDOM_FIXTURES) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Inputs found by fuzz/xmldom_fuzz.cpp.
TEST(FuzzFindings, NulBytesBehindTheDocumentElementOfAStoredText) {
    USE_LOCALE("C.UTF-8");
    // A UTF-7 declaration, a root element, then NUL bytes and more text that
    // the parser used to drop without a word.
    TXMLDocument doc;
    doc.XML().SetText(FixtureBytes("fuzz/utf7-declaration-nul-after-root.xml"));
    const Parts parts = Split(ParseErrorOf(doc));
    EXPECT_EQ(parts.reason, "A NUL character (0x0), which no XML text may hold");
    EXPECT_EQ(parts.line, 3);
}

// A long entity holding '<', referenced in many attributes: libxml2 checks
// each reference against the entity's whole text, also after the first
// one failed. The parse fails with that first error, and looks up no entity
// after it.
TEST(FuzzFindings, ALongEntityWithALessThanSignReferencedInManyAttributes) {
    std::string text = "<!DOCTYPE html [<!ENTITY e0 \"" + std::string(1000000, 'C') + "<i/>\">]><html><body>";
    for (int i = 0; i < 20000; ++i) text += "<div id=\"&e0;\"/>";
    text += "</body></html>";
    TempDir dir;
    TXMLDocument doc;
    doc.SetFileName(W(dir.Write("t.htm", text)));
    const Parts parts = Split(ParseErrorOf(doc));
    EXPECT_EQ(parts.reason, "'<' in entity 'e0' is not allowed in attributes values");
    EXPECT_EQ(parts.line, 1);
}

TEST(FuzzFindings, ADocumentDeclaredUtf7IsSavedInUtf7) {
    USE_LOCALE("C.UTF-8");
    // UTF-7 is no 16-bit encoding: the saved bytes are taken as they stand,
    // so the listing shows the UTF-7 form and does not read back as the same
    // document.
    TXMLDocument doc;
    doc.XML().Add("<?xml version=\"1.0\" encoding=\"utf-7\"?>");
    doc.XML().Add("<a>x</a>");
    doc.SetActive(true);
    doc.DocumentElement()->AddChild(u"b");
    EXPECT_EQ(Lines(doc), (std::vector<std::string>{"+ADw?xml version+AD0AIg-1.0+ACI encoding+AD0AIg-utf-7+ACI?+AD4",
                                                    "+ADw-a+AD4-x+ADw-b/+AD4APA-/a+AD4"}));
}

}  // namespace
