// The page for an HTML parser (AnsiXML with soHtmlPage): each part of XML
// that HTML reads in another way written as HTML reads it, the tree and the
// listing left as they are, the text of scripts and styles checked against
// what would end them, and the content of entity references bounded.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "XmlTestSupport.h"
#include "tests/support/BaseSeed.h"
#include "tests/support/ScopedLocale.h"
#include "xmldom/HtmlTokenizer.h"

using namespace xmltest;

namespace {

const char* const kXhtml = "<html xmlns=\"http://www.w3.org/1999/xhtml\">";
// What the page of a document without a document type begins with.
const char* const kDoctype = "<!DOCTYPE html>\r\n";

// The message of the error that refused the page, empty when it was made.
std::string PageRefusal(TXMLDocument& doc) {
    try {
        doc.AnsiXML(soHtmlPage);
    } catch (const EXMLDocError& error) {
        return error.Message();
    }
    return std::string();
}

int CountNodes(const IXMLNodePtr& node) {
    int n = 1;
    const IXMLNodeListPtr children = node->ChildNodes();
    for (int i = 0; i < children->Count(); ++i) n += CountNodes(children->Nodes(i));
    return n;
}

TEST(HtmlPage, EachPartIsWrittenAsAnHtmlParserReadsIt) {
    USE_LOCALE("C.UTF-8");
    const std::string subset =
        "<!DOCTYPE html [\n<!ENTITY co \"Acme &amp; Sons\">\n<!ENTITY mk \"<b>bold</b> &co;\">\n"
        "<!ENTITY cd \"<![CDATA[x<y]]>\">\n<!ENTITY none \"\">\n<!ENTITY ext SYSTEM \"ext.xml\">\n]>\n";
    struct Case {
        const char* what;
        std::string text;
        std::string page;  // without the CR LF behind the last line; empty: the listing
    };
    const Case cases[] = {
        {"a CDATA section in content is escaped text",
         std::string(kXhtml) + "<body><p>A: <![CDATA[a < b & c]]>!</p></body></html>",
         kDoctype + std::string(kXhtml) + "<body><p>A: a &lt; b &amp; c!</p></body></html>"},
        {"inside script a CDATA section is the raw text",
         std::string(kXhtml) + "<head><script><![CDATA[ if (1 < 2 && a > b) x = '</b>'; ]]></script></head></html>",
         kDoctype + std::string(kXhtml) + "<head><script> if (1 < 2 && a > b) x = '</b>'; </script></head></html>"},
        {"so is escaped text, and the two together",
         std::string(kXhtml) + "<body><script>if (a &lt; b) s = \"&amp;\";<![CDATA[ t = '<&>';]]></script></body></html>",
         kDoctype + std::string(kXhtml) + "<body><script>if (a < b) s = \"&\"; t = '<&>';</script></body></html>"},
        {"and inside style", std::string(kXhtml) + "<head><style><![CDATA[p > b { content: \"&\" }]]></style></head></html>",
         kDoctype + std::string(kXhtml) + "<head><style>p > b { content: \"&\" }</style></head></html>"},
        {"an uppercase SCRIPT too, as the parser reads it",
         "<html><body><SCRIPT>a &lt; b</SCRIPT></body></html>",
         kDoctype + std::string("<html><body><SCRIPT>a < b</SCRIPT></body></html>")},
        {"nor is a script inside a title, where markup is text",
         "<html><head><title>A <script>b &amp; c</script></title></head></html>",
         kDoctype + std::string("<html><head><title>A <script>b &amp; c</script></title></head></html>")},
        {"a script of SVG is no raw text",
         std::string(kXhtml) + "<body><svg xmlns=\"http://www.w3.org/2000/svg\"><script><![CDATA[a<b]]></script></svg></body></html>",
         kDoctype + std::string(kXhtml) + "<body><svg xmlns=\"http://www.w3.org/2000/svg\"><script>a&lt;b</script></svg></body></html>"},
        {"the document type without its internal subset", subset + std::string(kXhtml) + "<body/></html>",
         "<!DOCTYPE html>\r\n" + std::string(kXhtml) + "<body></body></html>"},
        {"with its identifiers",
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\" "
         "[<!ENTITY e \"x\">]><html><body/></html>",
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"
         "\r\n<html><body></body></html>"},
        {"a system identifier alone, quoted as it must be",
         "<!DOCTYPE html SYSTEM 'say \"x\".dtd' [<!ENTITY e \"x\">]><html/>",
         "<!DOCTYPE html SYSTEM 'say \"x\".dtd'>\r\n<html></html>"},
        {"references to internal entities are their content, text and markup",
         subset + std::string(kXhtml) + "<body><p>Made by &co;.</p><p>&mk;|&cd;|&none;|</p></body></html>",
         "<!DOCTYPE html>\r\n" + std::string(kXhtml) +
             "<body><p>Made by Acme &amp; Sons.</p><p><b>bold</b> Acme &amp; Sons|x&lt;y||</p></body></html>"},
        {"in attribute values, and in a script's raw text",
         subset + std::string(kXhtml) + "<body title=\"by &co; &lt;\"><script>s = \"&co;\";</script></body></html>",
         "<!DOCTYPE html>\r\n" + std::string(kXhtml) +
             "<body title=\"by Acme &amp; Sons &lt;\"><script>s = \"Acme & Sons\";</script></body></html>"},
        {"other references stand as they are written: an external entity, never read",
         subset + std::string(kXhtml) + "<body><p>&ext;</p></body></html>",
         "<!DOCTYPE html>\r\n" + std::string(kXhtml) + "<body><p>&ext;</p></body></html>"},
        {"and one that only an external DTD, not read, declares",
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"
             "<html><body><p>a&nbsp;b</p></body></html>",
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"
         "\r\n<html><body><p>a&nbsp;b</p></body></html>"},
        {"comments and processing instructions stay; behind the root without the line break that would take them into the body",
         "<!--lead-->\n<html><body><!-- c --><?pi data?><?none ?></body></html>\n<?after?><!--end-->",
         "<!--lead-->\r\n" + std::string(kDoctype) +
             "<html><body><!-- c --><?pi data?><?none?></body></html><?after?><!--end-->"},
        {"an instruction with a '>' in its data is the comment the parser reads it as, or left out where that cannot hold it;"
         " a comment that the parser would end at its first '>' gets a blank before its text",
         "<html><body><?php if ($a > $b) ?>x<?pi a-->b?>y<?pi a--!>b?>z<!-->a--><!--->b--></body></html>",
         kDoctype + std::string("<html><body><!--?php if ($a > $b) ?-->xyz<!-- >a--><!-- ->b--></body></html>")},
        {"comments and processing instructions are no part of the text of a title or textarea",
         "<html><head><title>a<!--c-->b<?pi x?>c</title></head><body><textarea><!--c-->d<?pi?></textarea></body></html>",
         kDoctype + std::string("<html><head><title>abc</title></head><body><textarea>d</textarea></body></html>")},
        {"nor of a script's or a style's, also inside an entity's content",
         "<!DOCTYPE html [<!ENTITY c \"<!--c-->\">]><html><head><script>var a=1;<!-- c --> window.b=2;&c;</script>"
         "<style>p{}<?pi?><!--c-->b{}</style></head></html>",
         "<!DOCTYPE html>\r\n<html><head><script>var a=1; window.b=2;</script><style>p{}b{}</style></head></html>"},
        {"a line feed that begins the text of pre, textarea or listing gets another before it, which the parser drops",
         "<html><body><pre>\nx</pre><textarea>\n\ny</textarea><listing><![CDATA[\nz]]></listing><PRE>v\n</PRE></body></html>",
         kDoctype + std::string("<html><body><pre>\r\n\r\nx</pre><textarea>\r\n\r\n\r\ny</textarea>"
                                "<listing>\r\n\r\nz</listing><PRE>v\r\n</PRE></body></html>")},
        {"not where something else comes first, nor in a div",
         "<!DOCTYPE html [<!ENTITY n \"\n\">]><html><body><pre><!--c-->\nx</pre><pre><b>\ny</b></pre><pre>&n;z</pre>"
         "<div>\nw</div></body></html>",
         "<!DOCTYPE html>\r\n<html><body><pre><!--c-->\r\nx</pre><pre><b>\r\ny</b></pre><pre>\r\n\r\nz</pre>"
         "<div>\r\nw</div></body></html>"},
        {"xmp, iframe, noembed, noframes and noscript hold their text as raw text, as script does",
         "<html><body><xmp>a &lt;b&gt; &amp;c<!--x--></xmp><iframe>&lt;p&gt;</iframe><noembed><![CDATA[<i>]]></noembed>"
         "<noframes>&amp;amp;</noframes><noscript>&lt;img src=x&gt;<?pi?></noscript></body></html>",
         kDoctype + std::string("<html><body><xmp>a <b> &c</xmp><iframe><p></iframe><noembed><i></noembed>"
                                "<noframes>&amp;</noframes><noscript><img src=x></noscript></body></html>")},
        {"elements and attributes of SVG and MathML are written without their prefix, XLink's with xlink",
         "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:s=\"http://www.w3.org/2000/svg\" "
         "xmlns:m=\"http://www.w3.org/1998/Math/MathML\" xmlns:l=\"http://www.w3.org/1999/xlink\"><body>"
         "<s:svg viewBox=\"0 0 9 9\"><s:a l:href=\"#x\" xml:lang=\"fr\" s:k=\"v\"><s:circle r=\"1\"/></s:a>"
         "<s:foreignObject><p l:href=\"#y\"/></s:foreignObject></s:svg><s:svg/><m:math><m:mi>x</m:mi><m:mn/></m:math>"
         "</body></html>",
         kDoctype + std::string("<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:s=\"http://www.w3.org/2000/svg\" "
                                "xmlns:m=\"http://www.w3.org/1998/Math/MathML\" xmlns:l=\"http://www.w3.org/1999/xlink\">"
                                "<body><svg viewBox=\"0 0 9 9\"><a xlink:href=\"#x\" xml:lang=\"fr\" k=\"v\"><circle r=\"1\"/>"
                                "</a><foreignObject><p l:href=\"#y\"></p></foreignObject></svg><svg/><math><mi>x</mi><mn/>"
                                "</math></body></html>")},
        {"the prolog's style sheets of CSS are links at the head's start, in order, with their media and title",
         "<?xml-stylesheet href=\"a.css\" type=\"text/css\"?><?xml-stylesheet type=\"text/xsl\" href=\"t.xsl\"?>"
         "<?xml-stylesheet href='b \"c\".css' media=\"print\" title=\"B\"?><?xml-stylesheet href=\"alt.css\" "
         "alternate=\"yes\" title=\"Alt\"?><?xml-stylesheet href=\"no-title.css\" alternate=\"yes\"?>"
         "<?xml-stylesheet href=bare.css?><html><head><title>t</title></head><body/></html>",
         "<?xml-stylesheet href=\"a.css\" type=\"text/css\"?>\r\n<?xml-stylesheet type=\"text/xsl\" href=\"t.xsl\"?>\r\n"
         "<?xml-stylesheet href='b \"c\".css' media=\"print\" title=\"B\"?>\r\n<?xml-stylesheet href=\"alt.css\" "
         "alternate=\"yes\" title=\"Alt\"?>\r\n<?xml-stylesheet href=\"no-title.css\" alternate=\"yes\"?>\r\n"
         "<?xml-stylesheet href=bare.css?>\r\n<!DOCTYPE html>\r\n<html><head><link rel=\"stylesheet\" href=\"a.css\"/>"
         "<link rel=\"stylesheet\" href=\"b &quot;c&quot;.css\" media=\"print\" title=\"B\"/><link "
         "rel=\"alternate stylesheet\" href=\"alt.css\" title=\"Alt\"/><title>t</title></head><body></body></html>"},
        {"without a head first, they come before the root's first element, where the parser makes a head",
         "<?xml-stylesheet href=\"a.css\"?><!DOCTYPE html><html><!--c--><body/></html><?xml-stylesheet href=\"late.css\"?>",
         "<?xml-stylesheet href=\"a.css\"?>\r\n<!DOCTYPE html>\r\n<html><!--c--><link rel=\"stylesheet\" href=\"a.css\"/>"
         "<body></body></html><?xml-stylesheet href=\"late.css\"?>"},
        {"or before its end tag where it has none",
         "<?xml-stylesheet href=\"a.css\"?><html><!--c--></html>",
         "<?xml-stylesheet href=\"a.css\"?>\r\n<!DOCTYPE html>\r\n<html><!--c--><link rel=\"stylesheet\" href=\"a.css\"/>"
         "</html>"},
        {"an element with xml:lang and no lang gets a lang of the same value",
         std::string(kXhtml).insert(6, "xml:lang=\"fr\" ") + "<body><p xml:lang=\"de-CH\" id=\"a\">x</p></body></html>",
         kDoctype + std::string("<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"fr\" lang=\"fr\">") +
             "<body><p xml:lang=\"de-CH\" id=\"a\" lang=\"de-CH\">x</p></body></html>"},
        {"where it has a lang, xml:lang stays alone",
         std::string(kXhtml) + "<body><p lang=\"en\" xml:lang=\"en-GB\">x</p></body></html>",
         kDoctype + std::string(kXhtml) + "<body><p lang=\"en\" xml:lang=\"en-GB\">x</p></body></html>"},
        {"an element of SVG keeps its xml:lang, which the parser reads there",
         std::string(kXhtml) + "<body><svg xmlns=\"http://www.w3.org/2000/svg\" xml:lang=\"fr\"/></body></html>",
         kDoctype + std::string(kXhtml) + "<body><svg xmlns=\"http://www.w3.org/2000/svg\" xml:lang=\"fr\"/></body></html>"},
        {"another document than XHTML is the listing", "<!DOCTYPE r [<!ENTITY e \"x\">]><r><a><![CDATA[<&>]]>&e;</a><b/></r>",
         ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        TXMLDocument doc;
        doc.SetFileName(W(dir.Write("page.htm", c.text)));
        doc.SetActive(true);
        const int nodes = CountNodes(doc.DocumentNode());
        const AnsiString listing = doc.AnsiXML();
        EXPECT_EQ(doc.AnsiXML(soHtmlPage), c.page.empty() ? listing : c.page + "\r\n") << c.what;
        // The tree, the listing and its lines are what they were.
        EXPECT_EQ(CountNodes(doc.DocumentNode()), nodes) << c.what;
        EXPECT_EQ(doc.AnsiXML(), listing) << c.what;
        EXPECT_EQ(doc.XML().Text(), listing) << c.what;
        // From the stored text, the same page.
        TXMLDocument stored;
        stored.XML().SetText(c.text);
        stored.SetActive(true);
        const AnsiString lines = stored.XML().Text();
        EXPECT_EQ(stored.AnsiXML(soHtmlPage), c.page.empty() ? lines : c.page + "\r\n")
            << c.what << " (from the stored text)";
        EXPECT_EQ(stored.XML().Text(), lines) << c.what << " (from the stored text)";
    }
}

// The declaration and the characters outside ASCII as the listing has them,
// in the locale's code page too.
TEST(HtmlPage, DeclarationAndCharactersAsTheListingHasThem) {
    TempDir dir;
    struct Case {
        const char* locale;
        std::string text;
        std::string page;
    };
    const Case cases[] = {
        {"C.UTF-8", "<html><body title=\"\xC3\xA9\"><![CDATA[\xC3\xA9]]>\xE4\xB8\xAD&#13;</body></html>",
         kDoctype + std::string("<html><body title=\"&#xE9;\">&#xE9;&#x4E2D;&#xD;</body></html>\r\n")},
        // An HTML parser reads &#x85; as windows-1252's character there.
        {"C.UTF-8", "<html><body title=\"\xC2\x85\">&#x85;\xC2\x9F</body></html>",
         kDoctype + std::string("<html><body title=\"\xC2\x85\">\xC2\x85\xC2\x9F</body></html>\r\n")},
        {"C.UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><html><body title=\"\xC3\xA9\"><![CDATA[\xC3\xA9]]>x&#13;</body></html>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE html>\r\n<html><body title=\"\xC3\xA9\">\xC3\xA9x&#13;</body></html>\r\n"},
        {"de_DE.ISO-8859-1", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><html><body><![CDATA[\xC3\xA9\xE4\xB8\xAD]]></body></html>",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<!DOCTYPE html>\r\n<html><body>\xE9?</body></html>\r\n"},
    };
    for (const Case& c : cases) {
        ScopedLocale locale(c.locale);
        TXMLDocument doc;
        doc.SetFileName(W(dir.Write("page.htm", c.text)));
        doc.SetActive(true);
        EXPECT_EQ(doc.AnsiXML(soHtmlPage), c.page) << c.locale << ": " << c.text;
    }
}

// Where the page writes characters outside ASCII as references (a document
// without a declaration), it writes each one as libxml2 does, &#x and its
// code point in upper-case hexadecimal, but for U+0080..U+009F, which stay
// as they are; in text and in attribute values alike. Against that rule
// written out here, on seeded texts of characters of every length in UTF-8.
TEST(HtmlPage, CharactersOutsideAsciiAreReferencesButTheC1Controls) {
    USE_LOCALE("C.UTF-8");
    // Code points from each range, the ends of each included.
    const struct {
        char32_t first, last;
    } ranges[] = {{'a', 'z'}, {0x80, 0x9F}, {0xA0, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFD}, {0x10000, 0x10FFFF}};
    const unsigned base = BaseSeed("HTML_PAGE_SEED", 20261218u);
    TempDir dir;
    for (unsigned seed = base; seed < base + 200; ++seed) {
        std::mt19937 rng(seed);
        WideString text;
        std::string meant;
        for (unsigned n = 1 + rng() % 12; n > 0; --n) {
            const auto& range = ranges[rng() % (sizeof ranges / sizeof *ranges)];
            const unsigned pick = rng() % 4;
            const char32_t c = pick == 0 ? range.first
                               : pick == 1 ? range.last
                                           : range.first + static_cast<char32_t>(rng() % (range.last - range.first + 1));
            WideString one;
            AppendUtf16(one, c);
            text += one;
            if (c < 0xA0) {
                meant += WideToUtf8(one);
            } else {
                char reference[16];
                std::snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(c));
                meant += reference;
            }
        }
        const std::string utf8 = WideToUtf8(text);
        TXMLDocument doc;
        doc.SetFileName(W(dir.Write("page.htm", "<html><body title=\"" + utf8 + "\">" + utf8 + "</body></html>")));
        doc.SetActive(true);
        EXPECT_EQ(doc.AnsiXML(soHtmlPage), kDoctype + std::string("<html><body title=\"") + meant + "\">" + meant + "</body></html>\r\n")
            << "seed " << seed << " (rerun with HTML_PAGE_SEED=" << seed << ")";
    }
}

// The parser reads a script's or a style's text up to the first "</script"
// or "</style" that a space, "/" or ">" ends, and in a script the end tag
// does not end it where the text opened "<!--" and "<script" and left them
// open. Such text is refused with an error that says why; any other text is
// written as it is.
TEST(HtmlPage, ScriptOrStyleTextThatWouldNotEndAtItsEndTagIsRefused) {
    USE_LOCALE("C.UTF-8");
    struct Case {
        const char* element;
        const char* text;
        const char* error;  // a part of the message; nullptr: written
    };
    const Case cases[] = {
        {"script", "document.write('</script>')", "holds \"</script\""},
        {"script", "x = '</SCRIPT ';", "holds \"</script\""},
        {"script", "x = '</script/';", "holds \"</script\""},
        {"style", "p::after { content: '</style>' }", "holds \"</style\""},
        {"style", "p::after { content: '</STYLE\n' }", "holds \"</style\""},
        {"script", "x = '<!--<script>';", "opens \"<!--\" and \"<script\""},
        {"script", "x = '<!-- <script src=a.js>';", "opens \"<!--\" and \"<script\""},
        {"script", "x = '<!--<script>--></scripts>';", nullptr},
        {"script", "document.write('<\\/script>')", nullptr},
        {"script", "x = '</scripts>' + '</scrip';", nullptr},
        {"script", "x = '<!--<script></script>-->';", nullptr},
        {"script", "x = '<!--<scripts>';", nullptr},
        {"script", "x = '<!--<script';", nullptr},
        {"script", "x = '</style>';", nullptr},
        {"style", "p::after { content: '</script>' }", nullptr},
        {"style", "/* <!--<style> */", nullptr},
        {"xmp", "a </XMP> b", "holds \"</xmp\""},
        {"iframe", "</iframe\t", "holds \"</iframe\""},
        {"noembed", "x</noembed/", "holds \"</noembed\""},
        {"noframes", "</noframes>", "holds \"</noframes\""},
        {"noscript", "</noscript ", "holds \"</noscript\""},
        {"xmp", "<b>&amp;</b></xm", nullptr},
        {"noscript", "<!--<script>", nullptr},
        {"iframe", "</xmp></noframes>", nullptr},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string text = std::string(kXhtml) + "<body><" + c.element + "><![CDATA[" + c.text + "]]></" +
                                 c.element + "><p>after</p></body></html>";
        TXMLDocument doc;
        doc.SetFileName(W(dir.Write("page.htm", text)));
        doc.SetActive(true);
        if (!c.error) {
            EXPECT_EQ(doc.AnsiXML(soHtmlPage), kDoctype + std::string(kXhtml) + "<body><" + c.element + ">" + c.text +
                                                   "</" + c.element + "><p>after</p></body></html>\r\n")
                << c.text;
            continue;
        }
        const std::string message = PageRefusal(doc);
        EXPECT_NE(message.find(c.error), std::string::npos) << c.text << ": " << message;
        EXPECT_NE(message.find(std::string("a ") + c.element + " element"), std::string::npos) << message;
        // The listing is still there for every other reader.
        EXPECT_NE(doc.AnsiXML().find("<![CDATA["), std::string::npos) << c.text;
    }
}

// A plaintext element's start tag makes the parser read all the rest of the
// page as its text: it is written without an end tag where it is the last
// node of the document, end tags and line breaks included, and refused
// where anything follows it.
TEST(HtmlPage, PlaintextEndsThePage) {
    USE_LOCALE("C.UTF-8");
    struct Case {
        const char* what;
        std::string text;
        std::string page;  // empty: refused
    };
    const Case cases[] = {
        {"its text, raw, is the end of the page",
         std::string(kXhtml) + "<body><p>a</p><plaintext>x &lt; <![CDATA[</plaintext>\n]]><!--c--></plaintext></body></html>\n",
         kDoctype + std::string(kXhtml) + "<body><p>a</p><plaintext>x < </plaintext>\r\n"},
        {"empty, it still ends the page", "<html><body><plaintext/></body></html>",
         kDoctype + std::string("<html><body><plaintext>")},
        {"an element behind it", "<html><body><plaintext>x</plaintext><p>b</p></body></html>", ""},
        {"a comment behind the document", "<html><body><plaintext>x</plaintext></body></html><!--c-->", ""},
        {"a carriage return in its text", "<html><body><plaintext>a&#13;b</plaintext></body></html>", ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        TXMLDocument doc;
        doc.SetFileName(W(dir.Write("page.htm", c.text)));
        doc.SetActive(true);
        if (c.page.empty()) {
            const std::string message = PageRefusal(doc);
            EXPECT_NE(message.find("plaintext"), std::string::npos) << c.what << ": " << message;
        } else {
            EXPECT_EQ(doc.AnsiXML(soHtmlPage), c.page) << c.what;
        }
    }
    // A carriage return in a script is a line break to the script; in the
    // text an xmp shows, the parser would make it a line feed.
    TXMLDocument script;
    script.XML().SetText("<html><body><script>a=1;&#13;b=2;</script></body></html>");
    script.SetActive(true);
    EXPECT_EQ(script.AnsiXML(soHtmlPage), kDoctype + std::string("<html><body><script>a=1;\r\nb=2;</script></body></html>\r\n"));
    TXMLDocument xmp;
    xmp.XML().SetText("<html><body><xmp>a&#13;b</xmp></body></html>");
    xmp.SetActive(true);
    EXPECT_NE(PageRefusal(xmp).find("carriage return"), std::string::npos);
}

// The tokenizer reads a text fed in pieces as it reads the text fed whole:
// it refuses the same texts with the same message, on seeded texts of the
// pieces that matter to it, cut at random places.
TEST(HtmlTokenizer, ATextFedInPiecesReadsAsTheWholeText) {
    using xmldom::RawTextTokenizer;
    static const char* const pieces[] = {"<",  "/",     "!",  "-",  ">",   "script", "SCRIPT", "style", " ",
                                         "\t", "x",     "\r", "\f", "--",  "<!--",   "-->",    "</",    "/>",
                                         "Sc", "ript>", "ST", "yle", "<\\/", "<script", "</script", "</style",
                                         "</xmp", "</IFRAME", "noscript", "</noembed", "</noframes"};
    constexpr unsigned kPieces = sizeof pieces / sizeof *pieces;
    // The message of the refusal, empty when the end tag behind the text
    // ends the element.
    const auto read = [](RawTextTokenizer::Element element, const std::vector<std::string_view>& parts) {
        RawTextTokenizer tokenizer;
        tokenizer.Start(element);
        try {
            for (const std::string_view part : parts) tokenizer.Feed(part);
            tokenizer.Finish();
        } catch (const EXMLDocError& error) {
            return std::string(error.Message());
        }
        return std::string();
    };
    const unsigned base = BaseSeed("HTML_PAGE_SEED", 20261218u);
    int refused = 0;
    for (unsigned seed = base; seed < base + 600; ++seed) {
        std::mt19937 rng(seed);
        const auto element = static_cast<RawTextTokenizer::Element>(rng() % 7);
        std::string text;
        for (unsigned n = 1 + rng() % 10; n > 0; --n) text += pieces[rng() % kPieces];
        std::vector<std::string_view> cut;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t length = std::min<std::size_t>(rng() % 4, text.size() - at);
            cut.push_back(std::string_view(text).substr(at, length));  // an empty piece now and then
            at += length;
        }
        const std::string whole = read(element, {text});
        refused += !whole.empty();
        EXPECT_EQ(read(element, cut), whole) << "seed " << seed << " (rerun with HTML_PAGE_SEED=" << seed
                                             << "): " << text;
    }
    EXPECT_GT(refused, 10) << "base seed " << base;
}

// An entity of 1 MB, referenced n times, in a file padded to the size given.
std::string EntityFile(int references, std::size_t size) {
    std::string text = "<!DOCTYPE html [<!ENTITY big \"" + std::string(1'000'000, 'A') + "\">]><html><body><p>";
    for (int i = 0; i < references; ++i) text += "&big;";
    text += "</p><!--";
    const std::string end = "--></body></html>";
    if (text.size() + end.size() < size) text += std::string(size - text.size() - end.size(), 'p');
    return text + end;
}

// The page writes an entity's content for every reference, which can make a
// small file stand for a huge page. What the references stand for in the
// page may reach five times the file's size (and 1,000,000 bytes for any
// file), the bound of the tree's own expansion.
TEST(HtmlPage, WhatEntityReferencesStandForIsBounded) {
    USE_LOCALE("C.UTF-8");
    struct Case {
        int references;
        std::size_t fileSize;
        bool written;
    };
    const Case cases[] = {
        {4, 0, true},              // 4 MB of a 1 MB file
        {6, 0, false},             // 6 MB
        {14, 3'000'000, true},     // 14 MB of a 3 MB file
        {16, 3'000'000, false},    // 16 MB
    };
    TempDir dir;
    for (const Case& c : cases) {
        TXMLDocument doc;
        const std::string file = EntityFile(c.references, c.fileSize);
        doc.SetFileName(W(dir.Write("big.htm", file)));
        doc.SetActive(true);
        if (c.written) {
            const AnsiString page = doc.AnsiXML(soHtmlPage);
            EXPECT_GT(page.size(), static_cast<std::size_t>(c.references) * 1'000'000) << c.references;
            EXPECT_EQ(page.find("&big;"), std::string::npos);
            continue;
        }
        const std::string message = PageRefusal(doc);
        EXPECT_NE(message.find("entity \"big\""), std::string::npos) << c.references << ": " << message;
        EXPECT_NE(message.find(std::to_string(5 * file.size()) + " bytes"), std::string::npos) << message;
        // The listing keeps the references.
        EXPECT_NE(doc.AnsiXML().find("&big;&big;"), std::string::npos);
    }
    // Nested references count with all they hold, and the error names the
    // one that the content refers to.
    std::string nested = "<!DOCTYPE html [<!ENTITY a \"" + std::string(100'000, 'a') + "\"><!ENTITY b \"";
    for (int i = 0; i < 10; ++i) nested += "&a;";
    nested += "\">]><html><body><p title=\"&a;\">";
    for (int i = 0; i < 11; ++i) nested += "&b;";
    nested += "</p></body></html>";
    TXMLDocument doc;
    doc.SetFileName(W(dir.Write("nested.htm", nested)));
    doc.SetActive(true);
    const std::string message = PageRefusal(doc);
    EXPECT_NE(message.find("entity \"b\""), std::string::npos) << message;
}

}  // namespace
