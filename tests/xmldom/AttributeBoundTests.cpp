// The bound on one element's attributes: the counter that reads the
// parser's input against libxml2's own count of each element's attributes
// on seeded generated documents, in every width of code unit and cut in
// pieces anywhere; and a template past the bound refused, naming the
// element and its line, while one at the bound opens.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <functional>
#include <random>
#include <string_view>

#include "tests/support/BaseSeed.h"
#include "tests/xmldom/XmlTestSupport.h"
#include "xmldom/AttributeBound.h"

namespace {

using namespace xmltest;

// A well-formed document with markup of every kind that holds quotes, '='
// and '>' where they are no attribute of a start tag.
std::string GeneratedDocument(std::mt19937& random) {
    // Gives 0 to n - 1, so n must be above zero; the unsigned modulo keeps the result from going
    // negative.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // No value holds a bare '<' or '&', so each may stand in an attribute as it is, once its
    // quotes are dealt with.
    auto value = [&] {
        static const char* const values[] = {"a", "x=y", "a > b", "'q'", "", "1 = 2 = 3", "&amp;", "\xC3\xA9"};
        return std::string(values[pick(8)]);
    };
    std::string text;
    if (pick(2)) text += "<?xml version=\"1.0\"?>\n";
    // The entity e is declared but never referenced, so the two attributes inside its quoted value
    // belong to no element of the document.
    if (pick(2))
        text += "<!DOCTYPE r [\n<!ENTITY e \"<b c='1' d='2'>x</b>\">\n<!-- a comment's ' = > -->\n"
                "<?pi a='=' ?>\n<!ATTLIST r q CDATA \"a=b\">\n]>\n";
    // A std::function because the lambda calls itself; it appends to text, so tags close in the
    // order of the calls.
    std::function<void(int)> element = [&](int depth) {
        // The root has to be r, the name the DOCTYPE gives. The other names include one with a
        // two-byte letter, which a cut can split.
        const std::string name = depth == 0 ? "r" : (pick(3) ? "p" : "\xC3\xA9l");
        text += "<" + name;
        // One element in five draws up to 59 attributes and the others at most 3, so the largest
        // count differs between documents.
        const int attributes = pick(5) == 0 ? pick(60) : pick(4);
        if (depth == 0 && pick(2)) text += " xmlns:s=\"urn:s\"";
        for (int i = 0; i < attributes; ++i) {
            const char quote = pick(2) ? '"' : '\'';
            std::string v = value();
            // The delimiter must not occur inside the value: 'q' written in single quotes becomes
            // _q_, while in double quotes it stays. The numbered names likewise keep attributes
            // from repeating, which would not be well-formed.
            for (char& c : v)
                if (c == quote) c = '_';
            text += std::string(pick(3) ? " " : "\n\t") + "a" + std::to_string(i) + (pick(2) ? "=" : " = ") + quote + v +
                    quote;
        }
        // Ends the recursion: an element at depth 4 never gets children.
        if (depth > 3 || pick(4) == 0) {
            text += pick(2) ? "/>" : "></" + name + ">";
            return;
        }
        text += ">";
        for (int n = pick(5); n > 0; --n) {
            switch (pick(6)) {
                case 0: text += "text with = and > in it"; break;
                case 1: text += "<!-- <p a='1' b='2'> - not this -->"; break;
                // The "]] ]>" does not end the section, only the "]]>" after it does, so the tag
                // before it remains text.
                case 2: text += "<![CDATA[<p a='1' b=\"2\"> ]] ]> ]]>"; break;
                case 3: text += "<?pi x=\"1\" y='2'?>"; break;
                default: element(depth + 1);
            }
        }
        text += "</" + name + ">";
    };
    element(0);
    return text + "\n";
}

// The most attributes (namespace declarations among them) of an element
// of the document, as libxml2 parses it.
int LargestByLibxml(const std::string& utf8) {
    xmlDocPtr doc = xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (!doc) return -1;
    int largest = 0;
    // Siblings are taken by the loop and children by recursion; nodes that are not elements, such
    // as the DOCTYPE, are passed over with all they hold.
    std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr node) {
        for (; node; node = node->next) {
            if (node->type != XML_ELEMENT_NODE) continue;
            int n = 0;
            for (xmlAttrPtr a = node->properties; a; a = a->next) ++n;
            // libxml2 keeps namespace declarations apart from the attributes, though both are
            // written alike in the start tag, so xmlns:s is added here.
            for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next) ++n;
            largest = std::max(largest, n);
            walk(node->children);
        }
    };
    walk(doc->children);
    xmlFreeDoc(doc);
    return largest;
}

TEST(AttributeBound, CountsWhatLibxmlCountsInEveryWidthAndCut) {
    const unsigned seed = BaseSeed("ATTRIBUTE_BOUND_SEED", std::random_device{}());
    std::mt19937 random(seed);
    using namespace std::string_view_literals;
    // The marks are string views with a length, since the UTF-32LE mark contains zero bytes at
    // which a plain C string would end.
    const struct {
        const char* name;
        const char* encoding;
        std::string_view mark;
    } forms[] = {
        {"UTF-8", nullptr, ""sv},
        {"UTF-16LE with its mark", "UTF-16LE", "\xFF\xFE"sv},
        {"UTF-16BE", "UTF-16BE", ""sv},
        {"UTF-32LE with its mark", "UTF-32LE", "\xFF\xFE\0\0"sv},
        {"UTF-32BE", "UTF-32BE", ""sv},
    };
    for (int round = 0; round < 200; ++round) {
        const std::string utf8 = GeneratedDocument(random);
        const int expected = LargestByLibxml(utf8);
        ASSERT_GE(expected, 0) << "seed " << seed << ", round " << round << ": not well-formed:\n" << utf8;
        for (const auto& form : forms) {
            const std::string bytes =
                std::string(form.mark) + (form.encoding ? Converted(utf8, form.encoding) : utf8);
            xmldom::AttributeBound bound;
            for (std::size_t at = 0; at < bytes.size();) {
                // Pieces of 1 to 7 bytes can end inside a four-byte code unit or between the bytes
                // of a UTF-8 letter. They draw on the same generator as the documents, so a
                // failing round is repeated by running from the seed, not alone.
                const std::size_t piece = std::min<std::size_t>(bytes.size() - at, 1 + random() % 7);
                ASSERT_TRUE(bound.Take(std::string_view(bytes).substr(at, piece)));
                at += piece;
            }
            ASSERT_EQ(bound.Largest(), expected)
                << "seed " << seed << ", round " << round << ", " << form.name << ":\n" << utf8;
        }
    }
}

// A start tag of n attributes on the second line.
std::string ManyAttributes(int n) {
    std::string text = "<html>\n<body";
    for (int i = 0; i < n; ++i) text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return text + "/></html>\n";
}

TEST(AttributeBound, PastItTheTemplateIsRefusedNamingTheElementAtItItOpens) {
    TempDir dir;
    const struct {
        const char* name;
        int attributes;
        bool opens;
    } cases[] = {
        {"at the bound", xmldom::AttributeBound::MaxAttributes, true},
        {"one past it", xmldom::AttributeBound::MaxAttributes + 1, false},
        {"far past it", 1000000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = ManyAttributes(c.attributes);
        // The text reaches the parser from a file or from memory, and the bound has to hold for
        // both.
        for (const bool fromFile : {true, false}) {
            SCOPED_TRACE(fromFile ? "a file" : "the stored text");
            TXMLDocument doc;
            if (fromFile)
                doc.SetFileName(W(dir.Write("t.htm", text)));
            else
                doc.XML().SetText(text);
            try {
                // The refusal comes from this call, so the next line is reached only when the
                // document opened; a case that should have been refused fails there.
                doc.SetActive(true);
                EXPECT_TRUE(c.opens);
            } catch (const EDOMParseError& e) {
                EXPECT_FALSE(c.opens);
                EXPECT_EQ(U(e.Reason()), "The element body on line 2 has more than 10000 attributes, the most an "
                                         "element may have here");
                EXPECT_EQ(e.Line(), 2);
            }
        }
    }
}

}  // namespace
