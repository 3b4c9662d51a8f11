// ExpandPlayAreas on the document object against a separate model of the
// expansion, written straight on libxml2's tree: a seeded generator makes
// random templates, both sides expand them, and the canonical forms of the
// two results must be the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "template/PlayAreas.h"
#include "tests/support/ScopedLocale.h"
#include "tests/template/TemplateFixture.h"

namespace {

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
std::string S(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

// ---------------------------------------------------------------------------
// The generator

// What a run of the generator covered, summed over all templates.
struct Coverage {
    int declarations = 0, encodings = 0, latin1 = 0, leadingComments = 0, doctypes = 0, outsideRoot = 0;
    int playAreas = 0, nested = 0, otherPrefixes = 0, upperDiv = 0, prefixedDiv = 0, foreignId = 0, noId = 0;
    int preserve = 0, cdata = 0, nonAscii = 0, bareprefix = 0, otherNamespace = 0, divNamed = 0, stopped = 0;
};

class TemplateGenerator {
public:
    TemplateGenerator(unsigned seed, Coverage& coverage) : rng_(seed), seen_(coverage) {}

    // A template as UTF-8 text; latin1() tells whether its declaration names
    // ISO-8859-1, so that it must be written in that encoding.
    std::string Make() {
        std::string text;
        const int declaration = Pick(4);  // none, plain, UTF-8, ISO-8859-1
        latin1_ = declaration == 3;
        if (declaration > 0) {
            ++seen_.declarations;
            text += "<?xml version=\"1.0\"";
            if (declaration >= 2) {
                ++seen_.encodings;
                text += declaration == 2 ? " encoding=\"UTF-8\"" : " encoding=\"ISO-8859-1\"";
            }
            text += "?>\n";
        }
        if (latin1_) ++seen_.latin1;
        if (declaration == 0 && Chance(2)) {
            ++seen_.leadingComments;
            text += "<!--" + Words() + "-->\n";
        }
        text += Misc();
        if (Chance(2)) {
            ++seen_.doctypes;
            // A document type is named like the element it declares, which
            // need not be the root here: "div" is no block all the same.
            switch (Pick(3)) {
                case 0: text += "<!DOCTYPE html>\n"; break;
                case 1: ++seen_.divNamed; text += "<!DOCTYPE div>\n"; break;
                default:
                    text += "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n";
            }
            text += Misc();
        }
        text += "<html";
        if (Chance(2)) text += " xmlns=\"http://www.w3.org/1999/xhtml\"";
        text += " xmlns:x=\"urn:x\" xmlns:f=\"urn:f\"><body>";
        stops_ = Chance(4);
        text += Content(0);
        text += "</body></html>";
        const std::string after = Misc();
        if (!after.empty()) ++seen_.outsideRoot;
        return text + after + (Chance(2) ? "\n" : "");
    }
    bool Latin1() const { return latin1_; }

private:
    bool Chance(int n) { return Pick(n) == 0; }
    int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

    // Comments and processing instructions outside the root.
    std::string Misc() {
        std::string text;
        for (int n = Pick(3); n > 0; --n) {
            if (Chance(2)) text += "<!--" + Words() + "-->";
            else text += "<?" + Target() + " " + Words() + "?>";
            if (Chance(2)) text += "\n";
        }
        return text;
    }

    std::string Target() {
        // A processing instruction may be named like the play-area element.
        static const char* const targets[] = {"pi", "php", "x-y", "divx", "div"};
        const int pick = Pick(5);
        if (pick == 4) ++seen_.divNamed;
        return targets[pick];
    }

    // One character of text: ASCII, Latin-1, or CJK (written as a character
    // reference where the encoding lacks it, or in markup that allows
    // references).
    std::string Char(bool references) {
        static const char* const ascii[] = {"a", "b", "Z", "0", "7", "_", ":", "."};
        static const char* const latin[] = {"\xC3\xA9", "\xC3\xBC", "\xC3\x9F", "\xC2\xA9"};
        static const char* const cjk[] = {"\xE6\x98\xBE", "\xE7\xA4\xBA", "\xE6\xA8\xA1", "\xE4\xB8\xAD"};
        static const char* const cjkRefs[] = {"&#x663E;", "&#x793A;", "&#x6A21;", "&#x4E2D;"};
        switch (Pick(6)) {
            case 0:
                ++seen_.nonAscii;
                return latin[Pick(4)];
            case 1:
                ++seen_.nonAscii;
                if (latin1_ || (references && Chance(2))) return references ? cjkRefs[Pick(4)] : latin[Pick(4)];
                return cjk[Pick(4)];
            default:
                return ascii[Pick(8)];
        }
    }

    std::string Words() {
        std::string text;
        for (int n = 1 + Pick(6); n > 0; --n) text += Chance(4) ? " " : Char(false);
        return text;
    }

    std::string Text() {
        std::string text;
        for (int n = 1 + Pick(8); n > 0; --n) {
            const int k = Pick(12);
            text += k == 0 ? "&amp;" : k == 1 ? "&lt;" : k == 2 ? " " : k == 3 ? "\n" : k == 4 ? "-" : Char(true);
        }
        return text;
    }

    std::string Blank() {
        static const char* const blanks[] = {" ", "\n", "\t", "  \n  ", "\r\n"};
        return blanks[Pick(5)];
    }

    // A play-area name, or any id: may hold the prefix again, or be empty.
    std::string Name() {
        std::string name;
        for (int n = Pick(5); n > 0; --n) name += Char(true);
        if (Chance(8)) name += "TSPLAYAREA";
        return name;
    }

    std::string Children(int depth) { return depth >= 5 ? std::string() : Content(depth + 1); }

    std::string Content(int depth) {
        std::string text;
        for (int n = Pick(depth == 0 ? 6 : 4); n > 0; --n) text += Node(depth);
        return text;
    }

    std::string Node(int depth) {
        switch (Pick(22)) {
            case 0:
            case 1:
                return Text();
            case 2:
                return Blank();
            case 3:
                ++seen_.cdata;
                return "<![CDATA[" + Words() + "<&]]>";
            case 4:
                return "<!--" + Words() + "-->";
            case 5:
                return "<?" + Target() + " " + Words() + "?>";
            case 6:
            case 7:
            case 8: {
                ++seen_.playAreas;
                if (depth > 0) ++seen_.nested;
                const std::string name = Chance(10) ? (++seen_.bareprefix, std::string()) : Name();
                return "<div id=\"TSPLAYAREA" + name + "\"" + (Chance(3) ? " class=\"k\"" : "") + ">" + Children(depth) +
                       "</div>";
            }
            case 9: {
                ++seen_.otherPrefixes;
                static const char* const ids[] = {"tsplayarea", "TSPlayArea", "xTSPLAYAREA", "", "TSPLAYARE",
                                                  "main"};
                return std::string("<div id=\"") + ids[Pick(6)] + Name() + "\">" + Children(depth) + "</div>";
            }
            case 10:
                ++seen_.upperDiv;
                return "<DIV id=\"TSPLAYAREA" + Name() + "\">" + Children(depth) + "</DIV>";
            case 11:
                ++seen_.prefixedDiv;
                return "<x:div id=\"TSPLAYAREA" + Name() + "\">" + Children(depth) + "</x:div>";
            case 12:
                ++seen_.otherNamespace;
                return "<div xmlns=\"urn:other\" id=\"TSPLAYAREA" + Name() + "\">" + Children(depth) + "</div>";
            case 13:
                ++seen_.preserve;
                return "<pre xml:space=\"preserve\">" + Blank() + Children(depth) + Blank() + "</pre>";
            case 14:
                if (!stops_ || !Chance(2)) return "<b>" + Text() + "</b>";
                if (Chance(2)) {
                    ++seen_.foreignId;
                    return "<div f:id=\"TSPLAYAREA" + Name() + "\">" + Children(depth) + "</div>";
                }
                ++seen_.noId;
                return "<div class=\"none\">" + Children(depth) + "</div>";
            default: {
                static const char* const tags[] = {"p", "span", "table", "td", "section"};
                const std::string tag = tags[Pick(5)];
                return "<" + tag + (Chance(3) ? " title=\"" + Name() + "\"" : "") + ">" + Children(depth) + "</" + tag +
                       ">";
            }
        }
    }

    std::mt19937 rng_;
    Coverage& seen_;
    bool latin1_ = false;
    bool stops_ = false;
};

// UTF-8 text whose characters all lie below U+0100, as ISO-8859-1 bytes.
std::string Latin1Bytes(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else {
            out += static_cast<char>(((b & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
            ++i;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// The model: the expansion as the play-area rules state it, on libxml2's tree.

struct WalkStopped {};

xmlNodePtr AddElement(xmlNodePtr parent, xmlNsPtr ns, const char* tag) {
    xmlNodePtr element = xmlNewDocNode(parent->doc, ns, X(tag), nullptr);
    xmlAddChild(parent, element);
    return element;
}

void FrameModel(xmlNodePtr block, const std::string& name) {
    xmlNodePtr outer = AddElement(block, block->ns, "div");
    xmlNewProp(outer, X("align"), X("center"));
    xmlNodePtr table = AddElement(outer, block->ns, "table");
    static const char* const attributes[][2] = {
        {"width", "100%"}, {"height", "100%"}, {"border", "1"}, {"cellpadding", "0"}, {"cellspacing", "0"}};
    for (const auto& a : attributes) xmlNewProp(table, X(a[0]), X(a[1]));
    xmlNodePtr inner = AddElement(AddElement(AddElement(table, block->ns, "tr"), block->ns, "td"), block->ns, "div");
    xmlNewProp(inner, X("align"), X("center"));
    xmlAddChild(inner, xmlNewDocText(block->doc, X(name.c_str())));
}

// Frames every element named exactly "div" (no prefix) whose "id" (in no
// namespace) begins with the prefix, without descending into it; walks into
// every other element; a "div" without such an "id" stops the walk.
void ExpandModel(xmlNodePtr parent) {
    std::vector<xmlNodePtr> children;  // as they are before any frame is added
    for (xmlNodePtr c = parent->children; c; c = c->next) children.push_back(c);
    for (xmlNodePtr c : children) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (!(c->ns && c->ns->prefix) && S(c->name) == "div") {
            xmlChar* id = xmlGetNoNsProp(c, X("id"));
            if (!id) throw WalkStopped{};
            const std::string value = S(id);
            xmlFree(id);
            if (value.compare(0, 10, "TSPLAYAREA") == 0) {
                FrameModel(c, value.substr(10));
                continue;
            }
        }
        ExpandModel(c);
    }
}

// ---------------------------------------------------------------------------
// Canonical form: the tree read back from a serialisation, one token per
// node; text that is only white space counts only under xml:space="preserve".

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

void Canonicalise(xmlNodePtr parent, bool preserve, std::string& out) {
    for (xmlNodePtr c = parent->children; c; c = c->next) {
        switch (c->type) {
            case XML_ELEMENT_NODE: {
                bool keep = preserve;
                if (xmlChar* space = xmlGetNsProp(c, X("space"), XML_XML_NAMESPACE)) {
                    keep = S(space) == "preserve" ? true : S(space) == "default" ? false : keep;
                    xmlFree(space);
                }
                out += "<{" + (c->ns ? S(c->ns->href) : "") + "}" + (c->ns && c->ns->prefix ? S(c->ns->prefix) + ":" : "") +
                       S(c->name);
                for (xmlNsPtr ns = c->nsDef; ns; ns = ns->next) out += " xmlns:" + S(ns->prefix) + "=" + S(ns->href);
                for (xmlAttrPtr a = c->properties; a; a = a->next) {
                    xmlChar* value = xmlNodeListGetString(c->doc, a->children, 1);
                    out += " {" + (a->ns ? S(a->ns->href) : "") + "}" + S(a->name) + "=[" + S(value) + "]";
                    xmlFree(value);
                }
                out += ">";
                Canonicalise(c, keep, out);
                out += "</>";
                break;
            }
            case XML_TEXT_NODE:
                if (preserve || !IsBlank(S(c->content))) out += "T[" + S(c->content) + "]";
                break;
            case XML_CDATA_SECTION_NODE: out += "C[" + S(c->content) + "]"; break;
            case XML_COMMENT_NODE: out += "!-[" + S(c->content) + "]"; break;
            case XML_PI_NODE: out += "?[" + S(c->name) + "|" + S(c->content) + "]"; break;
            case XML_DTD_NODE: {
                auto* dtd = reinterpret_cast<xmlDtdPtr>(c);
                out += "D[" + S(dtd->name) + "|" + S(dtd->ExternalID) + "|" + S(dtd->SystemID) + "]";
                break;
            }
            default: out += "?" + std::to_string(static_cast<int>(c->type)); break;
        }
    }
}

std::string CanonicalForm(const std::string& serialised) {
    xmlDocPtr doc = xmlReadMemory(serialised.data(), static_cast<int>(serialised.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return "not well-formed: " + serialised;
    std::string out;
    Canonicalise(reinterpret_cast<xmlNodePtr>(doc), false, out);
    xmlFreeDoc(doc);
    return out;
}

struct Outcome {
    std::string canonical;
    bool stopped = false;
};

Outcome ByTheModel(const std::string& bytes) {
    xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return {"the model cannot parse the template", false};
    Outcome outcome;
    try {
        ExpandModel(reinterpret_cast<xmlNodePtr>(doc));
    } catch (const WalkStopped&) {
        outcome.stopped = true;
    }
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &text, &size);
    outcome.canonical = CanonicalForm(std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)));
    xmlFree(text);
    xmlFreeDoc(doc);
    return outcome;
}

Outcome ByTheDocumentObject(const TempFile& file) {
    TXMLDocument xml;
    xml.SetFileName(file.WidePath());
    Outcome outcome;
    try {
        xml.SetActive(true);
    } catch (const Exception& error) {
        return {"the document object cannot open the template: " + error.Message(), false};
    }
    try {
        ExpandPlayAreas(xml.DocumentNode());
    } catch (const EVariantTypeCastError&) {
        outcome.stopped = true;
    }
    outcome.canonical = CanonicalForm(Serialised(xml));
    return outcome;
}

unsigned BaseSeed() {
    const char* given = std::getenv("EXPANSION_SEED");
    return given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : 20240805u;
}

TEST(ExpansionModel, RandomTemplatesExpandAsTheModelExpandsThem) {
    USE_LOCALE("C.UTF-8");
    constexpr int kTemplates = 400;
    const unsigned base = BaseSeed();
    Coverage seen;
    TempFile file("");
    int failures = 0;
    for (int i = 0; i < kTemplates && failures < 5; ++i) {
        const unsigned seed = base + static_cast<unsigned>(i);
        TemplateGenerator generator(seed, seen);
        const std::string utf8 = generator.Make();
        const std::string bytes = generator.Latin1() ? Latin1Bytes(utf8) : utf8;
        file.Write(bytes);
        const Outcome model = ByTheModel(bytes);
        const Outcome object = ByTheDocumentObject(file);
        seen.stopped += model.stopped;
        if (object.canonical != model.canonical || object.stopped != model.stopped) {
            ++failures;
            ADD_FAILURE() << "seed " << seed << " (rerun with EXPANSION_SEED=" << seed << ")\ntemplate:\n"
                          << utf8 << "\nstopped: document object " << object.stopped << ", model " << model.stopped
                          << "\ndocument object: " << object.canonical << "\nmodel:           " << model.canonical;
        }
    }
    // The generator made what it is meant to cover.
    for (const int count : {seen.declarations, seen.encodings, seen.latin1, seen.leadingComments, seen.doctypes,
                            seen.outsideRoot, seen.playAreas, seen.nested, seen.otherPrefixes, seen.upperDiv,
                            seen.prefixedDiv, seen.foreignId, seen.noId, seen.preserve, seen.cdata, seen.nonAscii,
                            seen.bareprefix, seen.otherNamespace, seen.divNamed, seen.stopped})
        EXPECT_GT(count, 0) << "base seed " << base;
    EXPECT_GT(seen.stopped, 10) << "base seed " << base;
    EXPECT_LT(seen.stopped, kTemplates / 3) << "base seed " << base;
}

}  // namespace
