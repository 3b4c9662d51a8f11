// Templates in UTF-32, which libxml2 does not read itself: each byte order
// with a byte-order mark, with a declaration, or both, from a file and
// from a stream; their text, their listing in UTF-8, an error's quoted
// line, and what is refused.
#include <sys/socket.h>
#include <unistd.h>

#include <string_view>

#include "tests/support/ScopedLocale.h"
#include "tests/xmldom/XmlTestSupport.h"

namespace {

using namespace xmltest;
using namespace std::string_literals;

// The encoding name states the byte order, and callers that want a byte-order mark put it in front
// themselves, so cases with and without one can share this.
std::string Utf32(const std::string& utf8, bool big) { return Converted(utf8, big ? "UTF-32BE" : "UTF-32LE"); }

struct Form {
    const char* name;
    bool big;
    bool mark;
    const char* declared;  // nullptr: no declaration
};

// Each form tells its encoding by a mark, a declaration or both. The declared name states the byte
// order only where there is no mark; plain "UTF-32" leaves the order to the mark.
const Form forms[] = {
    {"little-endian with its mark", false, true, nullptr},
    {"big-endian with its mark", true, true, nullptr},
    {"little-endian declared", false, false, "UTF-32LE"},
    {"big-endian declared", true, false, "UTF-32BE"},
    {"little-endian with its mark, declared UTF-32", false, true, "UTF-32"},
    {"big-endian with its mark, declared UTF-32", true, true, "UTF-32"},
};

std::string Bytes(const Form& form, const std::string& body) {
    std::string text = form.declared ? "<?xml version=\"1.0\" encoding=\"" + std::string(form.declared) + "\"?>\n" : "";
    text += body;
    // The s suffix keeps the zero bytes: as a plain C string the big-endian mark would end at its
    // first byte and come out empty.
    const std::string mark = form.mark ? (form.big ? "\0\0\xFE\xFF"s : "\xFF\xFE\0\0"s) : ""s;
    return mark + Utf32(text, form.big);
}

TEST(Utf32, EachFormOpensFromAFileAndAStreamAndIsListedInUtf8) {
    TempDir dir;
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        // The text's characters take one, two and four bytes in UTF-8 but four each in UTF-32; the
        // last, U+1F600, lies outside the BMP.
        const std::string bytes = Bytes(form, "<html><body><p>x\xC3\xA9\xF0\x9F\x98\x80</p></body></html>\n");
        for (const bool stream : {false, true}) {
            SCOPED_TRACE(stream ? "from a stream" : "from a file");
            TXMLDocument doc;
            if (stream) {
                int ends[2];
                ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
                // No thread reads yet, so the whole document must fit the socket's buffer or this
                // write would block; it is only a few hundred bytes.
                ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
                // Closing the writing end gives the reader its end of input; left open, a read
                // after the last byte would wait for more.
                close(ends[1]);
                doc.LoadFromStream(ends[0], u"stdin");
                close(ends[0]);
            } else {
                doc.SetFileName(W(dir.Write("t.htm", bytes)));
                doc.SetActive(true);
            }
            const IXMLNodePtr p = doc.DocumentElement()->ChildNodes()->Nodes(0)->ChildNodes()->Nodes(0);
            EXPECT_EQ(U(p->Text()), "x\xC3\xA9\xF0\x9F\x98\x80");
            // A declared document is listed in UTF-8, its declaration naming
            // UTF-8, as a wide encoding is.
            if (form.declared) {
                ScopedLocale utf8("C.UTF-8");
                EXPECT_EQ(Lines(doc).front(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
            }
        }
    }
}

TEST(Utf32, AnErrorsLineIsQuotedAsDecoded) {
    TempDir dir;
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        TXMLDocument doc;
        doc.SetFileName(W(dir.Write("t.htm", Bytes(form, "<html>\n<p>\xC3\xA9</b></html>\n"))));
        try {
            doc.SetActive(true);
            // Without this, a document that opened would pass unnoticed, as the checks are in the
            // handler.
            ADD_FAILURE() << "it opened";
        } catch (const EDOMParseError& e) {
            const int line = form.declared ? 3 : 2;
            EXPECT_EQ(U(e.Reason()), "Opening and ending tag mismatch: p line " + std::to_string(line) + " and b");
            EXPECT_EQ(e.Line(), line);
            EXPECT_EQ(U(e.SrcText()), "<p>\xC3\xA9</b></html>");
        }
    }
}

TEST(Utf32, WhatIsNoUtf32IsRefused) {
    TempDir dir;
    // Offsets count from the file's start: a 4-byte mark and the three characters of "<r>" put the
    // bad unit at 4 + 3 * 4 = 16. The units are 0x110000, one past the last code point, and
    // 0xD800. The cut case ends with two of a character's four bytes.
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"a unit beyond U+10FFFF", "\xFF\xFE\0\0"s + Utf32("<r>", false) + "\0\0\x11\0"s + Utf32("</r>", false),
         "The document is in UTF-32LE but its bytes at 16 are no character"},
        {"a surrogate", "\0\0\xFE\xFF"s + Utf32("<r>", true) + "\0\0\xD8\0"s + Utf32("</r>", true),
         "The document is in UTF-32BE but its bytes at 16 are no character"},
        {"a character cut at the end", "\xFF\xFE\0\0"s + Utf32("<r/>", false) + "\n\0"s,
         "The document is in UTF-32LE but ends within a character"},
        {"a mark and another encoding declared", "\xFF\xFE\0\0"s + Utf32("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>", false),
         "The document is labelled UTF-16 but begins with a byte-order mark of UTF-32LE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TXMLDocument doc;
        doc.SetFileName(W(dir.Write("t.htm", c.bytes)));
        try {
            doc.SetActive(true);
            ADD_FAILURE() << "it opened";
        } catch (const EDOMParseError& e) {
            // A parse error's message may go on with the line and its text, so the reason alone is
            // compared; other errors are compared by their whole message.
            EXPECT_EQ(U(e.Reason()), c.reason);
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.reason);
        }
        EXPECT_FALSE(doc.Active());
    }
}

}  // namespace
