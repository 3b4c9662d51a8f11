// The parse error's reason in the program's words where libxml2 speaks of
// its own options and functions, or misleads: too deep, entities that
// expand too far or refer to themselves, a NUL byte, a huge text node.
#include "tests/xmldom/XmlTestSupport.h"
#include "xmldom/TreeMemory.h"

namespace {

using namespace xmltest;

// Entities each ten times the one before: a document of a few kilobytes
// that stands for megabytes.
std::string Amplified(const std::string& body) {
    std::string entities = "<!ENTITY a \"" + std::string(1000, 'x') + "\">";
    for (char e = 'b'; e <= 'f'; ++e) {
        entities += "<!ENTITY " + std::string(1, e) + " \"";
        for (int i = 0; i < 10; ++i) entities += "&" + std::string(1, static_cast<char>(e - 1)) + ";";
        entities += "\">";
    }
    return "<!DOCTYPE r [" + entities + "]>\n" + body;
}

TEST(Reasons, AreTheProgramsWhereLibxmlSpeaksOfItself) {
    const struct {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"nested too deep", "<r>" + [] { std::string s; for (int i = 0; i < 300; ++i) s += "<a>"; return s; }(),
         "Elements are nested to a depth of more than 256, the most a document may have"},
        {"entities expanded too far in an attribute", Amplified("<r a=\"&f;\"/>"),
         "The entity references expand to more than ten times the document's size, the most a document may hold"},
        {"entities expanded too far in text", Amplified("<r>&f;</r>"),
         "The entity references expand to more than ten times the document's size, the most a document may hold"},
        {"an entity that refers to itself", "<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]>\n<r a=\"&a;\"/>",
         "The entity a refers to itself, by way of other entities or not"},
        {"a NUL byte in text", std::string("<r>\0</r>", 8), "A NUL character (0x0), which no XML text may hold"},
        {"a NUL byte in a tag", std::string("<r><b\0></b></r>", 15),
         "A NUL character (0x0), which no XML text may hold"},
        {"a huge text node", "<r>" + std::string(10000001, 'x') + "</r>",
         "A huge text node: a text longer than 10000000 characters without markup"},
        // Where libxml2 is plain already, its words stay.
        {"a truncated file", "<html><body><p>Half a", "Premature end of data in tag p line 1"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TXMLDocument doc;
        doc.SetFileName(W(dir.Write("t.htm", c.text)));
        try {
            doc.SetActive(true);
            ADD_FAILURE() << "it opened";
        } catch (const EDOMParseError& e) {
            EXPECT_EQ(U(e.Reason()), c.reason);
        }
    }
}

// A tree beyond the bound on trees' memory is refused with a reason that
// names the bound, from a file and from the stored text; within it, the
// same document opens.
TEST(Reasons, ATreeBeyondTheBoundOnTreesMemoryIsRefusedNamingIt) {
    std::string text = "<r>";
    for (int i = 0; i < 200000; ++i) text += "<p a=\"" + std::to_string(i) + "\">row</p>";
    text += "</r>";
    TempDir dir;
    const std::string path = dir.Write("big.htm", text);
    struct Bound {
        ~Bound() { xmldom::TreeMemory::SetBound(0); }
    } restore;
    for (const bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "a file" : "the stored text");
        xmldom::TreeMemory::SetBound(std::size_t(8) << 20);
        TXMLDocument doc;
        if (fromFile)
            doc.SetFileName(W(path));
        else
            doc.XML().SetText(text);
        try {
            doc.SetActive(true);
            ADD_FAILURE() << "it opened";
        } catch (const EXMLDocError& e) {
            EXPECT_EQ(e.Message(), "The template needs more memory than 8 MiB for its tree, the most a tree may take");
        }
        EXPECT_FALSE(doc.Active());
        xmldom::TreeMemory::SetBound(0);
        doc.SetActive(true);
        EXPECT_TRUE(doc.Active());
    }
    EXPECT_GT(xmldom::TreeMemory::Bound(), std::size_t(8) << 20);
}

}  // namespace
