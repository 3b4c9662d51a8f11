// The page for the view against the engine itself. Seeded XHTML templates,
// each framed as Button1 frames it, are loaded in Qt WebEngine twice: the
// framed document (the tree after play-area framing, as XML) as
// application/xhtml+xml, and the page that the view is given (AnsiXML with
// soHtmlPage) as text/html. One script reads both documents once their
// scripts ran, and what it reads must be the same, but for what HTML cannot
// say at all.
//
// What the script reads of a document, each as lines in document order:
//   mode        document.compatMode
//   title       document.title
//   elements    each element's namespace and local name, indented by depth
//   attributes  each element's attributes, sorted: of an HTML element by
//               their qualified names, of SVG and MathML by namespace and
//               local name
//   text        each run of text (text nodes and CDATA sections together;
//               in a CDATA section, CR LF read as LF: the engine's XML reader
//               keeps the CR that XML's line ends leave out, and the framed
//               document, written as the program writes XML, ends its lines
//               with CR LF)
//   comments    each comment, and each processing instruction as ?target data?
//   language    for each element, which of the generator's languages
//               :lang() finds it in
//   sheets      each style sheet: disabled or not, its media, its title and
//               its rules as the engine reads them
//   scripts     the attributes the templates' scripts set on the root
//
// The normalization: what HTML cannot say, left out on both sides alike,
// each with an example.
//
//   | what HTML cannot say                         | example (XHTML / page as HTML read it)                      | left out                                  |
//   |----------------------------------------------|-------------------------------------------------------------|-------------------------------------------|
//   | an XML declaration                           | none / a comment "?xml version="1.0"?" before the root      | a top-level comment beginning "?xml "     |
//   | a processing instruction                     | PI pi "x" / comment "?pi x?"                                | read as the comment HTML makes of it      |
//   | an instruction whose data holds "-->"        | PI pi "a-->b" / nothing                                      | such an instruction                       |
//   | a document in standards mode without a type  | none / <!DOCTYPE html>                                      | a document type html without identifiers  |
//   | a table row outside a tbody                  | table>tr (the frames) / table>tbody>tr                      | a tbody without attributes is unwrapped   |
//   | an html without a head                       | html>body / html>head+body                                  | an empty head without attributes          |
//   | a style sheet linked by an instruction       | PI xml-stylesheet / <link rel=stylesheet> at the head's start | those links (sheets compares what they link) |
//   | xml:lang as an attribute in XML's namespace  | xml:lang in XML's namespace / a plain xml:lang, and lang    | namespaces of an HTML element's attributes; a lang equal to the element's xml:lang |
//   | namespace declarations as attributes         | xmlns:s in XMLNS's namespace / xmlns:s in none              | every xmlns and xmlns:* attribute         |
//   | a comment in text-only content               | title>"a",comment,"b" / title>"ab"                          | comments and PIs in title, textarea, script, style, xmp, iframe, noembed, noframes, noscript, plaintext |
//   | the page's last line break                   | body>"x" / body>"x\n"                                       | white space at the end of the body's last text, where it is its last child |
//
// Further differences that HTML cannot avoid, which the generator does not
// make, since they would hide the others behind them (each shown by its
// first example):
//   | a block inside p                 | p>div / p, div (the parser closes the p)                      |
//   | a table without its rows' rules  | table>b / b before the table (foster parenting)               |
//   | an element of another namespace  | div in urn:x / an HTML div                                    |
//   | a template without XHTML's namespace | html in none: no HTML at all to a browser / HTML          |
//   | names in upper case              | DIV, an unknown XHTML element / div                           |
//   | an element inside text-only content | title>b / the text "<b>"                                   |
//   | an HTML element inside svg       | svg>p / p after the svg (the parser leaves foreign content)   |
//   | an attribute of SVG's namespace  | s:k / k in no namespace                                       |
//   | a document type HTML reads as quirks | <!DOCTYPE div> / BackCompat                               |
//   | a CR in raw text                 | script text "a\rb" / "a\nb"; refused for xmp and its kin       |
//   | a comment that begins with '>' or "->" | the engine's XML reader refuses the XHTML / comment " >a" |
// The document object keeps no text of white space alone, so both forms
// come from a tree without it: that rule shows in neither.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QEventLoop>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/HtmlView.h"
#include "rtl/CodePage.h"
#include "template/PlayAreas.h"
#include "template/RenderTemplate.h"
#include "tests/support/BaseSeed.h"
#include "tests/support/ScopedLocale.h"
#include "tests/window/WindowTestSupport.h"
#include "xmldom/XMLDoc.h"

namespace {

// ---------------------------------------------------------------------------
// The generator

// The languages of the templates, which the script asks :lang() about.
const char* const kLanguages[] = {"fr", "de-CH", "ja", "en"};

// What a run of the generator made, summed over its templates.
struct Made {
    int cdata = 0, rawCdata = 0, entities = 0, markupEntities = 0, attributeEntities = 0, nestedEntities = 0;
    int voids = 0, emptyOthers = 0, svg = 0, prefixedSvg = 0, math = 0, prefixedMath = 0, xmlLang = 0, xlink = 0;
    int c1References = 0, titleMarkup = 0, textareaMarkup = 0, comments = 0, instructions = 0, rawComments = 0;
    int newlineFirst = 0, doctypes = 0, noDoctype = 0, playAreas = 0, styleSheets = 0, rawKin = 0, plaintext = 0;
    int scripts = 0, styles = 0;
};

// Inside an element of SVG or MathML whose namespace is the default one, an
// HTML element declares XHTML's.
const std::string kXhtmlDefault = " xmlns=\"http://www.w3.org/1999/xhtml\"";

class PageGenerator {
public:
    PageGenerator(unsigned seed, Made& made) : rng_(seed), made_(made) {}

    // The scripts of the template made last that set an attribute.
    int Scripts() const { return scripts_; }

    std::string Make() {
        std::string text;
        switch (Pick(3)) {
            case 1: text += "<?xml version=\"1.0\"?>\n"; break;
            case 2: text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"; break;
            default: break;
        }
        text += Misc(true);
        entities_ = Chance(2);
        if (entities_ || Chance(2)) {
            ++made_.doctypes;
            text += Chance(2) ? "<!DOCTYPE html"
                              : "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                                "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\"";
            if (entities_) {
                ++made_.nestedEntities;
                text += " [\n<!ENTITY t \"" + Words() + " &amp; " + Words() + "\">\n<!ENTITY m \"<b>" + Words() +
                        "</b> &t; <i title='&t;'>" + Words() + "</i>\">\n<!ENTITY e \"\">\n]";
            }
            text += ">\n" + Misc(true);
        } else {
            ++made_.noDoctype;
        }
        text += "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:s=\"http://www.w3.org/2000/svg\" "
                "xmlns:m=\"http://www.w3.org/1998/Math/MathML\" xmlns:l=\"http://www.w3.org/1999/xlink\"" +
                Lang() + ">";
        if (Chance(3)) text += Comment();
        if (Chance(4)) text += Head();
        text += "<body" + Lang() + ">" + Content(0, false);
        const bool plaintext = OneIn(12);
        if (plaintext) {
            ++made_.plaintext;
            text += "<plaintext>" + Text(false) + "</plaintext>";
        }
        text += "</body></html>";
        return plaintext ? text : text + Misc(false);
    }

private:
    bool Chance(int n) { return Pick(n) != 0; }
    int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    bool OneIn(int n) { return Pick(n) == 0; }

    std::string Lang() {
        if (!OneIn(3)) return "";
        ++made_.xmlLang;
        return std::string(" xml:lang=\"") + kLanguages[Pick(4)] + "\"";
    }

    std::string Char(bool references) {
        static const char* const plain[] = {"a", "b", "Z", "0", "_", ":", ".", ",", "\xC3\xA9", "\xE4\xB8\xAD"};
        static const char* const refs[] = {"&#x85;", "&#x80;", "&#x9F;", "&#xE9;", "&#x4E2D;", "&#65;", "&#x1F600;"};
        if (references && OneIn(5)) {
            const int pick = Pick(7);
            if (pick < 3) ++made_.c1References;
            return refs[pick];
        }
        return plain[Pick(10)];
    }

    std::string Words() {
        std::string text;
        for (int n = 1 + Pick(5); n > 0; --n) text += OneIn(4) ? " " : Char(false);
        return text;
    }

    // Text of content, with the characters that markup gives a meaning to.
    std::string Text(bool entities) {
        std::string text;
        for (int n = 1 + Pick(6); n > 0; --n) {
            switch (Pick(10)) {
                case 0: text += "&lt;"; break;
                case 1: text += "&amp;"; break;
                case 2: text += " "; break;
                case 3: text += "\n"; break;
                case 4:
                    if (entities && entities_) {
                        ++made_.entities;
                        text += OneIn(4) ? "&e;" : "&t;";
                        break;
                    }
                    [[fallthrough]];
                default: text += Char(true);
            }
        }
        return text;
    }

    std::string Comment() {
        ++made_.comments;
        return "<!--" + Words() + "-->";
    }
    std::string Instruction() {
        ++made_.instructions;
        static const char* const targets[] = {"pi", "php", "x-y"};
        // Data with a '>', which ends the comment HTML reads, and rarely
        // with "-->", which would end the comment it is then written as.
        static const char* const closers[] = {"", "", "", " a > b", "a-->b"};
        return std::string("<?") + targets[Pick(3)] + (OneIn(3) ? "" : " " + Words() + closers[Pick(5)]) + "?>";
    }
    std::string CommentOrInstruction() { return OneIn(2) ? Comment() : Instruction(); }

    // Comments and processing instructions outside the root; before it,
    // style sheets too.
    std::string Misc(bool prolog) {
        std::string text;
        for (int n = Pick(3); n > 0; --n) {
            if (prolog && OneIn(3)) {
                ++made_.styleSheets;
                static const char* const types[] = {" type=\"text/css\"", "", " type=\"text/plain\""};
                text += "<?xml-stylesheet href=\"s/" + std::to_string(Pick(3)) + ".css\"" + types[Pick(3)] +
                        (OneIn(3) ? " media=\"screen\"" : "") + (OneIn(4) ? " title=\"main\"" : "") + "?>";
            } else {
                text += CommentOrInstruction();
            }
            if (OneIn(2)) text += "\n";
        }
        return text;
    }

    // Raw text for script or style, as CDATA sections or escaped, with
    // comments and instructions between its pieces.
    std::string RawText(std::vector<std::string> pieces) {
        std::string text;
        for (const std::string& piece : pieces) {
            if (OneIn(3)) {
                ++made_.rawComments;
                text += CommentOrInstruction();
            }
            if (OneIn(2)) {
                ++made_.rawCdata;
                text += "<![CDATA[" + piece + "]]>";
            } else {
                for (char c : piece) text += c == '<' ? "&lt;" : c == '&' ? "&amp;" : std::string(1, c);
            }
        }
        return text;
    }

    std::string Script() {
        ++made_.scripts;
        if (OneIn(5)) return OneIn(2) ? "<script/>" : "<script type=\"text/javascript\"></script>";
        const std::string name = "data-s" + std::to_string(scripts_++);
        return "<script type=\"text/javascript\">" +
               RawText({"var a = 1 < 2 && 3 > 2;", " document.documentElement.setAttribute('" + name + "', ",
                        "a ? 'ran & read' : 'no');"}) +
               "</script>";
    }

    std::string Style() {
        ++made_.styles;
        if (OneIn(5)) return "<style/>";
        return "<style type=\"text/css\">" + RawText({"p > b { color: rgb(1, 2, 3); }", " i::after { content: \"&<\"; }",
                                                      " .k { margin: 1px; }"}) +
               "</style>";
    }

    // Text of a title or textarea: markup is text there.
    std::string ReplaceableText(int& counter) {
        std::string text;
        for (int n = 1 + Pick(4); n > 0; --n) {
            switch (Pick(5)) {
                case 0:
                    ++counter;
                    text += OneIn(2) ? "&lt;b&gt; &amp;amp;" : "<![CDATA[<i> & </i>]]>";
                    break;
                case 1: text += CommentOrInstruction(); break;
                default: text += Text(true);
            }
        }
        return text;
    }

    std::string Head() {
        std::string text = "<head" + std::string(OneIn(4) ? " id=\"h\"" : "") + ">";
        if (Chance(3)) text += "<title>" + ReplaceableText(made_.titleMarkup) + "</title>";
        for (int n = Pick(4); n > 0; --n) {
            switch (Pick(4)) {
                case 0: text += Script(); break;
                case 1: text += Style(); break;
                case 2: text += "<meta name=\"k\" content=\"" + AttributeValue() + "\"/>"; break;
                default: text += CommentOrInstruction();
            }
        }
        return text + "</head>";
    }

    std::string AttributeValue() {
        std::string value = Words();
        if (OneIn(3)) value += "&quot;'&lt;&amp;&gt;&#9;&#x85;";
        if (entities_ && OneIn(3)) {
            ++made_.attributeEntities;
            value += "&t;";
        }
        return value;
    }

    // An element without content, as XML writes it.
    std::string Empty(bool phrasing) {
        static const char* const voids[] = {"<br/>", "<img src=\"i.png\" alt=\"\"/>", "<wbr/>", "<input/>"};
        static const char* const inlines[] = {"<span/>", "<b class=\"k\"/>", "<textarea/>", "<script/>", "<i/>"};
        static const char* const blocks[] = {"<div id=\"empty\"/>", "<p/>", "<hr/>", "<pre/>", "<section/>"};
        if (OneIn(3)) {
            ++made_.voids;
            return voids[Pick(4)];
        }
        ++made_.emptyOthers;
        return phrasing || OneIn(2) ? inlines[Pick(5)] : blocks[Pick(5)];
    }

    std::string Svg() {
        const bool prefixed = OneIn(2);
        ++(prefixed ? made_.prefixedSvg : made_.svg);
        const std::string p = prefixed ? "s:" : "";
        std::string text = prefixed ? "<s:svg" : "<svg xmlns=\"http://www.w3.org/2000/svg\"";
        text += " viewBox=\"0 0 9 9\"" + Lang() + ">";
        if (OneIn(2)) text += CommentOrInstruction();
        text += "<" + p + "circle r=\"1\"/>";
        if (OneIn(2)) {
            ++made_.xlink;
            text += "<" + p + "a l:href=\"#x" + std::to_string(Pick(9)) + "\"><" + p + "rect width=\"2\" height=\"1\"/></" +
                    p + "a>";
        }
        text += "<" + p + "text>" + Text(true) + (OneIn(2) ? "<![CDATA[<&>]]>" : "") + "</" + p + "text>";
        if (OneIn(2))
            text += "<" + p + "foreignObject><span" + (prefixed ? "" : kXhtmlDefault) + ">" + Text(true) + "</span></" +
                    p + "foreignObject>";
        return text + "</" + p + "svg>";
    }

    std::string Math() {
        const bool prefixed = OneIn(2);
        ++(prefixed ? made_.prefixedMath : made_.math);
        const std::string p = prefixed ? "m:" : "";
        std::string text = prefixed ? "<m:math>" : "<math xmlns=\"http://www.w3.org/1998/Math/MathML\">";
        text += "<" + p + "mi>" + Words() + "</" + p + "mi><" + p + "mn/>";
        if (OneIn(2)) text += CommentOrInstruction();
        text += "<" + p + "mtext><b" + (prefixed ? "" : kXhtmlDefault) + ">" + Words() + "</b></" + p + "mtext>";
        return text + "</" + p + "math>";
    }

    // pre or textarea whose text may begin with a line feed.
    std::string Preformatted(bool phrasing) {
        const std::string tag = phrasing || OneIn(2) ? "textarea" : "pre";
        std::string first;
        if (OneIn(2)) {
            ++made_.newlineFirst;
            first = OneIn(3) ? "<![CDATA[\n]]>" : "\n";
        }
        if (tag == "textarea") return "<textarea>" + first + ReplaceableText(made_.textareaMarkup) + "</textarea>";
        return "<pre>" + first + Text(true) + (OneIn(2) ? "<b>" + Text(true) + "</b>" : "") + "</pre>";
    }

    // xmp and its kin, whose text an HTML parser reads raw.
    std::string RawKin() {
        ++made_.rawKin;
        static const char* const tags[] = {"xmp", "noembed", "noframes", "noscript", "iframe"};
        const std::string tag = tags[Pick(5)];
        return "<" + tag + ">" + Text(false) + (OneIn(2) ? "&lt;b&gt;x&lt;/b&gt;" : "") +
               (OneIn(2) ? CommentOrInstruction() : "") + "</" + tag + ">";
    }

    std::string Children(int depth, bool phrasing) { return depth >= 4 ? "" : Content(depth + 1, phrasing); }

    std::string Content(int depth, bool phrasing) {
        std::string text;
        for (int n = Pick(depth == 0 ? 7 : 4); n > 0; --n) text += Node(depth, phrasing);
        return text;
    }

    std::string Node(int depth, bool phrasing) {
        const int pick = Pick(phrasing ? 14 : 22);
        switch (pick) {
            case 0:
            case 1: return Text(true);
            case 2: ++made_.cdata; return "<![CDATA[" + Words() + "<&>]]>";
            case 3: return CommentOrInstruction();
            case 4:
                if (!entities_) return Text(true);
                ++made_.markupEntities;
                return "&m;";
            case 5: return Empty(phrasing);
            case 6: return Svg();
            case 7: return Math();
            case 8: return Preformatted(phrasing);
            case 9: return Script();
            case 10:
            case 11: {
                static const char* const tags[] = {"b", "span", "em"};
                const std::string tag = tags[Pick(3)];
                return "<" + tag + " title=\"" + AttributeValue() + "\"" + Lang() + ">" + Children(depth, phrasing) +
                       "</" + tag + ">";
            }
            case 12: return "<span>" + Children(depth, true) + "</span>";
            case 13: return "<i>" + Text(true) + "</i>";
            case 14: return "<p" + Lang() + ">" + Children(depth, true) + "</p>";
            case 15:
            case 16: {
                ++made_.playAreas;
                return "<div id=\"TSPLAYAREA" + Words() + "\" style=\"height: 40px\">" + Children(depth, false) +
                       "</div>";
            }
            case 17: return "<div id=\"d" + std::to_string(depth) + "\"" + Lang() + ">" + Children(depth, false) + "</div>";
            case 18: return RawKin();
            case 19: return Style();
            case 20: return "<section>" + Children(depth, false) + "</section>";
            default: return "<pre>" + Children(depth, true) + "</pre>";
        }
    }

    std::mt19937 rng_;
    Made& made_;
    bool entities_ = false;
    int scripts_ = 0;
};

// The style sheets that the templates' xml-stylesheet instructions link.
QByteArray StyleSheet(const QString& name) {
    return QByteArrayLiteral(".sheet-") + name.toUtf8() + QByteArrayLiteral(" { color: rgb(4, 5, 6); } b { margin: 2px; }");
}

// ---------------------------------------------------------------------------
// The judge: the engine, serving the documents under workbench://judge/.

class Documents : public QWebEngineUrlSchemeHandler {
public:
    std::map<QString, std::pair<QByteArray, QByteArray>> served;  // path: type, bytes

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QString path = job->requestUrl().path();
        QByteArray type, bytes;
        if (path.endsWith(QStringLiteral(".css"))) {
            type = "text/css";
            bytes = StyleSheet(path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0));
        } else if (const auto found = served.find(path); found != served.end()) {
            type = found->second.first;
            bytes = found->second.second;
        } else {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* buffer = new QBuffer;
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        // The engine reads it on a thread of its own until the request ends.
        QObject::connect(job, &QObject::destroyed, buffer, &QObject::deleteLater);
        job->reply(type, buffer);
    }
};

// Reads a document of a frame of the host page: what the table at the top
// says, as an object of lines.
const char* const kReadScript = R"JS(
window.readDocument = function (doc, languages) {
  const XHTML = 'http://www.w3.org/1999/xhtml', XML = 'http://www.w3.org/XML/1998/namespace';
  const textOnly = new Set(['title', 'textarea', 'script', 'style', 'xmp', 'iframe', 'noembed', 'noframes',
                            'noscript', 'plaintext']);
  const r = {mode: [doc.compatMode], title: [doc.title], elements: [], attributes: [], text: [], comments: [],
             language: [], sheets: [], scripts: []};
  for (const sheet of doc.styleSheets) {
    let rules = [];
    try { for (const rule of sheet.cssRules) rules.push(rule.cssText); } catch (e) { rules.push('unreadable'); }
    r.sheets.push((sheet.disabled ? 'disabled ' : '') + '[' + sheet.media.mediaText + '] ' + (sheet.title || '') +
                  ' ' + rules.join(' '));
  }
  const isHtml = e => e.namespaceURI === XHTML;
  const isStyleLink = e => isHtml(e) && e.localName === 'link' &&
      /^(alternate )?stylesheet$/.test(e.getAttribute('rel') || '');
  // The children of node as read: text runs merged, with what is left out
  // left out.
  function children(node, inTextOnly) {
    const out = [];
    const add = item => {
      if (item.text !== undefined && out.length && out[out.length - 1].text !== undefined)
        out[out.length - 1].text += item.text;
      else
        out.push(item);
    };
    for (const c of node.childNodes) {
      if (c.nodeType === 3) add({text: c.data});
      // The engine's XML reader leaves a CR before an LF in a CDATA section,
      // which XML's line ends make one LF.
      else if (c.nodeType === 4) add({text: c.data.replace(/\r\n?/g, '\n')});
      else if (c.nodeType === 8 && !inTextOnly) {
        if (node === doc && c.data.startsWith('?xml ')) continue;
        add({comment: c.data});
      } else if (c.nodeType === 7 && !inTextOnly) {
        if (/>/.test(c.data) && /--!?>/.test(c.data)) continue;
        add({comment: '?' + c.target + (c.data ? ' ' + c.data : '') + '?'});
      }
      else if (c.nodeType === 10) {
        if (c.name === 'html' && !c.publicId && !c.systemId) continue;
        add({comment: '<!DOCTYPE ' + c.name + ' "' + c.publicId + '" "' + c.systemId + '">'});
      } else if (c.nodeType === 1) {
        if (isHtml(c) && c.localName === 'tbody' && !c.attributes.length && isHtml(node) && node.localName === 'table') {
          for (const item of children(c, inTextOnly)) add(item);
          continue;
        }
        if (isHtml(c) && c.localName === 'link' && isHtml(node) && node.localName === 'head' && isStyleLink(c) &&
            !out.some(item => item.element && !isStyleLink(item.element)))
          continue;
        add({element: c});
      }
    }
    if (isHtml(node) && node.localName === 'body' && out.length && out[out.length - 1].text !== undefined) {
      const last = out[out.length - 1];
      last.text = last.text.replace(/[ \t\n\r\f]+$/, '');
      if (!last.text) out.pop();
    }
    return out;
  }
  function attributes(e) {
    const list = [];
    const xmlLang = e.getAttributeNS(XML, 'lang') ?? e.getAttribute('xml:lang');
    for (const a of e.attributes) {
      if (a.name === 'xmlns' || a.name.startsWith('xmlns:')) continue;
      if (e === doc.documentElement && a.name.startsWith('data-s')) { r.scripts.push(a.name + '=' + a.value); continue; }
      if (a.name === 'lang' && !a.namespaceURI && a.value === xmlLang) continue;
      list.push((isHtml(e) ? a.name : '{' + (a.namespaceURI || '') + '}' + a.localName) + '=' + JSON.stringify(a.value));
    }
    return list.sort().join(' ');
  }
  function visit(node, depth, inTextOnly) {
    const items = children(node, inTextOnly);
    for (const item of items) {
      if (item.text !== undefined) { r.text.push(JSON.stringify(item.text)); continue; }
      if (item.comment !== undefined) { r.comments.push(JSON.stringify(item.comment)); continue; }
      const e = item.element;
      if (isHtml(e) && e.localName === 'head' && !e.attributes.length && !children(e, false).length) continue;
      r.elements.push(' '.repeat(depth) + '{' + (e.namespaceURI || '') + '}' + e.localName);
      r.attributes.push(attributes(e));
      r.language.push(languages.filter(l => e.matches(':lang(' + l + ')')).join(','));
      visit(e, depth + 1, inTextOnly || (isHtml(e) && textOnly.has(e.localName)));
    }
  }
  visit(doc, 0, false);
  r.scripts.sort();
  return r;
};
// Loads each address in a frame of its own, four at a time, reads its
// document once loaded and puts what it read, in order, into window.judged.
window.judge = function (addresses, languages) {
  window.judged = null;
  window.pending = new Set(addresses);
  const results = new Array(addresses.length);
  let next = 0, left = addresses.length;
  const start = () => {
    if (next === addresses.length) return;
    const i = next++, address = addresses[i];
    const frame = document.createElement('iframe');
    frame.style.width = '800px';
    frame.style.height = '600px';
    frame.onload = () => {
      try { results[i] = window.readDocument(frame.contentDocument, languages); }
      catch (e) { results[i] = {error: [String(e)]}; }
      frame.remove();
      window.pending.delete(address);
      if (--left === 0) window.judged = JSON.stringify(results);
      start();
    };
    frame.src = address;
    document.body.appendChild(frame);
  };
  for (let k = 0; k < 4; ++k) start();
};
)JS";

// What the script reads, per aspect.
using Reading = std::map<std::string, std::vector<std::string>>;

// Waits until done() holds, for ms at most, in an event loop of its own:
// QTest::qWaitFor sleeps between its looks, and the engine's loads go
// through this thread, a step at a time.
bool WaitFor(const std::function<bool()>& done, int ms) {
    if (done()) return true;
    QEventLoop loop;
    QTimer look, end;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    look.start(5);
    end.setSingleShot(true);
    end.start(ms);
    loop.exec();
    return done();
}

class Judge {
public:
    // Shown in a view: the engine holds back the loads of a page that no one
    // sees.
    Judge() : profile_(new QWebEngineProfile()), page_(new QWebEnginePage(profile_.get())) {
        profile_->installUrlSchemeHandler("workbench", &documents_);
        view_.setPage(page_.get());
        view_.resize(1000, 800);
        view_.show();
        documents_.served[QStringLiteral("/host")] = {"text/html",
                                                      QByteArray("<!DOCTYPE html><html><body><script>") + kReadScript +
                                                          "</script></body></html>"};
        bool loaded = false;
        QObject::connect(page_.get(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
        page_->load(QUrl(QStringLiteral("workbench://judge/host")));
        EXPECT_TRUE(WaitFor([&] { return loaded; }, 60000)) << "the judge's page did not load";
    }
    ~Judge() {
        view_.setPage(nullptr);
        page_.reset();
        profile_.reset();
    }

    // Serves bytes as type at path (from /).
    void Serve(const QString& path, const QByteArray& type, const QByteArray& bytes) {
        documents_.served[path] = {type, bytes};
    }

    // What the script reads of the documents at the paths, in order.
    std::vector<Reading> Read(const QStringList& paths) {
        QJsonArray addresses, languages;
        for (const QString& path : paths) addresses.append(QStringLiteral("workbench://judge") + path);
        for (const char* l : kLanguages) languages.append(QString::fromLatin1(l));
        Run(QStringLiteral("window.judge(%1, %2); 0")
                .arg(QString::fromUtf8(QJsonDocument(addresses).toJson(QJsonDocument::Compact)),
                     QString::fromUtf8(QJsonDocument(languages).toJson(QJsonDocument::Compact))));
        QString judged;
        EXPECT_TRUE(WaitFor(
            [&] {
                const QVariant value = Run(QStringLiteral("window.judged"));
                if (value.typeId() == QMetaType::QString) judged = value.toString();
                return !judged.isEmpty();
            },
            120000))
            << "the documents did not all load: "
            << Run(QStringLiteral("[...window.pending].join(' ')")).toString().toStdString();
        std::vector<Reading> readings;
        for (const QJsonValue& one : QJsonDocument::fromJson(judged.toUtf8()).array()) {
            Reading reading;
            const QJsonObject object = one.toObject();
            for (auto it = object.begin(); it != object.end(); ++it) {
                std::vector<std::string>& lines = reading[it.key().toStdString()];
                for (const QJsonValue& line : it.value().toArray()) lines.push_back(line.toString().toStdString());
            }
            readings.push_back(std::move(reading));
        }
        return readings;
    }

    // The result of a script run in a frame of the host page of its own,
    // once the document at path has loaded in it.
    QVariant RunInDocument(const QString& path, const QString& expression) {
        Run(QStringLiteral("window.done = null; { const f = document.createElement('iframe');"
                           " f.style.width = '800px'; f.style.height = '600px';"
                           " f.onload = () => { const doc = f.contentDocument; window.done = [%1]; f.remove(); };"
                           " f.src = 'workbench://judge%2'; document.body.appendChild(f); } 0")
                .arg(expression, path));
        QVariant result;
        EXPECT_TRUE(WaitFor(
            [&] {
                result = Run(QStringLiteral("window.done"));
                return result.typeId() == QMetaType::QVariantList;
            },
            60000));
        const QVariantList list = result.toList();
        return list.isEmpty() ? QVariant() : list.front();
    }

private:
    QVariant Run(const QString& script) {
        QVariant result;
        bool done = false;
        page_->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }, 60000)) << "the judge's page did not answer";
        return result;
    }

    Documents documents_;
    std::unique_ptr<QWebEngineProfile> profile_;
    std::unique_ptr<QWebEnginePage> page_;
    QWebEngineView view_;
};

// The two forms of a template: the framed document and the page.
struct Forms {
    std::string framed, page, error;
};

// From a file, as Button1 reads a template: the framed document is then
// written from the tree (a tree from stored text that is left as it was
// lists as that text).
Forms FormsOf(const std::string& text) {
    Forms forms;
    const std::filesystem::path file = ScratchHome() / "page-meaning.htm";
    std::ofstream(file, std::ios::binary) << text;
    TXMLDocument xml;
    try {
        xml.SetFileName(Utf8ToWide(file.string()));
        xml.SetActive(true);
        ExpandPlayAreas(xml.DocumentNode());
        forms.framed = xml.AnsiXML();
        forms.page = xml.AnsiXML(soHtmlPage);
    } catch (const Exception& error) {
        forms.error = error.Message();
    }
    return forms;
}

// The first line where two readings of an aspect part, for the report.
std::string FirstDifference(const std::vector<std::string>& xhtml, const std::vector<std::string>& html) {
    for (std::size_t i = 0; i < std::max(xhtml.size(), html.size()); ++i) {
        const std::string a = i < xhtml.size() ? xhtml[i] : "(none)", b = i < html.size() ? html[i] : "(none)";
        if (a != b) return "line " + std::to_string(i + 1) + ": XHTML " + a + "\n      HTML  " + b;
    }
    return {};
}

TEST(PageMeaning, GeneratedTemplatesMeanTheSameToTheEngineAsXhtmlAndAsThePage) {
    USE_LOCALE("C.UTF-8");
    // PAGE_MEANING_COUNT: fewer (or more) templates, to read one again.
    const char* count = std::getenv("PAGE_MEANING_COUNT");
    const int kTemplates = count ? std::atoi(count) : 100;
    constexpr int kBatch = 20;
    const unsigned base = BaseSeed("PAGE_MEANING_SEED", 20270101u);
    Made made;
    Judge judge;
    std::map<std::string, int> differences;  // aspect: templates that differ in it
    int compared = 0, refused = 0, reported = 0;
    for (int first = 0; first < kTemplates; first += kBatch) {
        QStringList paths;
        std::vector<unsigned> seeds;
        std::vector<std::string> texts, framed, pages;
        std::vector<int> scripts;
        for (int i = first; i < first + kBatch && i < kTemplates; ++i) {
            const unsigned seed = base + static_cast<unsigned>(i);
            PageGenerator generator(seed, made);
            const std::string text = generator.Make();
            const Forms forms = FormsOf(text);
            if (!forms.error.empty()) {
                ++refused;
                ADD_FAILURE() << "seed " << seed << " (PAGE_MEANING_SEED=" << seed << " PAGE_MEANING_COUNT=1): " << forms.error << "\n" << text;
                continue;
            }
            const QString n = QString::number(seed);
            // Each in a folder of its own, whose style sheets it alone asks for.
            judge.Serve("/x/" + n + "/framed", "application/xhtml+xml", QByteArray::fromStdString(forms.framed));
            judge.Serve("/h/" + n + "/page", "text/html;charset=utf-8", QByteArray::fromStdString(forms.page));
            paths << "/x/" + n + "/framed" << "/h/" + n + "/page";
            seeds.push_back(seed);
            texts.push_back(text);
            framed.push_back(forms.framed);
            pages.push_back(forms.page);
            scripts.push_back(generator.Scripts());
        }
        const std::vector<Reading> readings = judge.Read(paths);
        ASSERT_EQ(readings.size(), static_cast<std::size_t>(paths.size())) << "base seed " << base;
        for (std::size_t t = 0; t < seeds.size(); ++t) {
            const Reading& xhtml = readings[2 * t];
            const Reading& html = readings[2 * t + 1];
            ++compared;
            const std::string again = " (rerun with PAGE_MEANING_SEED=" + std::to_string(seeds[t]) +
                                      " PAGE_MEANING_COUNT=1)";
            // Read at all, with the scripts run: a document that the script
            // could not read must not pass as one read alike.
            ASSERT_FALSE(xhtml.count("error") || html.count("error"))
                << "seed " << seeds[t] << again << ": " << (xhtml.count("error") ? xhtml : html).at("error").front();
            ASSERT_FALSE(xhtml.at("elements").empty()) << "seed " << seeds[t] << again;
            EXPECT_EQ(xhtml.at("scripts").size(), static_cast<std::size_t>(scripts[t]))
                << "seed " << seeds[t] << again << ": the XHTML's scripts did not all run\n"
                << framed[t];
            std::string report;
            for (const auto& [aspect, lines] : xhtml) {
                const auto other = html.find(aspect);
                const std::vector<std::string> none;
                const std::vector<std::string>& htmlLines = other == html.end() ? none : other->second;
                if (lines == htmlLines) continue;
                ++differences[aspect];
                report += "  " + aspect + ", " + FirstDifference(lines, htmlLines) + "\n";
            }
            if (report.empty()) continue;
            if (++reported <= 5)
                ADD_FAILURE() << "seed " << seeds[t] << again << ": the engine reads the page otherwise than the XHTML\n"
                              << report << "template:\n"
                              << texts[t] << "\nframed:\n"
                              << framed[t] << "\npage:\n"
                              << pages[t];
        }
    }
    std::string counts;
    for (const auto& [aspect, n] : differences) counts += " " + aspect + "=" + std::to_string(n);
    std::printf("PageMeaning: %d templates from seed %u compared, %d refused; %d differ, in:%s\n", compared, base,
                refused, reported, counts.empty() ? " none" : counts.c_str());
    EXPECT_TRUE(differences.empty()) << "base seed " << base << " (PAGE_MEANING_SEED):" << counts;
    EXPECT_GE(compared, kTemplates * 9 / 10);
    // The generator made each thing it is there to make.
    for (const int count : {made.cdata, made.rawCdata, made.entities, made.markupEntities, made.attributeEntities,
                            made.nestedEntities, made.voids, made.emptyOthers, made.svg, made.prefixedSvg, made.math,
                            made.prefixedMath, made.xmlLang, made.xlink, made.c1References, made.titleMarkup,
                            made.textareaMarkup, made.comments, made.instructions, made.rawComments, made.newlineFirst,
                            made.doctypes, made.noDoctype, made.playAreas, made.styleSheets, made.rawKin, made.plaintext,
                            made.scripts, made.styles})
        EXPECT_GT(count, 0) << "base seed " << base;
}

}  // namespace
