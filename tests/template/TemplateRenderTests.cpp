// The render of a template file as every front end runs it: the page and
// the file it stands for in one call, the report instead of an exception,
// and what becomes of a tree that a failed render left open.
#include <gtest/gtest.h>

#include "rtl/Variants.h"
#include "template/TemplateRender.h"
#include "tests/support/ScopedLocale.h"
#include "tests/template/TemplateFixture.h"
#include "xmldemo/XmlDemo.h"

namespace {

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

struct Shown {
    AnsiString markup;
    std::string file;
};

class TemplateRender : public ::testing::Test {
protected:
    TemplateRender() : file("<!--c-->\n<html><body><div id=\"TSPLAYAREAA\">a</div></body></html>\n", "t.htm") {
        xml.SetFileName(file.WidePath());
    }

    std::optional<TRenderErrorReport> Render(TStaleTree staleTree, std::string_view shownAs = {}) {
        return RenderTemplateFile(
            xml, log, [this](const AnsiString& markup, const std::string& path) { pages.push_back({markup, path}); },
            staleTree, shownAs);
    }

    ScopedLocale utf8{"C.UTF-8"};
    TempFile file;
    TXMLDocument xml;
    TStringList log;
    std::vector<Shown> pages;
};

TEST_F(TemplateRender, ThePageGoesWithTheFileItStandsForAndTheDocumentCloses) {
    EXPECT_FALSE(Render(TStaleTree::Keep).has_value());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].file, file.Path());
    EXPECT_EQ(Count(pages[0].markup, "<table"), 1u) << pages[0].markup;
    EXPECT_EQ(log.Lines(), std::vector<AnsiString>{"c"});
    EXPECT_FALSE(xml.Active());

    // The XML demo's tree names no file: its page stands for none.
    RunXmlDemo(xml, log);
    EXPECT_FALSE(Render(TStaleTree::Drop).has_value());
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].file, "");
    EXPECT_NE(pages[1].markup.find("<root>"), std::string::npos) << pages[1].markup;
}

TEST_F(TemplateRender, AnErrorIsReportedNotThrownWithThePlaceAndTheDiagnostic) {
    file.Write("<html>\n<p>x</b>\n</html>\n");
    const auto report = Render(TStaleTree::Keep);
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(pages.empty());
    EXPECT_EQ(report->place.line, 2);
    EXPECT_EQ(report->place.column, 9);  // where the parser stopped: behind the end tag
    EXPECT_EQ(report->file, "t.htm");
    EXPECT_EQ(report->diagnostic, "t.htm:2:9: error: Opening and ending tag mismatch: p line 2 and b");
    EXPECT_EQ(WideToUtf8(report->line.text), "<p>x</b>");
    // The error itself goes on as it was raised, for the error box.
    EXPECT_THROW(std::rethrow_exception(report->error), EDOMParseError);

    // Named as a script gave it.
    EXPECT_EQ(Render(TStaleTree::Keep, "dir/t.htm")->diagnostic.rfind("dir/t.htm:2:9: error: ", 0), 0u);

    // An error of the page's writer is reported the same way.
    file.Write("<html><body/></html>");
    const auto writeFailed = RenderTemplateFile(
        xml, log, [](const AnsiString&, const std::string&) { throw Exception("The view is gone"); });
    ASSERT_TRUE(writeFailed.has_value());
    EXPECT_EQ(writeFailed->diagnostic, "t.htm: error: The view is gone");
    EXPECT_EQ(writeFailed->line.markIndex, -1);
}

TEST_F(TemplateRender, ATreeAFailedRenderLeftOpenIsWalkedAgainOrDroppedAsAsked) {
    // The play area is framed, then the div without an id fails: the tree
    // with its frame stays open.
    file.Write("<html><body><div id=\"TSPLAYAREAA\">a</div><div>no id</div></body></html>");
    const auto failed = Render(TStaleTree::Keep);
    ASSERT_TRUE(failed.has_value());
    EXPECT_THROW(std::rethrow_exception(failed->error), EVariantTypeCastError);
    ASSERT_TRUE(xml.Active());

    file.Write("<html><body><div id=\"TSPLAYAREAA\">a</div></body></html>");
    struct Case {
        const char* name;
        TStaleTree staleTree;
        bool fails;
        std::size_t frames;
    };
    // Kept, the tree is walked again: one frame more, the same error.
    // Dropped, the file as it is now renders with one frame.
    const Case cases[] = {{"kept", TStaleTree::Keep, true, 0}, {"dropped", TStaleTree::Drop, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pages.clear();
        EXPECT_EQ(Render(c.staleTree).has_value(), c.fails);
        ASSERT_EQ(pages.size(), c.fails ? 0u : 1u);
        if (!c.fails) {
            EXPECT_EQ(Count(pages[0].markup, "<table"), c.frames) << pages[0].markup;
        }
    }
    EXPECT_FALSE(xml.Active());
}

TEST(TemplateFile, TheNameIsMappedOnceAndNamedWithoutItsFolder) {
    const struct {
        const char* name;
        const char16_t* fileName;
        const char* path;
        const char16_t* shown;
    } cases[] = {
        {"a drive path", u"D:\\Works\\\u663E\u793A\\\u6A21\u677F3.htm", "/mnt/d/Works/\xE6\x98\xBE\xE7\xA4\xBA/\xE6\xA8\xA1\xE6\x9D\xBF" "3.htm",
         u"\u6A21\u677F3.htm"},
        {"a path of the system", u"/tmp/a/t.htm", "/tmp/a/t.htm", u"t.htm"},
        {"a bare name", u"t.htm", "t.htm", u"t.htm"},
        {"a byte that is not UTF-8", u"/tmp/\xDCE4.htm", "/tmp/\xE4.htm", u"\uFFFD.htm"},
        {"none", u"", "", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TTemplateFile file{WideString(c.fileName)};
        EXPECT_EQ(file.FileName(), c.fileName);
        EXPECT_EQ(file.Path(), c.path);
        EXPECT_EQ(WideToUtf8(file.Name()), WideToUtf8(c.shown));
    }
}

}  // namespace
