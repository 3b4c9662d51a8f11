// The page that the render writes, read by a real HTML5 parser (gumbo, which
// implements the parsing algorithm that browsers use) and compared with what
// the template's tree means, read by libxml2 on its own with its entities
// expanded and the play areas framed by the expansion's model: the same
// elements in the same nesting, the same attributes, the same text (white
// space aside, as the view shows it), the same document type.
#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "template/RenderTemplate.h"
#include "tests/support/ScopedLocale.h"
#include "tests/template/TemplateFixture.h"
#include "tests/template/TemplateGenerator.h"

namespace {

using namespace template_model;

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The canonical form both sides are written in: one token per element with
// its attributes sorted, the text between two element boundaries as one
// token without its white space, nothing for comments and processing
// instructions.
class Canon {
public:
    void Doctype(const std::string& name, const std::string& publicId, const std::string& systemId) {
        out_ += "D[" + name + "|" + publicId + "|" + systemId + "]";
    }
    void Open(const std::string& name, std::vector<std::pair<std::string, std::string>> attributes) {
        Flush();
        std::sort(attributes.begin(), attributes.end());
        out_ += "<" + Lower(name);
        for (const auto& [key, value] : attributes) out_ += " " + Lower(key) + "=[" + value + "]";
        out_ += ">";
    }
    void Close() {
        Flush();
        out_ += "</>";
    }
    void Text(const std::string& text) {
        for (char c : text)
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') text_ += c;
    }
    std::string Done() {
        Flush();
        return out_;
    }

private:
    void Flush() {
        if (!text_.empty()) out_ += "T[" + text_ + "]";
        text_.clear();
    }
    std::string out_, text_;
};

// ---------------------------------------------------------------------------
// The tree's side: libxml2's own reading of the template.

bool IsBlank(const xmlChar* text) {
    for (const xmlChar* p = text; p && *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') return false;
    return true;
}

std::string QualifiedName(const xmlChar* prefix, const xmlChar* name) {
    return prefix ? S(prefix) + ":" + S(name) : S(name);
}

// Text that holds only white space is no node of the document object's
// tree, but under xml:space="preserve".
void TreeOf(xmlNodePtr parent, bool preserve, Canon& canon) {
    for (xmlNodePtr c = parent->children; c; c = c->next) {
        switch (c->type) {
            case XML_ELEMENT_NODE: {
                bool keep = preserve;
                std::vector<std::pair<std::string, std::string>> attributes;
                for (xmlNsPtr ns = c->nsDef; ns; ns = ns->next)
                    if (ns->href) attributes.emplace_back(ns->prefix ? "xmlns:" + S(ns->prefix) : "xmlns", S(ns->href));
                bool lang = false, hasXmlLang = false;
                std::string xmlLang;
                for (xmlAttrPtr a = c->properties; a; a = a->next) {
                    xmlChar* value = xmlNodeListGetString(c->doc, a->children, 1);
                    attributes.emplace_back(QualifiedName(a->ns ? a->ns->prefix : nullptr, a->name), S(value));
                    if (!a->ns && S(a->name) == "lang") lang = true;
                    if (a->ns && S(a->ns->prefix) == "xml" && S(a->name) == "lang") {
                        hasXmlLang = true;
                        xmlLang = attributes.back().second;
                    }
                    if (a->ns && S(a->ns->prefix) == "xml" && S(a->name) == "space")
                        keep = S(value) == "preserve" ? true : S(value) == "default" ? false : keep;
                    xmlFree(value);
                }
                // An HTML element's xml:lang gets a lang beside it.
                const std::string ns = c->ns ? S(c->ns->href) : "";
                if (!lang && hasXmlLang && ns != "http://www.w3.org/2000/svg" &&
                    ns != "http://www.w3.org/1998/Math/MathML")
                    attributes.emplace_back("lang", xmlLang);
                canon.Open(QualifiedName(c->ns ? c->ns->prefix : nullptr, c->name), std::move(attributes));
                TreeOf(c, keep, canon);
                canon.Close();
                break;
            }
            case XML_TEXT_NODE:
                if (preserve || !IsBlank(c->content)) canon.Text(S(c->content));
                break;
            case XML_CDATA_SECTION_NODE:
                canon.Text(S(c->content));
                break;
            case XML_ENTITY_REF_NODE:
                canon.Text("&" + S(c->name) + ";");
                break;
            default:
                break;
        }
    }
}

struct TreeSide {
    std::string canonical;
    bool stopped = false;
};

// expand: with the play areas framed, as the render frames them.
TreeSide WhatTheTreeMeans(const std::string& bytes, bool expand = true) {
    xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                  XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return {"libxml2 cannot read the template", false};
    TreeSide side;
    try {
        if (expand) ExpandModel(reinterpret_cast<xmlNodePtr>(doc));
    } catch (const WalkStopped&) {
        side.stopped = true;
    }
    Canon canon;
    // An XHTML page without a document type is written with HTML's, so
    // that it is laid out in standards mode as XHTML is.
    if (doc->intSubset)
        canon.Doctype(Lower(S(doc->intSubset->name)), S(doc->intSubset->ExternalID), S(doc->intSubset->SystemID));
    else
        canon.Doctype("html", "", "");
    TreeOf(reinterpret_cast<xmlNodePtr>(doc), false, canon);
    side.canonical = canon.Done();
    // The prolog's style sheets of CSS are links at the start of the head.
    std::string links;
    for (xmlNodePtr c = doc->children; c && c->type != XML_ELEMENT_NODE; c = c->next) {
        if (c->type != XML_PI_NODE || S(c->name) != "xml-stylesheet") continue;
        static const std::regex pseudo("([a-z]+)=(?:\"([^\"]*)\"|'([^']*)')");
        const std::string data = S(c->content);
        std::map<std::string, std::string> given;
        for (std::sregex_iterator m(data.begin(), data.end(), pseudo), end; m != end; ++m)
            given[(*m)[1]] = (*m)[2].matched ? (*m)[2].str() : (*m)[3].str();
        if (!given.count("href") || (given.count("type") && given["type"] != "text/css")) continue;
        std::vector<std::pair<std::string, std::string>> attributes = {{"rel", "stylesheet"}, {"href", given["href"]}};
        for (const char* name : {"media", "title"})
            if (given.count(name)) attributes.emplace_back(name, given[name]);
        Canon link;
        link.Open("link", attributes);
        link.Close();
        links += link.Done();
    }
    const std::size_t head = side.canonical.find("<head");
    if (!links.empty() && head != std::string::npos) side.canonical.insert(side.canonical.find('>', head) + 1, links);
    xmlFreeDoc(doc);
    return side;
}

// ---------------------------------------------------------------------------
// The page's side: what an HTML parser builds from it.

std::string TagName(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);
    return std::string(piece.data, piece.length);
}

void ParsedOf(const GumboNode& node, Canon& canon) {
    switch (node.type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement& element = node.v.element;
            // Elements that the parser adds of its own (head, tbody) hold
            // what the tree holds.
            const bool implied = (node.parse_flags & GUMBO_INSERTION_IMPLIED) != 0;
            if (!implied) {
                std::vector<std::pair<std::string, std::string>> attributes;
                for (unsigned i = 0; i < element.attributes.length; ++i) {
                    const auto* a = static_cast<const GumboAttribute*>(element.attributes.data[i]);
                    attributes.emplace_back(a->name, a->value);
                }
                canon.Open(TagName(element), std::move(attributes));
            }
            for (unsigned i = 0; i < element.children.length; ++i)
                ParsedOf(*static_cast<const GumboNode*>(element.children.data[i]), canon);
            if (!implied) canon.Close();
            break;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            canon.Text(node.v.text.text);
            break;
        default:
            break;
    }
}

std::string WhatTheParserReads(const std::string& page) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    Canon canon;
    const GumboDocument& document = output->document->v.document;
    if (document.has_doctype) canon.Doctype(document.name, document.public_identifier, document.system_identifier);
    ParsedOf(*output->root, canon);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return canon.Done();
}

// The page that Button1's command writes into the view for a template file.
struct Rendered {
    AnsiString page;
    std::string error;
};

Rendered Render(const TempFile& file) {
    TXMLDocument xml;
    xml.SetFileName(file.WidePath());
    TStringList log;
    Rendered rendered;
    try {
        RenderTemplate(xml, log, [&](const AnsiString& markup) { rendered.page = markup; });
    } catch (const Exception& error) {
        rendered.error = error.Message();
    }
    return rendered;
}

TEST(HtmlPageDifferential, RandomTemplatesReadAsTheirTrees) {
    USE_LOCALE("C.UTF-8");
    constexpr int kTemplates = 400;
    const unsigned base = BaseSeed("HTML_PAGE_SEED", 20261218u);
    Coverage seen;
    TempFile file("");
    int failures = 0;
    for (int i = 0; i < kTemplates && failures < 5; ++i) {
        const unsigned seed = base + static_cast<unsigned>(i);
        TemplateGenerator generator(seed, seen, TemplateGenerator::Kind::Html);
        const std::string utf8 = generator.Make();
        const std::string bytes = generator.Latin1() ? Latin1Bytes(utf8) : utf8;
        file.Write(bytes);
        const TreeSide tree = WhatTheTreeMeans(bytes);
        const Rendered rendered = Render(file);
        const std::string read = rendered.error.empty() ? WhatTheParserReads(rendered.page) : std::string();
        if (tree.stopped || !rendered.error.empty() || read != tree.canonical) {
            ++failures;
            ADD_FAILURE() << "seed " << seed << " (rerun with HTML_PAGE_SEED=" << seed << ")\ntemplate:\n"
                          << utf8 << "\npage:\n"
                          << rendered.page << "\nrender error: " << rendered.error << "\nthe model stopped: "
                          << tree.stopped << "\nthe tree:        " << tree.canonical << "\nthe parser reads: " << read;
        }
    }
    // The generator made what the page has to write in HTML's way.
    for (const int count : {seen.declarations, seen.latin1, seen.doctypes, seen.playAreas, seen.nested, seen.cdata,
                            seen.nonAscii, seen.otherNamespace, seen.prefixedDiv, seen.upperDiv, seen.preserve,
                            seen.heads, seen.scripts, seen.styles, seen.rawCdata, seen.entityDeclarations,
                            seen.textEntities, seen.markupEntities, seen.attributeEntities, seen.emptyElements,
                            seen.foreign, seen.rcdata})
        EXPECT_GT(count, 0) << "base seed " << base;
}

// XHTML pages from the wild read as their trees too (their pages as the
// document object makes them, without play areas to frame).
TEST(HtmlPageDifferential, RealPagesReadAsTheirTrees) {
    USE_LOCALE("C.UTF-8");
    int pages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(XMLDOM_FIXTURES)) {
        if (entry.path().extension() != ".xhtml") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const TempFile file(bytes.str());
        TXMLDocument xml;
        xml.SetFileName(file.WidePath());
        xml.SetActive(true);
        EXPECT_EQ(WhatTheParserReads(xml.AnsiXML(soHtmlPage)), WhatTheTreeMeans(bytes.str(), false).canonical)
            << entry.path();
        ++pages;
    }
    EXPECT_GE(pages, 4);
}

// ---------------------------------------------------------------------------
// Script and style: the page holds their text as it is, or refuses to be
// written exactly where the parser would not end the element at the end tag
// behind the text.

TEST(HtmlPageDifferential, ScriptAndStyleTextEndsWhereTheParserEndsIt) {
    USE_LOCALE("C.UTF-8");
    static const char* const pieces[] = {"<",  "/",       "!",      "-",        ">",    "script", "SCRIPT", "style",
                                         " ",  "\t",      "x",      "</script", "<!--", "-->",    "<script", "</style",
                                         "Sc", "ript>",   "\n",     "--",       "<\\/", "/>",     "</"};
    constexpr int kPieces = sizeof pieces / sizeof *pieces;
    const unsigned base = BaseSeed("HTML_PAGE_SEED", 20261218u);
    int refused = 0, written = 0;
    TempFile file("");
    for (unsigned seed = base; seed < base + 600; ++seed) {
        std::mt19937 rng(seed);
        const char* const element = rng() % 2 ? "script" : "style";
        std::string text;
        for (unsigned n = 1 + rng() % 8; n > 0; --n) text += pieces[rng() % kPieces];
        // As a CDATA section, which the template can hold whatever the text.
        file.Write(std::string("<html><body><") + element + "><![CDATA[" + text + "]]></" + element +
                   "><p id=\"after\">z</p></body></html>");
        // What the parser makes of the text with the end tag behind it.
        const std::string naive = std::string("<!DOCTYPE html><html><body><") + element + ">" + text + "</" + element +
                                  "><p id=\"after\">z</p></body></html>";
        Canon expected;
        expected.Doctype("html", "", "");
        expected.Open("html", {});
        expected.Open("body", {});
        expected.Open(element, {});
        expected.Text(text);
        expected.Close();
        expected.Open("p", {{"id", "after"}});
        expected.Text("z");
        const std::string meant = expected.Done() + "</></></>";
        const bool endsThere = WhatTheParserReads(naive) == meant;
        const Rendered rendered = Render(file);
        if (rendered.error.empty()) {
            ++written;
            EXPECT_TRUE(endsThere) << "seed " << seed << ": written though the parser reads it otherwise: " << naive;
            EXPECT_EQ(WhatTheParserReads(rendered.page), meant) << "seed " << seed << ": " << rendered.page;
        } else {
            ++refused;
            EXPECT_FALSE(endsThere) << "seed " << seed << ": refused (" << rendered.error << ") though the parser reads "
                                    << naive;
            EXPECT_NE(rendered.error.find(element), std::string::npos) << rendered.error;
        }
    }
    EXPECT_GT(refused, 10);
    EXPECT_GT(written, 100);
}

}  // namespace
