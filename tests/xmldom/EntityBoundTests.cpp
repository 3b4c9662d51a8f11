// What entity references stand for is bounded by the size of the document:
// the copies a reference lists, the attribute values read through them, and
// xml:space read at parse time. Within the bound an attribute's value is
// what libxml2 itself makes of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "XmlTestSupport.h"
#include "tests/support/ScopedLocale.h"
#include "xmldom/TreeMemory.h"

namespace {

using namespace xmltest;

// Reads what the render's walk reads: every child list, entity references'
// content included, and the attribute name of every element.
void Walk(const IXMLNodePtr& node, const WideString& attribute) {
    if (node->NodeType() == ntElement) (void)node->Attributes(attribute);
    const IXMLNodeListPtr children = node->ChildNodes();
    for (int i = 0; i < children->Count(); ++i) Walk(children->Nodes(i), attribute);
}

std::string Repeat(const std::string& piece, int times) {
    std::string text;
    text.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

std::string Page(const std::string& subset, const std::string& body) {
    return "<!DOCTYPE html [" + subset + "]><html xmlns=\"http://www.w3.org/1999/xhtml\"><body>" + body +
           "</body></html>";
}

// Documents whose references stand for far more than the document: each
// opens, but the walk (or the opening, for xml:space) stays within memory
// proportionate to the file and, where the bound is passed, fails naming
// the entity.
TEST(EntityBound, ReferencesThatStandForFarMoreFailNamingTheEntity) {
    const std::string megabyte = "<!ENTITY a \"" + std::string(1000000, 'A') + "\">";
    const std::string hundredKilobytes = "<!ENTITY a \"" + std::string(100000, 'A') + "\">";
    struct Case {
        const char* what;
        std::string text;
        const char16_t* attribute;
        const char* named;  // the entity the error names; nullptr: no error
    } cases[] = {
        {"one entity of 1,000,000 characters referenced 100,000 times in one paragraph",
         Page(megabyte, "<p>" + Repeat("&a;", 100000) + "</p>"), u"id", "a"},
        {"3,000 references in one attribute", Page(megabyte, "<div id=\"" + Repeat("&a;", 3000) + "\"/>"), u"id", "a"},
        {"one reference in the id of each of 100,000 divs",
         Page(hundredKilobytes, Repeat("<div id=\"&a;\"/>", 100000)), u"id", "a"},
        {"references to an entity of references",
         Page(hundredKilobytes + "<!ENTITY b \"" + Repeat("&a;", 10) + "\">", "<p>" + Repeat("&b;", 200) + "</p>"),
         u"id", "a"},
        {"an entity's element whose attribute references another",
         Page(hundredKilobytes + "<!ENTITY b \"<i title='&a;'/>\">", "<p>" + Repeat("&b;", 1000) + "</p>"), u"title",
         "a"},
        {"xml:space read through a reference on 20,000 elements",
         Page(hundredKilobytes, Repeat("<p xml:space=\"&a;\"/>", 20000)), u"id", nullptr},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TXMLDocument doc;
        doc.SetFileName(W(dir.Write("bomb.htm", c.text)));
        doc.SetActive(true);
        const std::size_t opened = xmldom::TreeMemory::SizeOfLiveTrees();
        if (c.named) {
            const std::string message = MessageOf<EXMLDocError>([&] { Walk(doc.DocumentNode(), c.attribute); });
            EXPECT_NE(message.find("entity \"" + std::string(c.named) + "\" is referenced too often"), std::string::npos)
                << message;
        } else {
            Walk(doc.DocumentNode(), c.attribute);
        }
        // The tree stays open after the error, with all it took.
        const std::size_t taken = xmldom::TreeMemory::SizeOfLiveTrees();
        std::printf("[ bytes    ] %s: a file of %zu bytes, %zu bytes of tree memory once opened, %zu after the walk\n",
                    c.what, c.text.size(), opened, taken);
        // What the walk made is bounded by the bound's bytes (and the
        // nodes' fixed share of them); what the parse made by the file.
        const std::size_t bound = std::max<std::size_t>(5 * c.text.size(), 1000000);
        EXPECT_LE(taken - opened, 2 * bound);
        EXPECT_LT(taken, std::size_t(64) << 20);
    }
}

// The bound: five times the document's size, and at least 1,000,000 bytes;
// each reference listed costs its entity's length and 20 bytes. One
// reference more than the bound allows fails, with the document from the
// file or from the stored text alike.
TEST(EntityBound, FiveTimesTheSizeAndAtLeastAMillionBytes) {
    // A reference to the entity costs 9,980 + 20 bytes.
    const std::string entity = "<!ENTITY a \"" + std::string(9980, 'A') + "\">";
    struct Case {
        const char* what;
        std::size_t padding;  // bytes of a comment that make the document larger
    } cases[] = {
        {"a small document: 1,000,000 bytes", 0},
        {"a document of about 400,000 bytes: five times its size", 400000},
    };
    TempDir dir;
    for (const Case& c : cases) {
        for (const bool fromFile : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (fromFile ? ", from the file" : ", from the stored text"));
            // The references' count changes the size a little: the largest
            // count that fits is found for the document that holds it.
            auto text = [&](int references) {
                return "<!--" + std::string(c.padding, 'x') + "-->" + Page(entity, "<p>" + Repeat("&a;", references) + "</p>");
            };
            int fits = 0;
            while (static_cast<std::size_t>(fits + 1) * 10000 <= std::max<std::size_t>(5 * text(fits + 1).size(), 1000000))
                ++fits;
            for (const int references : {fits, fits + 1}) {
                TXMLDocument doc;
                if (fromFile)
                    doc.SetFileName(W(dir.Write("t.htm", text(references))));
                else
                    doc.XML().SetText(text(references));
                doc.SetActive(true);
                if (references == fits) {
                    EXPECT_NO_THROW(Walk(doc.DocumentNode(), u"id")) << references << " references";
                } else {
                    EXPECT_NE(MessageOf<EXMLDocError>([&] { Walk(doc.DocumentNode(), u"id"); }).find("entity \"a\""),
                              std::string::npos);
                }
            }
        }
    }
}

// Attribute values read through entity references, from generated
// documents: the document object gives what libxml2's own
// xmlNodeListGetString gives for the same tree.
TEST(EntityBound, AttributeValuesAreWhatLibxml2MakesOfThem) {
    USE_LOCALE("C.UTF-8");
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    const char* const pieces[] = {"ab", " ", "\xC3\xBC", "&#x41;", "&#233;", "&amp;", "&lt;", "&quot;", "&apos;",
                                  "&gt;", "&#38;#66;", "&#38;amp;", "\t", "x\ny"};
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    int compared = 0;
    for (int round = 0; round < 300; ++round) {
        const int entities = 1 + pick(5);
        std::string subset;
        auto value = [&](int references) {
            std::string text;
            for (int i = pick(6); i >= 0; --i)
                text += references > 0 && pick(3) == 0 ? "&e" + std::to_string(pick(references)) + ";"
                                                      : std::string(pieces[pick(std::size(pieces))]);
            return text;
        };
        for (int k = 0; k < entities; ++k) subset += "<!ENTITY e" + std::to_string(k) + " \"" + value(k) + "\">";
        // Some entities are met in content first, others only in attributes.
        std::string content;
        for (int k = 0; k < entities; ++k)
            if (pick(2)) content += "<c>&e" + std::to_string(k) + ";</c>";
        const std::string text = "<!DOCTYPE r [" + subset + "]><r>" + content + "<t a=\"" + value(entities) + "\"/></r>";

        xmlDocPtr parsed = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                         XML_PARSE_NONET | XML_PARSE_COMPACT | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR |
                                             XML_PARSE_NOWARNING);
        // libxml2 takes some of them for an entity loop.
        if (!parsed) continue;
        ++compared;
        xmlNodePtr element = xmlDocGetRootElement(parsed)->last;
        xmlChar* made = xmlNodeListGetString(parsed, element->properties->children, 1);
        const std::string expected = made ? reinterpret_cast<const char*>(made) : "";
        xmlFree(made);
        xmlFreeDoc(parsed);

        TXMLDocument doc;
        doc.XML().SetText(text);
        doc.SetActive(true);
        const IXMLNodeListPtr children = doc.DocumentElement()->ChildNodes();
        const Variant got = children->Nodes(children->Count() - 1)->Attributes(u"a");
        ASSERT_EQ(U(got.AsWideString()), expected) << "seed " << seed << ": " << text;
    }
    EXPECT_GT(compared, 150) << "seed " << seed << ": libxml2 refused most documents";
}

}  // namespace
