// The commands run without a window (--run): what each prints, in the code
// page of the locale, and how an error ends it. That this is what the window
// shows is tested against the window itself in tests/window.
#include "app/RunCommand.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/StoredDescription.h"
#include "hex/HexTiming.h"
#include "rtl/CodePage.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/ScratchFolder.h"
#include "xmldom/XMLDoc.h"

namespace {

struct Printed {
    int status;
    std::string out;
    std::string err;
};

Printed RunIt(TRunCommand command, const std::optional<WideString>& templateFileName = std::nullopt) {
    std::ostringstream out, err;
    const int status = RunCommand(command, templateFileName, out, err);
    return {status, out.str(), err.str()};
}

class RunCommandTest : public testing::Test {
protected:
    WideString Template(const std::string& text, const char* name = "t.htm") const {
        const std::filesystem::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return Utf8ToWide(path.string());
    }
    ScratchFolder scratch_;
    const std::filesystem::path& dir_ = scratch_.path;
};

TEST_F(RunCommandTest, RenderPrintsTheCommentLineThenTheMarkupWithItsFrames) {
    USE_LOCALE("C.UTF-8");
    const Printed p = RunIt(TRunCommand::Render, Template("<!--  Board  -->\n<html><body>"
                                                        "<div id=\"TSPLAYAREAMain\">x</div></body></html>\n"));
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.err, "");
    const std::string line = "  Board  \n";
    ASSERT_EQ(p.out.substr(0, line.size()), line) << p.out;
    const std::string markup = p.out.substr(line.size());
    EXPECT_EQ(markup.rfind("<!--  Board  -->\r\n", 0), 0u) << markup;
    EXPECT_NE(markup.find(" border=\"1\""), std::string::npos) << markup;
    EXPECT_NE(markup.find(">Main</div>"), std::string::npos) << markup;
    EXPECT_EQ(markup.substr(markup.size() - 2), "\r\n") << "every line of the markup ends in CR LF";
}

TEST_F(RunCommandTest, ALoggedTextWithLineBreaksPrintsAsTheLinesTheLogShows) {
    USE_LOCALE("C.UTF-8");
    const Printed p = RunIt(TRunCommand::Render, Template("<!--one\r\ntwo\rthree\n-->\n<html/>"));
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.out.substr(0, p.out.find('<')), "one\ntwo\nthree\n\n");
}

TEST_F(RunCommandTest, TheOtherCommandsPrintTheCaptionOrTheLogLines) {
    USE_LOCALE("C.UTF-8");
    EXPECT_EQ(RunIt(TRunCommand::FileName).out, "abc\n");
    EXPECT_EQ(RunIt(TRunCommand::Float).out, "0.00999999977648258\n");
    EXPECT_EQ(RunIt(TRunCommand::Xml).out, "<root><test><![CDATA[<><><><><><><>]]></test></root>\nroot\nkick\n");
    const int32_t saved = HexRepeatCount;
    HexRepeatCount = 1000;
    const Printed timings = RunIt(TRunCommand::Timings);
    HexRepeatCount = saved;
    EXPECT_TRUE(std::regex_match(timings.out, std::regex("HexToInt0 \\(\\d+ms\\): 2882343476\\.\n"
                                                         "HexToInt_plimo2 \\(\\d+ms\\): 2882343476\\.\n"
                                                         "HexToInt2 \\(\\d+ms\\): 2882343476\\.\n"
                                                         "HexToInt3 \\(\\d+ms\\): 873647531\\.\n")))
        << timings.out;
    for (const TRunCommand command : {TRunCommand::FileName, TRunCommand::Float, TRunCommand::Xml}) {
        const Printed p = RunIt(command, Template("<html/>"));
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.err, "");
    }
}

TEST_F(RunCommandTest, TextIsPrintedInTheLocalesCodePage) {
    {
        USE_LOCALE("de_DE.UTF-8");
        EXPECT_EQ(RunIt(TRunCommand::Float).out, "0,00999999977648258\n");
    }
    USE_LOCALE("de_DE.ISO-8859-1");
    // The comment goes to the log in the code page, '?' for what it lacks;
    // the markup, as the view gets it, is in the code page too.
    const Printed p = RunIt(TRunCommand::Render,
                          Template("<!-- Gr\xC3\xB6\xC3\x9F" "e \xE6\x98\xBE -->\n<p>\xC3\xB6</p>"));
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.out, " Gr\xF6\xDF" "e ? \n<!-- Gr\xF6\xDF" "e ? -->\r\n<p>\xF6</p>\r\n");
}

TEST_F(RunCommandTest, AnErrorPrintsTheErrorBoxTextAndKeepsWhatWasShownBefore) {
    USE_LOCALE("C.UTF-8");
    struct Case {
        const char* name;
        const char* text;  // null: no file
        const char* out;
        const char* errBegins;
    };
    const Case cases[] = {
        {"missing file", nullptr, "", "The system cannot find the file \""},
        {"not well-formed", "<html>\n<body>\n  <p>unclosed</body>\n</html>\n", "", ""},
        {"div without id after the comment", "<!--c-->\n<html><body><div/></body></html>", "c\n",
         "Could not convert variant of type (Null) into type (String)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WideString path = c.text ? Template(c.text) : Utf8ToWide((dir_ / "none.htm").string());
        const Printed p = RunIt(TRunCommand::Render, path);
        EXPECT_EQ(p.status, 1);
        EXPECT_EQ(p.out, c.out);
        EXPECT_EQ(p.err.rfind(c.errBegins, 0), 0u) << p.err;
        EXPECT_EQ(p.err.back(), '\n');
        if (!c.text) {
            EXPECT_NE(p.err.find(WideToUtf8(path)), std::string::npos) << p.err;
        } else if (!*c.errBegins) {
            EXPECT_NE(p.err.find("\r\nLine: 3\r\n  <p>unclosed</body>"), std::string::npos) << p.err;
        }
    }
}

// Without a template the stored path is read, where its drive maps to: when
// the sample was put there as the README says, the page is that file's, as
// a copy of it elsewhere gives it; when not, the missing-file error names
// the stored path and where it was looked for.
TEST_F(RunCommandTest, WithoutATemplateTheStoredFileIsRenderedOrReportedMissing) {
    USE_LOCALE("C.UTF-8");
    const std::string stored = "/mnt/d/Works/Project/Tamsoly/\xE6\x98\xBE\xE7\xA4\xBA\xE6\xA8\xA1\xE7\x89\x88/"
                               "\xE6\xA8\xA1\xE6\x9D\xBF" "3.htm";
    const Printed p = RunIt(TRunCommand::Render);
    if (std::filesystem::exists(stored)) {
        std::ifstream in(stored, std::ios::binary);
        const Printed copy = RunIt(TRunCommand::Render, Template(std::string(std::istreambuf_iterator<char>(in), {})));
        EXPECT_EQ(copy.status, 0) << copy.err;
        EXPECT_EQ(p.status, copy.status);
        EXPECT_EQ(p.out, copy.out);
        EXPECT_EQ(p.err, copy.err);
    } else {
        EXPECT_EQ(p.status, 1);
        EXPECT_NE(p.err.find(stored), std::string::npos) << p.err;
        EXPECT_NE(p.err.find("D:\\Works\\Project\\Tamsoly\\"), std::string::npos) << p.err;
    }
}

}  // namespace
