// workbench --run against the window itself: each command's button pressed
// in the real window, the same command run by the program without one, and
// what the window shows (the log lines the press added, the caption, the
// document that the HTML view was given) compared with what the program
// printed, byte for byte, in locales of different code pages. The render's
// page goes to stdout, the same in every locale: the page the view gets
// under a UTF-8 locale; its log lines go to stderr.
#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/support/RunProgram.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/ScratchFolder.h"
#include "tests/window/WindowTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Non-ASCII in the comment that the log shows and in the page.
const char* const Template =
    "<!-- Gr\xC3\xB6\xC3\x9F" "e \xE6\x98\xBE\xE7\xA4\xBA\xE6\xA8\xA1\xE7\x89\x88 -->\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body>\n"
    "  <div id=\"TSPLAYAREAMain\">\xC3\xA9</div>\n"
    "  <p>\xE6\xA8\xA1\xE6\x9D\xBF</p><div id=\"TSPLAYAREA\"/>\n"
    "</body></html>\n";

class RunMatchesWindow : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        templatePath = (dir / "t.htm").string();
        std::ofstream(templatePath, std::ios::binary) << Template;
    }

    // A new window, as the program opens one, on the test's template.
    void Reopen() {
        delete Form2;
        Application->CreateForm(Form2);
        Form2->Show();
        ASSERT_TRUE(WaitIdle(*Form2->WebBrowser1));
        Form2->XML->SetFileName(Utf8ToWide(templatePath));
    }

    struct Shown {
        std::string text;  // the caption, or the log lines the press added
        std::string page;  // the document the view was given
    };

    // Presses button and gives what the window shows afterwards that it did
    // not before, as --run prints it.
    Shown Press(TButton& button, bool caption, bool page) {
        const std::size_t before = LinesOf(*Form2->Memo1->Lines()).size();
        Click(button);
        EXPECT_TRUE(errors.calls.empty()) << errors.calls.front().text;
        if (caption) return {Form2->Caption() + "\n", ""};
        Shown shown;
        const std::vector<std::string> lines = LinesOf(*Form2->Memo1->Lines());
        for (std::size_t i = before; i < lines.size(); ++i) shown.text += lines[i] + "\n";
        if (page) shown.page = WideToAnsi(Utf8ToWide(WrittenDocumentOf(*Form2->WebBrowser1).toStdString()));
        return shown;
    }

    // Only render reads a template: the others are given none.
    ProgramRun Run(const char* command, const char* locale) const {
        std::vector<std::string> arguments{WORKBENCH_PROGRAM, "--run", command};
        if (std::string_view(command) == "render") arguments.push_back(templatePath);
        return RunProgram(arguments,
                          {.env = {"PATH=/usr/bin:/bin", std::string("LANG=") + locale, std::string("LC_ALL=") + locale,
                                   "HOME=" + dir.string()}});
    }

    ScratchFolder scratch;
    const fs::path& dir = scratch.path;
    std::string templatePath;
};

TEST_F(RunMatchesWindow, EachCommandPrintsWhatTheWindowShows) {
    std::string utf8Page;  // the view's under the first locale
    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8", "de_DE.ISO-8859-1"}) {
        SCOPED_TRACE(locale);
        ScopedLocale scoped(locale);
        ASSERT_TRUE(scoped.ok()) << "locale " << locale << " is not installed; scripts/setup makes it";
        struct Case {
            const char* command;
            TButton* TForm2::*button;
            bool caption;
            bool page;
        };
        const Case cases[] = {
            {"render", &TForm2::Button1, false, true},
            {"filename", &TForm2::Button2, true, false},
            {"xml", &TForm2::Button3, false, false},
            {"float", &TForm2::Button4, true, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.command);
            Reopen();
            const Shown shown = Press(*(Form2->*c.button), c.caption, c.page);
            const ProgramRun run = Run(c.command, locale);
            EXPECT_EQ(run.status, "exit status 0") << run.err;
            if (!c.page) {
                EXPECT_EQ(run.err, "");
                EXPECT_EQ(run.out, shown.text);
                continue;
            }
            EXPECT_EQ(run.err, shown.text);
            if (utf8Page.empty()) utf8Page = shown.page;
            EXPECT_EQ(run.out, utf8Page);
            if (CodeSetIsUtf8()) {
                EXPECT_EQ(run.out, shown.page);
            }
            EXPECT_NE(shown.page.find(">Main</div>"), std::string::npos) << "the page was given no frames";
        }
    }
}

TEST_F(RunMatchesWindow, TimingsPrintTheSameFourLinesWithTheSameResults) {
    ScopedLocale utf8("C.UTF-8");
    Reopen();
    const std::regex ms("\\(\\d+ms\\)");
    const std::string shown = std::regex_replace(Press(*Form2->Button5, false, false).text, ms, "(ms)");
    const ProgramRun run = Run("timings", "C.UTF-8");
    EXPECT_EQ(run.status, "exit status 0") << run.err;
    EXPECT_EQ(std::regex_replace(run.out, ms, "(ms)"), shown);
    EXPECT_EQ(shown,
              "HexToInt0 (ms): 2882343476.\nHexToInt_plimo2 (ms): 2882343476.\n"
              "HexToInt2 (ms): 2882343476.\nHexToInt3 (ms): 873647531.\n");
}

TEST_F(RunMatchesWindow, AnErrorPrintsTheErrorBoxText) {
    ScopedLocale utf8("C.UTF-8");
    const char* const broken[] = {"<html>\n<body>\n  <p>unclosed</body>\n</html>\n",
                                  "<!--c-->\n<html><body><div/></body></html>"};
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        std::ofstream(templatePath, std::ios::binary | std::ios::trunc) << text;
        Reopen();
        errors.calls.clear();
        const std::size_t before = LinesOf(*Form2->Memo1->Lines()).size();
        Click(*Form2->Button1);
        ASSERT_EQ(errors.calls.size(), 1u);
        std::string logged;
        const std::vector<std::string> lines = LinesOf(*Form2->Memo1->Lines());
        for (std::size_t i = before; i < lines.size(); ++i) logged += lines[i] + "\n";
        const ProgramRun run = Run("render", "C.UTF-8");
        EXPECT_EQ(run.status, "exit status 1");
        EXPECT_EQ(run.out, "");
        // The log lines, a diagnostic naming the template, the box's text.
        const std::string box = errors.calls[0].text + "\n";
        ASSERT_GT(run.err.size(), logged.size() + box.size());
        EXPECT_EQ(run.err.substr(0, logged.size()), logged);
        EXPECT_EQ(run.err.substr(run.err.size() - box.size()), box);
        const std::string diagnostic = run.err.substr(logged.size(), run.err.size() - logged.size() - box.size());
        EXPECT_TRUE(std::regex_match(diagnostic, std::regex(templatePath + "(:\\d+:\\d+)?: error: [^\n]+\n")))
            << diagnostic;
    }
}

}  // namespace
