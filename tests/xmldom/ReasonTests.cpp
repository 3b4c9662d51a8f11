// The parse error's reason in the program's words where libxml2 speaks of
// its own options and functions, or misleads: too deep, entities that
// expand too far or refer to themselves, a NUL byte, a huge text node.
#include "tests/xmldom/XmlTestSupport.h"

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

}  // namespace
