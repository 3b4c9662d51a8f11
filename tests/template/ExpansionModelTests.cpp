// ExpandPlayAreas on the document object against a separate model of the
// expansion, written straight on libxml2's tree: a seeded generator makes
// random templates, both sides expand them, and the canonical forms of the
// two results must be the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "template/PlayAreas.h"
#include "tests/support/ScopedLocale.h"
#include "tests/template/TemplateFixture.h"
#include "tests/template/TemplateGenerator.h"

namespace {

using namespace template_model;

// ---------------------------------------------------------------------------
// Canonical form: the tree read back from a serialisation, one token per
// node; text that is only white space counts only under xml:space="preserve".

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// Appends the children of parent to out in document order and recurses into elements, so nesting
// and sibling order both count in the comparison. preserve is the white space mode inherited from
// the ancestors; the caller owns out, which only grows.
void Canonicalise(xmlNodePtr parent, bool preserve, std::string& out) {
    for (xmlNodePtr c = parent->children; c; c = c->next) {
        switch (c->type) {
            case XML_ELEMENT_NODE: {
                bool keep = preserve;
                // xmlGetNsProp hands back an allocated copy, hence the xmlFree. A value other than
                // "preserve" or "default" leaves the inherited mode in force.
                if (xmlChar* space = xmlGetNsProp(c, X("space"), XML_XML_NAMESPACE)) {
                    keep = S(space) == "preserve" ? true : S(space) == "default" ? false : keep;
                    xmlFree(space);
                }
                // Both the namespace URI and the prefix go into the token, so an element that
                // keeps its namespace but changes its prefix counts as different.
                out += "<{" + (c->ns ? S(c->ns->href) : "") + "}" + (c->ns && c->ns->prefix ? S(c->ns->prefix) + ":" : "") +
                       S(c->name);
                for (xmlNsPtr ns = c->nsDef; ns; ns = ns->next) out += " xmlns:" + S(ns->prefix) + "=" + S(ns->href);
                // Attributes are written in tree order, unsorted: the two sides must also agree on
                // the order in which they were added.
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
                // White space between elements, such as indentation, is dropped here, while a
                // CDATA section below is written even when it is blank.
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
            // Other node types leave just their number; an entity reference, type 5, gives "?5".
            default: out += "?" + std::to_string(static_cast<int>(c->type)); break;
        }
    }
}

// Both sides pass through this same parse, so differences in how they serialise, such as quoting,
// fall away. Output that cannot be parsed comes back with its text in the result, which shows it
// in the failure message.
std::string CanonicalForm(const std::string& serialised) {
    xmlDocPtr doc = xmlReadMemory(serialised.data(), static_cast<int>(serialised.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return "not well-formed: " + serialised;
    std::string out;
    // xmlDoc begins with the same fields as xmlNode, children among them, so the cast lets the
    // walk start at the document and take in comments and the document type outside the root.
    Canonicalise(reinterpret_cast<xmlNodePtr>(doc), false, out);
    xmlFreeDoc(doc);
    return out;
}

struct Outcome {
    std::string canonical;
    bool stopped = false;
};

// Expands the libxml2 tree in place, then dumps it and reads it back. A walk that stops is still
// dumped, so the frames made before the stop are compared too.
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
        // The wording differs from the model's own parse failure, so a template that neither side
        // can read still counts as a mismatch.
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

TEST(ExpansionModel, RandomTemplatesExpandAsTheModelExpandsThem) {
    USE_LOCALE("C.UTF-8");
    constexpr int kTemplates = 400;
    const unsigned base = BaseSeed("EXPANSION_SEED", 20240805u);
    Coverage seen;
    TempFile file("");
    int failures = 0;
    // Five mismatches end the loop early, which keeps the output readable.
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
            // Seeds run upwards from the base: with base 20240805, round 7 uses 20240812, and that
            // seed given as the base makes the same template in round 0.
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
    // With 400 templates the bound is 133, so most walks must run to their end.
    EXPECT_LT(seen.stopped, kTemplates / 3) << "base seed " << base;
}

}  // namespace
