// The render and demo commands on one shared document object, driven the way
// the window drives them, with a list for the log and a recorder for the view.
#include <gtest/gtest.h>

#include <iconv.h>

#include <functional>

#include "template/PlayAreas.h"
#include "template/RenderTemplate.h"
#include "tests/support/ScopedLocale.h"
#include "tests/template/TemplateFixture.h"
#include "xmldemo/XmlDemo.h"

namespace {

// The comment stands in front of the document type, with no XML declaration before it, so it is
// the document's first node and is logged. There are two play areas: one that already holds text
// and an empty one nested in a paragraph.
const std::string kTemplate =
    "<!--  Board template  -->\n"
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
    "  <head><title>t</title></head>\n"
    "  <body>\n"
    "    <div id=\"TSPLAYAREAMain\">Board</div>\n"
    "    <p><div id=\"TSPLAYAREASide\"/></p>\n"
    "  </body>\n"
    "</html>\n";

// The demo's whole result on a single line. Tests compare it with the first line the demo logs and
// with XML(), so the angle brackets must stay raw inside their CDATA section.
const std::string kListing = "<root><test><![CDATA[<><><><><><><>]]></test></root>";

// Resumes one character behind each match, so overlapping matches count too: "aa" occurs twice in
// "aaa". An empty what would give the text's length plus one.
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

// Each test gets a fresh fixture, but within a test xml and log carry over from one press to the
// next and nothing resets them. Most tests here rest on that: whether the document was left open,
// and under which file name, decides what the next Render or Demo works on.
class Commands : public ::testing::Test {
protected:
    // Sets the file name without opening the file, so a bad or missing file shows up in Render and
    // not here. The one line put in the log stands for text already there, so expected log counts
    // start at 1.
    Commands() : file(kTemplate) {
        xml.SetDOMVendorDesc(u"MSXML");
        xml.SetFileName(file.WidePath());
        log.Add("Memo1");
    }

    void Render() {
        RenderTemplate(xml, log, [this](const AnsiString& markup) {
            // Counts down before throwing, so exactly failWrites writes fail and later ones
            // succeed. A failed write records no page, and the exception leaves through
            // RenderTemplate as an error of the real view would.
            if (failWrites > 0) {
                --failWrites;
                throw Exception("write failed");
            }
            pages.push_back(markup);
        });
    }
    void Demo() { RunXmlDemo(xml, log); }
    std::vector<AnsiString> Lines() { return xml.XML().ToVector(); }

    // The state and log lines that a first, successful demo leaves, its
    // lines appended behind the first logLinesBefore lines.
    void ExpectFirstDemo(int logLinesBefore) {
        // The size check must come before the iterator arithmetic below, which would otherwise run
        // past the end of a short log. A failed ASSERT leaves this helper but not the test that
        // called it.
        const std::vector<AnsiString> all = log.Lines();
        ASSERT_GE(all.size(), static_cast<std::size_t>(logLinesBefore));
        EXPECT_EQ(std::vector<AnsiString>(all.begin() + logLinesBefore, all.end()),
                  (std::vector<AnsiString>{kListing, "root", "kick"}));
        EXPECT_TRUE(xml.Active());
        // The demo drops the template's file name. That is why a later render shows the demo's
        // document and no longer reads the template.
        EXPECT_EQ(xml.FileName(), u"");
        EXPECT_EQ(Lines(), std::vector<AnsiString>{kListing});
    }

    // Declared first, so the locale is in force before the file and the document object are built
    // and is restored after they are gone.
    ScopedLocale utf8{"C.UTF-8"};
    TempFile file;
    TXMLDocument xml;
    TStringList log;
    std::vector<AnsiString> pages;
    int failWrites = 0;
};

TEST_F(Commands, RenderLogsTheCommentFramesEveryAreaAndCloses) {
    Render();
    EXPECT_EQ(log.Lines(), (std::vector<AnsiString>{"Memo1", "  Board template  "}));
    ASSERT_EQ(pages.size(), 1u);
    const std::string& page = pages[0];
    // One frame for each of the two play areas. The areas' names appear as captions, checked by
    // the next two lines.
    EXPECT_EQ(Count(page, "<table width=\"100%\" height=\"100%\" border=\"1\" cellpadding=\"0\" cellspacing=\"0\">"), 2u);
    EXPECT_NE(page.find(">Main</div>"), std::string::npos);
    EXPECT_NE(page.find(">Side</div>"), std::string::npos);
    EXPECT_TRUE(page.ends_with("\r\n"));
    // Every CR LF contains one LF, so equal counts mean that no bare LF is left, although the
    // template itself is written with bare ones.
    EXPECT_EQ(Count(page, "\n"), Count(page, "\r\n"));
    // A successful render closes the document and keeps its file name. Together these make the
    // next press read the file again.
    EXPECT_FALSE(xml.Active());
    EXPECT_EQ(xml.FileName(), file.WidePath());
    EXPECT_EQ(xml.XML().Count(), 0);

    Render();  // from the file again: no doubled frames
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1], pages[0]);
    // The first line plus the template's comment once for each of the two renders.
    EXPECT_EQ(log.Count(), 3);
}

TEST_F(Commands, OnlyALeadingCommentIsLogged) {
    struct Case { const char* text; bool logged; };
    // The comment has to be the very first node. An XML declaration or a document type in front of
    // it is enough to keep it out of the log, as is a place inside or behind the root element.
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><!--c--><a/>", false},
        {"<!DOCTYPE a><!--c--><a/>", false},
        {"<a><!--c--></a>", false},
        {"<!--c--><a/>", true},
        {"<a/><!--c-->", false},
    };
    for (const Case& c : cases) {
        file.Write(c.text);
        // The log grows over the cases, so each one is measured against the count just before its
        // own render. The same document object serves them all, since each successful render
        // closes it.
        const int before = log.Count();
        Render();
        EXPECT_EQ(log.Count() - before, c.logged ? 1 : 0) << c.text;
        if (c.logged) {
            EXPECT_EQ(log[log.Count() - 1], "c");
        }
    }
}

// Works because the first render closed the document. Had it stayed open, the second press would
// have worked on the old tree.
TEST_F(Commands, AChangedFileShowsAtTheNextPress) {
    Render();
    file.Write("<html><body><div id=\"TSPLAYAREANew\"/></body></html>");
    Render();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[1].find(">New</div>"), std::string::npos);
    EXPECT_EQ(pages[1].find("Main"), std::string::npos);
}

TEST_F(Commands, MalformedFileFailsWhileOpeningAndTheNextPressTriesAgain) {
    file.Write("<html>\n<body>\n  <p>an unclosed paragraph that runs on for a while</body>\n</html>\n");
    try {
        Render();
        FAIL() << "rendered a malformed file";
    } catch (const EDOMParseError& e) {
        const std::string& m = e.Message();
        // The message ends with the line number and the start of the offending line. Of that line
        // the first 40 characters are quoted: two spaces, the three of the tag and 35 of text, the
        // last being the space after "on".
        const std::string tail = "\r\nLine: 3\r\n  <p>an unclosed paragraph that runs on ";
        // Strictly longer than the tail, so that something, the parser's reason, stands in front
        // of it.
        ASSERT_GT(m.size(), tail.size()) << m;
        EXPECT_TRUE(m.ends_with(tail)) << m;
        EXPECT_GT(m.find("\r\n"), 0u) << "the message starts with the parser's reason";
    }
    // Opening fails before anything is logged or written, and leaves the document closed, so the
    // corrected file is read at the next press.
    EXPECT_EQ(log.Count(), 1);
    EXPECT_TRUE(pages.empty());
    EXPECT_FALSE(xml.Active());

    file.Write(kTemplate);
    Render();
    EXPECT_EQ(pages.size(), 1u);
}

TEST_F(Commands, MissingFileFailsWhileOpening) {
    file.Remove();
    try {
        Render();
        FAIL() << "rendered a missing file";
    } catch (const EDOMParseError& e) {
        // A missing file raises the same exception type as a malformed one, and its message names
        // the path.
        EXPECT_NE(e.Message().find(file.Path()), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(xml.Active());
    EXPECT_EQ(log.Count(), 1);
}

TEST_F(Commands, DivWithoutIdFailsEveryPressWithOneFrameMore) {
    // The areas are handled in document order: the first gets its frame, the div without an id
    // then raises the conversion error, and the last is never reached.
    file.Write("<!--t--><body><div id=\"TSPLAYAREAa\"/><div/><div id=\"TSPLAYAREAb\"/></body>");
    for (int press = 1; press <= 3; ++press) {
        EXPECT_THROW(Render(), EVariantTypeCastError);
        // The failed render leaves the document open with the frame already in its tree. The next
        // press goes on with that tree instead of the file and frames the first area again, so
        // press 3 finds three tables.
        EXPECT_TRUE(xml.Active());
        const std::string text = xml.XML().Text();
        EXPECT_EQ(Count(text, "<table"), static_cast<std::size_t>(press)) << text;
        EXPECT_EQ(Count(text, ">b</div>"), 0u);
    }
    // One line from the start plus one for each of the three presses: the comment is logged before
    // the areas are expanded, so the later failure does not take it back.
    EXPECT_EQ(log.Count(), 4) << "the comment is logged at every press";
    EXPECT_TRUE(pages.empty());
}

TEST_F(Commands, AfterAFailedWriteTheNextPressShowsTwoFrames) {
    // The write comes after the areas are framed and before the document is closed. Its failure
    // therefore keeps the framed tree open: the second render adds another frame to each area,
    // then writes and closes, and the third reads the file afresh and shows one.
    failWrites = 1;
    EXPECT_THROW(Render(), Exception);
    EXPECT_TRUE(xml.Active());
    Render();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(Count(pages[0], ">Main</div>"), 2u);
    EXPECT_FALSE(xml.Active());
    Render();
    EXPECT_EQ(Count(pages[1], ">Main</div>"), 1u);
}

TEST_F(Commands, DemoFromStart) {
    Demo();
    ExpectFirstDemo(1);
}

TEST_F(Commands, DemoAfterARender) {
    Render();
    Demo();
    // Two lines come before the demo's own: the starting line and the comment logged by the
    // render.
    ExpectFirstDemo(2);
}

TEST_F(Commands, DemoWhileAFailedRenderLeftTheTemplateOpen) {
    file.Write("<body><div id=\"TSPLAYAREAx\"/><div/></body>");
    EXPECT_THROW(Render(), EVariantTypeCastError);
    ASSERT_TRUE(xml.Active());
    Demo();
    // This template has no leading comment, so the failed render logged nothing. The demo must
    // replace the template still open in the document object, not add to it.
    ExpectFirstDemo(1);
}

// The first demo leaves its document open, and the second must fail before it logs a line or
// changes the tree.
TEST_F(Commands, SecondDemoIsRefusedAndAppendsNothing) {
    Demo();
    const int before = log.Count();
    EXPECT_THROW(Demo(), Exception);
    EXPECT_EQ(log.Count(), before);
    EXPECT_TRUE(xml.Active());
    EXPECT_EQ(Lines(), std::vector<AnsiString>{kListing});
}

TEST_F(Commands, RenderAfterTheDemoShowsTheDemoFromThenOn) {
    Demo();
    file.Remove();  // the template is never read again
    const int before = log.Count();
    Render();
    Render();
    EXPECT_EQ(log.Count(), before) << "no leading comment";
    ASSERT_EQ(pages.size(), 2u);
    // The root is not html, so neither a document type nor end tags are added: the page is the
    // listing plus its closing line end.
    EXPECT_EQ(pages[0], kListing + "\r\n");
    EXPECT_EQ(pages[1], pages[0]);
    EXPECT_FALSE(xml.Active());
    // Closing empties the lines of a document read from a file, but one without a file name keeps
    // them. They are what the second render above was opened from.
    EXPECT_EQ(Lines(), std::vector<AnsiString>{kListing});

    // The demo now reopens from the listing and stops at its first step.
    EXPECT_THROW(Demo(), Exception);
    EXPECT_EQ(log.Count(), before);
    EXPECT_TRUE(xml.Active());
}

// Bytes of utf8 in the named encoding, by iconv; empty when it cannot.
std::string Encoded(const std::string& utf8, const char* encoding) {
    // iconv_open takes the target encoding first and the source second. An encoding it does not
    // know gives -1 cast to the handle type, not null.
    iconv_t cd = iconv_open(encoding, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
    // Room for four output bytes per input byte and some to spare, so the conversion runs in one
    // call. For a two-byte character the buffer has 24 bytes; if it becomes a single byte, 23 are
    // left and the string is cut to 1.
    std::string out(utf8.size() * 4 + 16, '\0');
    // The cast is needed for iconv's non-const parameter; iconv moves the pointer along but does
    // not write to the input.
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    // Fails as a whole if a character has no counterpart in the target encoding or the input is
    // cut short. The handle is closed before the result is looked at, so both outcomes release it.
    const std::size_t rc = iconv(cd, &in, &inLeft, &to, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) return std::string();
    out.resize(out.size() - outLeft);
    return out;
}

// A template declared in encoding, its text and play-area name given in
// UTF-8 and written in that encoding.
std::string DeclaredTemplate(const char* encoding, const std::string& text, const std::string& name) {
    // The text is placed five times: in the title, a comment, an attribute, the paragraph and the
    // play area. The tests count on that number. The encoding is only declared here; the caller
    // has to convert the bytes to match, usually with Encoded.
    return std::string("<?xml version=\"1.0\" encoding=\"") + encoding +
           "\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>" + text +
           "</title></head>\n<body><!--" + text + "--><p title=\"" + text + "\">" + text + "</p><div id=\"TSPLAYAREA" +
           name + "\">" + text + "</div></body></html>\n";
}

// What the render writes into the view for a file holding bytes.
AnsiString RenderedPage(const std::string& bytes) {
    // Uses a new document and log for each call, so no state passes from one page to the next. An
    // error while rendering goes through to the caller.
    TempFile file(bytes);
    TXMLDocument xml;
    xml.SetFileName(file.WidePath());
    TStringList log;
    AnsiString page;
    RenderTemplate(xml, log, [&](const AnsiString& markup) { page = markup; });
    return page;
}

// The HTML view's parser reads <div/> as a start tag only, so the render asks
// for end tags on the empty elements of an XHTML page, except where the
// parser honours the short form: HTML's void elements, in any case, and
// SVG and MathML outside their HTML integration points. A prefixed name is
// an ordinary element to the parser. The document object's own listing
// keeps the short form.
TEST(RenderPage, EmptyElementsGetTheEndTagsAnHtmlParserNeeds) {
    USE_LOCALE("C.UTF-8");
    struct Case {
        const char* what;
        std::string text;
        std::string page;     // without its closing CR LF
        std::string listing;  // XML(), and the page made without the option
    };
    // None of the cases has a play area, so the render frames nothing and its page can be compared
    // directly with AnsiXML(soHtmlPage) on an untouched tree. The document type appears just where
    // the root is html in the XHTML namespace or in none.
    const Case cases[] = {
        {"XHTML page",
         "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title/><script src=\"a.js\"></script></head>"
         "<body><div id=\"x\"/><br/><img src=\"i.png\"/><p></p><svg xmlns=\"http://www.w3.org/2000/svg\"><circle/></svg>"
         "<h:b xmlns:h=\"http://www.w3.org/1999/xhtml\"/></body></html>",
         "<!DOCTYPE html>\r\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title></title><script src=\"a.js\"></script></head>"
         "<body><div id=\"x\"></div><br/><img src=\"i.png\"/><p></p><svg xmlns=\"http://www.w3.org/2000/svg\"><circle/></svg>"
         "<h:b xmlns:h=\"http://www.w3.org/1999/xhtml\"></h:b></body></html>",
         "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title/><script src=\"a.js\"/></head>"
         "<body><div id=\"x\"/><br/><img src=\"i.png\"/><p/><svg xmlns=\"http://www.w3.org/2000/svg\"><circle/></svg>"
         "<h:b xmlns:h=\"http://www.w3.org/1999/xhtml\"/></body></html>"},
        {"foreign content and what an HTML parser reads in any case",
         "<html><body><svg><g/><foreignObject><div id=\"f\"/></foreignObject><desc><i/></desc></svg><svg/>"
         "<math><mi/><mtext><p/></mtext><annotation-xml encoding=\"text/html\"><b/></annotation-xml></math>"
         "<BR/><Textarea/><script/><x:div xmlns:x=\"urn:x\"/><div xmlns=\"urn:y\" id=\"y\"/><br><i/></br></body></html>",
         "<!DOCTYPE html>\r\n<html><body><svg><g/><foreignObject><div id=\"f\"></div></foreignObject><desc><i></i></desc></svg><svg/>"
         "<math><mi/><mtext><p></p></mtext><annotation-xml encoding=\"text/html\"><b></b></annotation-xml></math>"
         "<BR/><Textarea></Textarea><script></script><x:div xmlns:x=\"urn:x\"></x:div><div xmlns=\"urn:y\" id=\"y\"></div>"
         "<br><i></i></br></body></html>",
         "<html><body><svg><g/><foreignObject><div id=\"f\"/></foreignObject><desc><i/></desc></svg><svg/>"
         "<math><mi/><mtext><p/></mtext><annotation-xml encoding=\"text/html\"><b/></annotation-xml></math>"
         "<BR/><Textarea/><script/><x:div xmlns:x=\"urn:x\"/><div xmlns=\"urn:y\" id=\"y\"/><br><i/></br></body></html>"},
        {"html without a namespace", "<html><body><div id=\"d\"/><hr/></body></html>",
         "<!DOCTYPE html>\r\n<html><body><div id=\"d\"></div><hr/></body></html>", "<html><body><div id=\"d\"/><hr/></body></html>"},
        {"an empty html root", "<html/>", "<!DOCTYPE html>\r\n<html></html>", "<html/>"},
        {"other XML keeps the short form", "<root><a/><div id=\"d\"/></root>", "<root><a/><div id=\"d\"/></root>",
         "<root><a/><div id=\"d\"/></root>"},
        {"html in another namespace", "<html xmlns=\"urn:x\"><div id=\"d\"/></html>",
         "<html xmlns=\"urn:x\"><div id=\"d\"/></html>", "<html xmlns=\"urn:x\"><div id=\"d\"/></html>"},
    };
    // Counts the node itself and everything below it. It is a std::function so that the lambda can
    // call itself through the captured reference.
    std::function<int(const IXMLNodePtr&)> countNodes = [&](const IXMLNodePtr& node) {
        int n = 1;
        const IXMLNodeListPtr children = node->ChildNodes();
        for (int i = 0; i < children->Count(); ++i) n += countNodes(children->Nodes(i));
        return n;
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RenderedPage(c.text), c.page + "\r\n") << c.what;
        TempFile file(c.text);
        TXMLDocument xml;
        xml.SetFileName(file.WidePath());
        xml.SetActive(true);
        // Taken before the page is made, so that any node put into the tree for the save and left
        // there would show as a different count.
        const int before = countNodes(xml.DocumentNode());
        const AnsiString page = xml.AnsiXML(soHtmlPage);
        EXPECT_EQ(page, c.page + "\r\n") << c.what;
        // The tree is as it was, and the option is the caller's alone.
        EXPECT_EQ(countNodes(xml.DocumentNode()), before) << c.what;
        // The listing is taken after the HTML page on purpose: the option must not stick to the
        // document object and alter later saves without it.
        EXPECT_EQ(xml.AnsiXML(), c.listing + "\r\n") << c.what;
        EXPECT_EQ(xml.XML().ToVector(), std::vector<AnsiString>{c.listing}) << c.what;
        // Changed, it saves the same way again.
        xml.DocumentElement()->SetAttributes(u"k", u"v");
        // Sets an attribute on the root, saves again and cuts the attribute's six characters, with
        // its leading space, out of the result. What is left must equal the first page.
        std::string again = xml.AnsiXML(soHtmlPage);
        const std::size_t k = again.find(" k=\"v\"");
        // Stops the test if the attribute is missing, since erase throws when given npos as its
        // position.
        ASSERT_NE(k, std::string::npos) << c.what;
        EXPECT_EQ(again.erase(k, 6), page) << c.what;
    }
}

// libxml2 reports each of these while it reads a template, and reads on: a
// warning never refuses a template, whatever level libxml2 gives it, and
// neither does a fault that only validation, which nothing asks for, would
// count. The render shows the page.
TEST(RenderWarnings, AWarningNeverRefusesATemplate) {
    USE_LOCALE("C.UTF-8");
    // Left without the closing bracket so that a case can add attributes to the root. The bracket
    // comes with body, or with the case's own markup where it replaces body.
    const std::string html = "<html xmlns=\"http://www.w3.org/1999/xhtml\"";
    const std::string body = "><body><p>read</p></body></html>";
    const std::string strict = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                               "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">";
    struct Case {
        const char* warning;  // as libxml2 words it
        std::string text;
    };
    // The warning texts only label failures; nothing compares them with what libxml2 reports.
    // Every case has "read" in its content, which is how the loop recognises a page that was
    // really shown.
    const Case cases[] = {
        {"xmlns:my: 'my space' is not a valid URI", html + " xmlns:my=\"my space\"" + body},
        {"xmlns: 'my space' is not a valid URI", html + "><body><p xmlns=\"my space\">read</p></body></html>"},
        {"xmlns: URI relative/uri is not absolute", html + "><body><p xmlns=\"relative/uri\">read</p></body></html>"},
        {"Unsupported version '1.1'", "<?xml version=\"1.1\"?>" + html + body},
        {"Invalid value \"keep\" for xml:space", html + "><body xml:space=\"keep\"><p>read</p></body></html>"},
        {"Entity 'nbsp' not defined, where an external DTD that is not read may declare it",
         strict + html + "><body><p>read&nbsp;</p></body></html>"},
        {"PEReference: %pe; not found", "<!DOCTYPE html SYSTEM \"x.dtd\" [ %pe; ]>" + html + body},
        {"Catalog PI syntax error: nonsense", "<?oasis-xml-catalog nonsense?>" + html + body},
        {"Attribute a of element p: already defined",
         "<!DOCTYPE html [<!ATTLIST p a CDATA #IMPLIED><!ATTLIST p a CDATA #IMPLIED>]>" + html + body},
        {"Namespace default prefix was not found, for the markup of an entity",
         "<!DOCTYPE html [<!ENTITY b \"<b>read</b>\">]>" + html + "><body><p>&b;</p></body></html>"},
        {"xmlAddEntity: invalid redeclaration of predefined entity",
         "<!DOCTYPE html [<!ENTITY amp \"x\">]>" + html + "><body><p>read&amp;</p></body></html>"},
        {"Redefinition of element p", "<!DOCTYPE html [<!ELEMENT p ANY><!ELEMENT p ANY>]>" + html + body},
        {"Invalid URI: a b%", "<!DOCTYPE html [<!ENTITY e SYSTEM \"a b%\">]>" + html + body},
        {"Element p has too may ID attributes defined : b",
         "<!DOCTYPE html [<!ATTLIST p id ID #IMPLIED b ID #IMPLIED>]>" + html + body},
        {"standalone: attribute enumeration value token x duplicated",
         "<!DOCTYPE html [<!ATTLIST p a (x|x) #IMPLIED>]>" + html + body},
    };
    for (const Case& c : cases) {
        // Declared outside the EXPECT_NO_THROW. If the render throws, the page stays empty and the
        // next check fails as well, with the same label.
        AnsiString page;
        EXPECT_NO_THROW(page = RenderedPage(c.text)) << c.warning;
        EXPECT_NE(page.find("read"), std::string::npos) << c.warning << ": " << page;
        // Opens the same text from memory too, since a document can come from stored lines as well
        // as from a file and both ways must tolerate the warning.
        EXPECT_NO_THROW(OpenText(c.text)) << c.warning << " (from the stored text)";
    }
}

// A template in another encoding shows in the view as its UTF-8 copy does:
// the view reads the markup in the locale's code page.
TEST(RenderEncodings, EachTemplateWritesThePageOfItsUtf8Copy) {
    USE_LOCALE("C.UTF-8");
    struct Case {
        const char* encoding;
        std::string text;  // UTF-8
        std::string name;
    };
    // Some literals are split because a hex escape takes in every hex digit that follows: without
    // the break, the "e" after \x9F would become part of the escape.
    const Case cases[] = {
        {"ISO-8859-1", "Gr\xC3\xBC\xC3\x9F" "e, caf\xC3\xA9 \xC2\xA9", "S\xC3\xBC" "d"},
        {"windows-1252", "\xE2\x80\x9C" "quoted\xE2\x80\x9D \xE2\x82\xAC" "5 \xE2\x80\x93 \xC5\x93uvre", "\xE2\x82\xAC"},
        {"GB2312", "\xE6\x98\xBE\xE7\xA4\xBA\xE6\xA8\xA1\xE7\x89\x88", "\xE4\xB8\xBB\xE5\x8C\xBA"},
        {"Shift_JIS", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x83\xB3\xE3\x83\x97\xE3\x83\xAC",
         "\xE3\x83\xA1\xE3\x82\xA4\xE3\x83\xB3"},
    };
    for (const Case& c : cases) {
        const std::string bytes = Encoded(DeclaredTemplate(c.encoding, c.text, c.name), c.encoding);
        // Empty bytes mean that iconv lacks the encoding or a character in it, which would make
        // the comparisons below meaningless.
        ASSERT_FALSE(bytes.empty()) << c.encoding;
        // Guards against a conversion that changed nothing, in which case the test would compare a
        // UTF-8 template with itself.
        ASSERT_EQ(bytes.find(c.text), std::string::npos) << c.encoding << ": the bytes differ from UTF-8";
        const AnsiString page = RenderedPage(bytes);
        // The whole pages must match, declaration included, so the page cannot keep the name of
        // the encoding the template was written in.
        EXPECT_EQ(page, RenderedPage(DeclaredTemplate("UTF-8", c.text, c.name))) << c.encoding;
        // The area's name comes back as the caption of its frame, so it must survive the decoding
        // as well as the text does. The text is then expected in all five places where
        // DeclaredTemplate puts it.
        EXPECT_EQ(Count(page, ">" + c.name + "</div>"), 1u) << c.encoding << ": " << page;
        EXPECT_EQ(Count(page, c.text), 5u) << c.encoding << ": " << page;
    }
    // A name that libxml2 hands to another converter than iconv.
    EXPECT_EQ(RenderedPage(DeclaredTemplate("ISO8-859-1", "caf\xE9", "\xE9")),
              RenderedPage(DeclaredTemplate("UTF-8", "caf\xC3\xA9", "\xC3\xA9")));
    // The same with a character that ISO-8859-1 lacks: nothing is lost and
    // the markup stays well-formed.
    const AnsiString page = RenderedPage(
        "<?xml version=\"1.0\" encoding=\"ISO8-859-1\"?><html><body><p>&#x4E2D;</p><div id=\"TSPLAYAREAx\">y</div></body></html>");
    // The character reference comes out as the character itself, U+4E2D in its three UTF-8 bytes.
    // The frame is added behind the text the area already holds.
    EXPECT_NE(page.find("<p>\xE4\xB8\xAD</p><div id=\"TSPLAYAREAx\">y<div align=\"center\"><table"), std::string::npos) << page;
    EXPECT_EQ(Count(page, "<table"), 1u) << page;
}

TEST(RenderEncodings, CharactersTheLocalesCodePageLacksBecomeQuestionMarks) {
    USE_LOCALE("de_DE.ISO-8859-1");
    // caf\xE9 and two CJK characters, as GB2312 and as UTF-8.
    const std::string text = "caf\xC3\xA9 \xE6\x98\xBE\xE7\xA4\xBA";
    // One question mark stands for each lost character, not for each of its bytes: the two
    // characters take six bytes in UTF-8 and give two marks. The accented letter exists in the
    // code page and stays as the byte E9. The marks are in separate literals because two of them
    // followed by "<" form a trigraph in older C++.
    const std::string expected = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<!DOCTYPE html>\r\n"
                                 "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>caf\xE9 ?" "?</title></head><body>";
    // The result depends on the locale alone, so both source encodings must give the same page,
    // with a declaration that names the locale's encoding.
    for (const char* encoding : {"GB2312", "UTF-8"}) {
        const std::string bytes = Encoded(DeclaredTemplate(encoding, text, "\xC3\xA9"), encoding);
        const AnsiString page = RenderedPage(bytes);
        EXPECT_TRUE(page.starts_with(expected)) << encoding << ": " << page;
        EXPECT_EQ(Count(page, "caf\xE9 ?" "?"), 5u) << encoding << ": " << page;
        EXPECT_EQ(Count(page, ">\xE9</div>"), 1u) << encoding << ": " << page;
    }
}

// Under a UTF-8 locale a UTF-8 template goes to the view as the document
// object lists it, with HTML's document type where it has none, and the
// object's lines stay what they were for others.
TEST(RenderEncodings, AUtf8TemplateUnderAUtf8LocaleIsTheListingAsItIs) {
    USE_LOCALE("C.UTF-8");
    // Three ways for a template to be UTF-8: declared so, with a declaration that names no
    // encoding, and with no declaration at all.
    for (const std::string& text :
         {DeclaredTemplate("utf-8", "caf\xC3\xA9", "\xC3\xA9"),
          std::string("<?xml version=\"1.0\"?>\n<html><body><p>caf\xC3\xA9</p><!--\xC3\xA9--><div id=\"TSPLAYAREAx\"/></body></html>"),
          std::string("<html><body><p>caf\xC3\xA9</p><div id=\"TSPLAYAREA\xC3\xA9\"/></body></html>")}) {
        TempFile file(text);
        TXMLDocument xml;
        xml.SetFileName(file.WidePath());
        xml.SetActive(true);
        // Does by hand what the render does between opening and writing, so that the object's own
        // listing can be set against the page.
        ExpandPlayAreas(xml.DocumentNode());
        std::string listing = xml.XML().Text();
        // The document type belongs between the declaration, if there is one, and the root.
        // Without a declaration the root is found at position 0 and the type opens the page.
        listing.insert(listing.find("<html"), "<!DOCTYPE html>\r\n");
        EXPECT_EQ(RenderedPage(text), listing) << text;
    }
    // A template in another encoding keeps its listing in that encoding,
    // also after its page was made.
    TempFile file(Encoded(DeclaredTemplate("ISO-8859-1", "caf\xC3\xA9", "x"), "ISO-8859-1"));
    TXMLDocument xml;
    xml.SetFileName(file.WidePath());
    xml.SetActive(true);
    // Asked for before the lines are read, so that the checks below also show that making the
    // locale's UTF-8 copy leaves the listing alone: there the same letter is still the single byte
    // E9 under the template's own declaration.
    EXPECT_NE(xml.AnsiXML().find("<title>caf\xC3\xA9</title>"), std::string::npos);
    EXPECT_EQ(xml.XML()[0], "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
    EXPECT_NE(xml.XML().Text().find("<title>caf\xE9</title>"), std::string::npos) << xml.XML().Text();
}

}  // namespace
