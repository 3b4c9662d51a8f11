// The render and demo commands on one shared document object, driven the way
// the window drives them, with a list for the log and a recorder for the view.
#include <gtest/gtest.h>

#include "template/RenderTemplate.h"
#include "tests/support/ScopedLocale.h"
#include "tests/template/TemplateFixture.h"
#include "xmldemo/XmlDemo.h"

namespace {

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

const std::string kListing = "<root><test><![CDATA[<><><><><><><>]]></test></root>";

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

class Commands : public ::testing::Test {
protected:
    Commands() : file(kTemplate) {
        xml.SetDOMVendorDesc(u"MSXML");
        xml.SetFileName(file.WidePath());
        log.Add("Memo1");
    }

    void Render() {
        RenderTemplate(xml, log, [this](const AnsiString& markup) {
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
        const std::vector<AnsiString> all = log.Lines();
        ASSERT_GE(all.size(), static_cast<std::size_t>(logLinesBefore));
        EXPECT_EQ(std::vector<AnsiString>(all.begin() + logLinesBefore, all.end()),
                  (std::vector<AnsiString>{kListing, "root", "kick"}));
        EXPECT_TRUE(xml.Active());
        EXPECT_EQ(xml.FileName(), u"");
        EXPECT_EQ(Lines(), std::vector<AnsiString>{kListing});
    }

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
    EXPECT_EQ(Count(page, "<table width=\"100%\" height=\"100%\" border=\"1\" cellpadding=\"0\" cellspacing=\"0\">"), 2u);
    EXPECT_NE(page.find(">Main</div>"), std::string::npos);
    EXPECT_NE(page.find(">Side</div>"), std::string::npos);
    EXPECT_TRUE(page.ends_with("\r\n"));
    EXPECT_EQ(Count(page, "\n"), Count(page, "\r\n"));
    EXPECT_FALSE(xml.Active());
    EXPECT_EQ(xml.FileName(), file.WidePath());
    EXPECT_EQ(xml.XML().Count(), 0);

    Render();  // from the file again: no doubled frames
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1], pages[0]);
    EXPECT_EQ(log.Count(), 3);
}

TEST_F(Commands, OnlyALeadingCommentIsLogged) {
    struct Case { const char* text; bool logged; };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><!--c--><a/>", false},
        {"<!DOCTYPE a><!--c--><a/>", false},
        {"<a><!--c--></a>", false},
        {"<!--c--><a/>", true},
        {"<a/><!--c-->", false},
    };
    for (const Case& c : cases) {
        file.Write(c.text);
        const int before = log.Count();
        Render();
        EXPECT_EQ(log.Count() - before, c.logged ? 1 : 0) << c.text;
        if (c.logged) {
            EXPECT_EQ(log[log.Count() - 1], "c");
        }
    }
}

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
        const std::string tail = "\r\nLine: 3\r\n  <p>an unclosed paragraph that runs on ";
        ASSERT_GT(m.size(), tail.size()) << m;
        EXPECT_TRUE(m.ends_with(tail)) << m;
        EXPECT_GT(m.find("\r\n"), 0u) << "the message starts with the parser's reason";
    }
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
        EXPECT_NE(e.Message().find(file.Path()), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(xml.Active());
    EXPECT_EQ(log.Count(), 1);
}

TEST_F(Commands, DivWithoutIdFailsEveryPressWithOneFrameMore) {
    file.Write("<!--t--><body><div id=\"TSPLAYAREAa\"/><div/><div id=\"TSPLAYAREAb\"/></body>");
    for (int press = 1; press <= 3; ++press) {
        EXPECT_THROW(Render(), EVariantTypeCastError);
        EXPECT_TRUE(xml.Active());
        const std::string text = xml.XML().Text();
        EXPECT_EQ(Count(text, "<table"), static_cast<std::size_t>(press)) << text;
        EXPECT_EQ(Count(text, ">b</div>"), 0u);
    }
    EXPECT_EQ(log.Count(), 4) << "the comment is logged at every press";
    EXPECT_TRUE(pages.empty());
}

TEST_F(Commands, AfterAFailedWriteTheNextPressShowsTwoFrames) {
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
    ExpectFirstDemo(2);
}

TEST_F(Commands, DemoWhileAFailedRenderLeftTheTemplateOpen) {
    file.Write("<body><div id=\"TSPLAYAREAx\"/><div/></body>");
    EXPECT_THROW(Render(), EVariantTypeCastError);
    ASSERT_TRUE(xml.Active());
    Demo();
    ExpectFirstDemo(1);
}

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
    EXPECT_EQ(pages[0], kListing + "\r\n");
    EXPECT_EQ(pages[1], pages[0]);
    EXPECT_FALSE(xml.Active());
    EXPECT_EQ(Lines(), std::vector<AnsiString>{kListing});

    // The demo now reopens from the listing and stops at its first step.
    EXPECT_THROW(Demo(), Exception);
    EXPECT_EQ(log.Count(), before);
    EXPECT_TRUE(xml.Active());
}

}  // namespace
