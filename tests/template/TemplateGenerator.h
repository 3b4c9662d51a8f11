// A seeded generator of display templates, and a model of the play-area
// expansion written straight on libxml2's tree, for tests that compare the
// document object with a model.
#pragma once

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "tests/support/BaseSeed.h"

namespace template_model {

inline const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
inline std::string S(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

// ---------------------------------------------------------------------------
// The generator

// What a run of the generator covered, summed over all templates.
struct Coverage {
    int declarations = 0, encodings = 0, latin1 = 0, leadingComments = 0, doctypes = 0, outsideRoot = 0;
    int playAreas = 0, nested = 0, otherPrefixes = 0, upperDiv = 0, prefixedDiv = 0, foreignId = 0, noId = 0;
    int preserve = 0, cdata = 0, nonAscii = 0, bareprefix = 0, otherNamespace = 0, divNamed = 0, stopped = 0;
    // Made for HTML pages only.
    int heads = 0, scripts = 0, styles = 0, rawCdata = 0, entityDeclarations = 0, textEntities = 0;
    int markupEntities = 0, attributeEntities = 0, emptyElements = 0, foreign = 0, rcdata = 0;
};

class TemplateGenerator {
public:
    enum class Kind {
        // Templates for the expansion: any nesting of elements, and divs
        // without an id that stop the walk.
        Expansion,
        // Templates whose nesting an HTML parser keeps as it is (no block
        // inside a paragraph, no table but the frames'), every div with an
        // id, and beside the rest: a head, scripts and styles with text or
        // CDATA sections, entities of the internal subset referenced in
        // content and in attribute values, empty elements of every kind,
        // SVG and MathML.
        Html,
    };

    TemplateGenerator(unsigned seed, Coverage& coverage, Kind kind = Kind::Expansion)
        : rng_(seed), seen_(coverage), html_(kind == Kind::Html) {}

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
        entities_ = html_ && Chance(2);
        if (entities_ || Chance(2)) {
            ++seen_.doctypes;
            // A document type is named like the element it declares, which
            // need not be the root here: "div" is no block all the same.
            switch (Pick(3)) {
                case 0: text += "<!DOCTYPE html"; break;
                case 1: ++seen_.divNamed; text += "<!DOCTYPE div"; break;
                default:
                    text += "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\"";
            }
            if (entities_) text += InternalSubset();
            text += ">\n";
            text += Misc();
        }
        text += "<html";
        if (Chance(2)) text += " xmlns=\"http://www.w3.org/1999/xhtml\"";
        text += " xmlns:x=\"urn:x\" xmlns:f=\"urn:f\">";
        if (html_ && Chance(2)) text += Head();
        text += "<body>";
        stops_ = !html_ && Chance(4);
        text += html_ ? HtmlContent(0, false) : Content(0);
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

    // Text, white space, a CDATA section, a comment or a processing
    // instruction, by pick (0 to 5).
    std::string Leaf(int pick) {
        switch (pick) {
            case 0:
            case 1:
                return Text();
            case 2:
                return Blank();
            case 3:
                ++seen_.cdata;
                return "<![CDATA[" + Words() + "<&>]]>";
            case 4:
                return "<!--" + Words() + "-->";
            default:
                return "<?" + Target() + " " + Words() + "?>";
        }
    }

    std::string Node(int depth) {
        const int pick = Pick(22);
        if (pick <= 5) return Leaf(pick);
        switch (pick) {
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

    // -- HTML pages --

    // Text without markup that may stand in an entity's value or an
    // attribute.
    std::string Value() {
        std::string text = Words();
        if (Chance(3)) text += " &amp; " + Words();
        return text;
    }

    // Entities of text (t), of markup that refers to t (m) and of nothing
    // (e).
    std::string InternalSubset() {
        ++seen_.entityDeclarations;
        return " [\n<!ENTITY t \"" + Value() + "\">\n<!ENTITY m \"<b>" + Words() + "</b> &t; <i title='&t;'>" +
               Words() + "</i>\">\n<!ENTITY e \"\">\n]";
    }

    // A reference to one of the entities, where content may stand.
    std::string EntityReference(bool markup) {
        if (!entities_) return Text();
        if (markup && Chance(2)) {
            ++seen_.markupEntities;
            return "&m;";
        }
        ++seen_.textEntities;
        return Chance(4) ? "&e;" : "&t;";
    }

    // An attribute value, with a reference to the text entity or the
    // characters that markup gives a meaning to now and then.
    std::string AttributeValue() {
        std::string value = Name();
        if (Chance(3)) value += "&quot;'&lt;&amp;&gt;&#9;";
        if (entities_ && Chance(3)) {
            ++seen_.attributeEntities;
            value += "&t;" + Words();
        }
        return value;
    }

    // Text of a script or style: a piece of program with the characters
    // that markup gives a meaning to, as a CDATA section or as escaped text.
    std::string RawText(bool script) {
        static const char* const scriptPieces[] = {
            "if (a < b && c > d) x = \"</b>\" + '<i>';", " // <!-- no comment here ", " --> ", "<\\/script>",
            "var s = '<!-- x -->';", "\n", " <p>&amp;</p> ", "a<b"};
        static const char* const stylePieces[] = {
            "p > b { color: red; }", " /* <!-- */ ", "a[title=\"<x&y>\"]::after { content: \"&\"; }", "\n",
            "<\\/style>", " -->"};
        std::string text;
        for (int n = 1 + Pick(4); n > 0; --n) text += script ? scriptPieces[Pick(8)] : stylePieces[Pick(6)];
        if (Chance(2)) {
            ++seen_.rawCdata;
            return "<![CDATA[" + text + "]]>";
        }
        std::string escaped;
        for (char c : text) escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
        if (entities_ && Chance(2)) {
            ++seen_.textEntities;
            escaped += "&t;";
        }
        return escaped;
    }

    std::string Script() {
        ++seen_.scripts;
        if (Chance(4)) return Chance(2) ? "<script/>" : "<script type=\"text/javascript\"></script>";
        return "<script type=\"text/javascript\">" + RawText(true) + "</script>";
    }

    std::string Style() {
        ++seen_.styles;
        if (Chance(4)) return "<style/>";
        return "<style type=\"text/css\">" + RawText(false) + "</style>";
    }

    // Text that HTML reads as text with references only (title, textarea).
    std::string ReplaceableText() {
        ++seen_.rcdata;
        std::string text = Text();
        if (Chance(3)) text += "<![CDATA[" + Words() + "<&>]]>";
        if (Chance(3)) text += EntityReference(false);
        return text;
    }

    std::string Head() {
        ++seen_.heads;
        std::string text = "<head>";
        if (Chance(2)) text += Chance(4) ? "<title/>" : "<title>" + ReplaceableText() + "</title>";
        for (int n = Pick(3); n > 0; --n) text += Chance(2) ? Script() : Style();
        if (Chance(3)) text += "<meta name=\"k\" content=\"" + AttributeValue() + "\"/>";
        return text + "</head>";
    }

    // An element without content, as XML writes it.
    std::string EmptyElement(bool phrasing) {
        ++seen_.emptyElements;
        static const char* const inline_[] = {"<br/>", "<BR/>", "<img src=\"i.png\"/>", "<span/>", "<textarea/>",
                                               "<script/>", "<x:div/>", "<b class=\"k\"/>", "<style/>"};
        static const char* const block[] = {"<div id=\"empty\"/>", "<p/>", "<hr/>", "<section/>",
                                             "<div id=\"TSPLAYAREA\"/>", "<pre/>"};
        if (!phrasing && Chance(2)) return block[Pick(6)];
        return inline_[Pick(9)];
    }

    std::string Foreign() {
        ++seen_.foreign;
        if (Chance(2))
            return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 9 9\"><circle r=\"1\"/><g>" + Words() +
                   "<rect/></g><text><![CDATA[" + Words() + "<&]]></text><foreignObject><span/>" + Words() +
                   "</foreignObject><desc><i/></desc></svg>";
        return "<math><mi>" + Words() + "</mi><mn/><mtext><b/>" + Words() + "</mtext></math>";
    }

    std::string HtmlChildren(int depth, bool phrasing) {
        return depth >= 5 ? std::string() : HtmlContent(depth + 1, phrasing);
    }

    std::string HtmlContent(int depth, bool phrasing) {
        std::string text;
        for (int n = Pick(depth == 0 ? 6 : 4); n > 0; --n) text += HtmlNode(depth, phrasing);
        return text;
    }

    // One node; inside a paragraph (phrasing) none that would end it.
    std::string HtmlNode(int depth, bool phrasing) {
        const int pick = Pick(24);
        if (phrasing && pick >= 15) return "<span>" + HtmlChildren(depth, true) + "</span>";
        if (pick <= 5) return Leaf(pick);
        switch (pick) {
            case 6:
                return EntityReference(true);
            case 7:
                return EmptyElement(phrasing);
            case 8:
                return Chance(3) ? Style() : Script();
            case 9:
                return "<textarea>" + ReplaceableText() + "</textarea>";
            case 10:
                return Foreign();
            case 11: {
                static const char* const tags[] = {"b", "span", "em"};
                const std::string tag = tags[Pick(3)];
                return "<" + tag + " title=\"" + AttributeValue() + "\">" + HtmlChildren(depth, phrasing) + "</" + tag +
                       ">";
            }
            case 12:
                ++seen_.prefixedDiv;
                return "<x:div id=\"TSPLAYAREA" + Name() + "\">" + HtmlChildren(depth, phrasing) + "</x:div>";
            case 13:
            case 14:
                return "<b>" + Text() + "</b>";
            case 15:
                return "<p>" + HtmlChildren(depth, true) + "</p>";
            case 16:
            case 17:
            case 18: {
                ++seen_.playAreas;
                if (depth > 0) ++seen_.nested;
                const std::string name = Chance(10) ? (++seen_.bareprefix, std::string()) : Name();
                return "<div id=\"TSPLAYAREA" + name + "\"" + (Chance(3) ? " class=\"k\"" : "") + ">" +
                       HtmlChildren(depth, false) + "</div>";
            }
            case 19: {
                ++seen_.otherPrefixes;
                static const char* const ids[] = {"tsplayarea", "TSPlayArea", "xTSPLAYAREA", "", "TSPLAYARE", "main"};
                return std::string("<div id=\"") + ids[Pick(6)] + Name() + "\">" + HtmlChildren(depth, false) + "</div>";
            }
            case 20:
                ++seen_.upperDiv;
                return "<DIV id=\"TSPLAYAREA" + Name() + "\">" + HtmlChildren(depth, false) + "</DIV>";
            case 21:
                ++seen_.otherNamespace;
                return "<div xmlns=\"urn:other\" id=\"TSPLAYAREA" + Name() + "\">" + HtmlChildren(depth, false) +
                       "</div>";
            case 22:
                ++seen_.preserve;
                return "<pre xml:space=\"preserve\">" + Blank() + HtmlChildren(depth, false) + Blank() + "</pre>";
            default:
                return "<section title=\"" + AttributeValue() + "\">" + HtmlChildren(depth, false) + "</section>";
        }
    }

    std::mt19937 rng_;
    Coverage& seen_;
    bool html_;
    bool latin1_ = false;
    bool stops_ = false;
    bool entities_ = false;  // the template declares the entities t, m and e
};

// UTF-8 text whose characters all lie below U+0100, as ISO-8859-1 bytes.
inline std::string Latin1Bytes(const std::string& utf8) {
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

inline xmlNodePtr AddElement(xmlNodePtr parent, xmlNsPtr ns, const char* tag) {
    xmlNodePtr element = xmlNewDocNode(parent->doc, ns, X(tag), nullptr);
    xmlAddChild(parent, element);
    return element;
}

inline void FrameModel(xmlNodePtr block, const std::string& name) {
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
inline void ExpandModel(xmlNodePtr parent) {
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

}  // namespace template_model
