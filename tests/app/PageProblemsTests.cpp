// The problems of a preview's page as diagnostic lines: each named where the
// template names it (a missing file, an address not loaded), a script's at
// its own file and line or, for a script of the page's own, at the
// template's line; each told once.
#include "app/PageProblems.h"

#include <gtest/gtest.h>

#include <fstream>

#include "rtl/CodePage.h"
#include "tests/support/ScratchFolder.h"

namespace {

class PageProblems : public testing::Test {
protected:
    void SetUp() override {
        std::ofstream(scratch.path / "t.htm", std::ios::binary)
            << "<html>\n"
               "<head><link rel=\"stylesheet\" href=\"/css/site.css\"/></head>\n"
               "<body>\xE6\xA8\xA1 <img src=\"img/lgoo.png\"/>\n"
               "  <script>\n"
               "    var a = 1;\n"
               "    console.warn('first');\n"
               "  </script><script>console.error('second trouble');</script>\n"
               "  <img src=\"http://cdn.example/x.png\"/>\n"
               "</body></html>\n";
        // The page as the view was given it: the same scripts, on other lines.
        problems.NewPage(TTemplateFile(Utf8ToWide((scratch.path / "t.htm").string())),
                         "<html><head><link rel=\"stylesheet\" href=\"/css/site.css\"></head><body>\xE6\xA8\xA1 "
                         "<img src=\"img/lgoo.png\"><script>\n    var a = 1;\n    console.warn('first');\n  "
                         "</script><script>console.error('second trouble');</script></body></html>\r\n");
    }
    ScratchFolder scratch;
    TPageProblems problems;
};

TEST_F(PageProblems, EachIsNamedWhereTheTemplateNamesIt) {
    const struct {
        const char* name;
        std::optional<std::string> told;
        std::optional<std::string> line;
    } cases[] = {
        {"a missing file, where its path stands (columns in characters)",
         problems.FileUsed({"img/lgoo.png", TPageFileUse::Missing}),
         "t.htm:3:19: warning: img/lgoo.png: no such file in the template's folder"},
        {"a refused file, by the root-relative address that names it",
         problems.FileUsed({"css/site.css", TPageFileUse::Refused}),
         "t.htm:2:37: warning: css/site.css: not served: the template's folder never serves it"},
        {"a file served is no problem", problems.FileUsed({"img/a.png", TPageFileUse::Served}), std::nullopt},
        {"an address not loaded", problems.NetworkRefused("http://cdn.example/x.png"),
         "t.htm:8:13: warning: http://cdn.example/x.png: not loaded; start with --network to allow the network"},
        {"a script's error at its own file and line",
         problems.ScriptMessage({true, "Uncaught ReferenceError: x is not defined", "js/app.js", false, 3}),
         "js/app.js:3: error: Uncaught ReferenceError: x is not defined"},
        {"a script of the page's own, at the template's line",
         problems.ScriptMessage({false, "first", "", true, 3}), "t.htm:6: warning: first"},
        {"of two scripts on the page's line, the one naming the message",
         problems.ScriptMessage({true, "second trouble", "", true, 4}), "t.htm:7: error: second trouble"},
        {"told once", problems.FileUsed({"img/lgoo.png", TPageFileUse::Missing}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.told, c.line);
    }
    EXPECT_EQ(problems.Lines().size(), 6u);
    // A new page forgets them.
    problems.NewPage(TTemplateFile(Utf8ToWide((scratch.path / "t.htm").string())), "<html></html>");
    EXPECT_TRUE(problems.Lines().empty());
    EXPECT_TRUE(problems.FileUsed({"img/lgoo.png", TPageFileUse::Missing}).has_value());
}

}  // namespace
