// The commands run without a window (--run): what each prints, in the code
// page of the locale, the render's page in UTF-8 on its own, the output file
// written whole or not at all, the template from a file descriptor, and how an
// error ends it. That this is what the window shows is tested against the
// window itself in tests/window.
#include "app/RunCommand.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "app/StoredDescription.h"
#include "hex/HexTiming.h"
#include "rtl/CodePage.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/ScratchFolder.h"
#include "xmldom/XMLDoc.h"

namespace {

// What one run leaves behind: the value RunCommand returned and the bytes of its two streams, kept
// apart so that a test can tell the page from the log lines and errors.
struct Printed {
    int status;
    std::string out;
    std::string err;
};

// Runs the command in this process on string streams, so no stdout or stderr has to be redirected.
// The streams are read after RunCommand has returned.
Printed RunIt(const RunRequest& request) {
    std::ostringstream out, err;
    const int status = RunCommand(request, out, err);
    return {status, out.str(), err.str()};
}

// Shorthand for requests that need no more than a command and perhaps a template; the other fields
// keep their defaults. Without a file name the request names no template, which the last test
// relies on.
Printed RunIt(TRunCommand command, const std::optional<WideString>& templateFileName = std::nullopt) {
    RunRequest request;
    request.command = command;
    request.templateFileName = templateFileName;
    return RunIt(request);
}

class RunCommandTest : public testing::Test {
protected:
    // Writes the bytes exactly as given and returns the path. The stream is a temporary, closed at
    // the end of its statement, so the file is complete before a command reads it. A second call
    // with the same name replaces the first template.
    WideString Template(const std::string& text, const char* name = "t.htm") const {
        const std::filesystem::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return Utf8ToWide(path.string());
    }
    ScratchFolder scratch_;
    // Bound to a part of scratch_, so it stands after it: members are initialised in the order of
    // their declaration.
    const std::filesystem::path& dir_ = scratch_.path;
};

TEST_F(RunCommandTest, RenderPrintsTheMarkupWithItsFramesAndTheCommentLineApart) {
    USE_LOCALE("C.UTF-8");
    const Printed p = RunIt(TRunCommand::Render, Template("<!--  Board  -->\n<html><body>"
                                                        "<div id=\"TSPLAYAREAMain\">x</div></body></html>\n"));
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.err, "  Board  \n");
    const std::string& markup = p.out;
    // Searching backwards from position 0 can match only there, so this asks whether the markup
    // starts with the comment. The tests below use the same form.
    EXPECT_EQ(markup.rfind("<!--  Board  -->\r\n", 0), 0u) << markup;
    EXPECT_NE(markup.find(" border=\"1\""), std::string::npos) << markup;
    // The caption expected in the div is its id without the leading TSPLAYAREA: TSPLAYAREAMain
    // gives Main.
    EXPECT_NE(markup.find(">Main</div>"), std::string::npos) << markup;
    EXPECT_EQ(markup.substr(markup.size() - 2), "\r\n") << "every line of the markup ends in CR LF";
}

TEST_F(RunCommandTest, ALoggedTextWithLineBreaksPrintsAsTheLinesTheLogShows) {
    USE_LOCALE("C.UTF-8");
    const Printed p = RunIt(TRunCommand::Render, Template("<!--one\r\ntwo\rthree\n-->\n<html/>"));
    EXPECT_EQ(p.status, 0) << p.err;
    // CR LF, a lone CR and a lone LF each count as one break. The break before the comment's end
    // leaves an empty fourth line, hence the two line ends at the close.
    EXPECT_EQ(p.err, "one\ntwo\nthree\n\n");
}

TEST_F(RunCommandTest, TheOtherCommandsPrintTheCaptionOrTheLogLines) {
    USE_LOCALE("C.UTF-8");
    EXPECT_EQ(RunIt(TRunCommand::FileName).out, "abc\n");
    // This is 0.01 held in single precision and printed with 15 significant digits.
    EXPECT_EQ(RunIt(TRunCommand::Float).out, "0.00999999977648258\n");
    EXPECT_EQ(RunIt(TRunCommand::Xml).out, "<root><test><![CDATA[<><><><><><><>]]></test></root>\nroot\nkick\n");
    // The repeat count is a global that other tests in this process share, so it is put back
    // straight after the run.
    const int32_t saved = HexRepeatCount;
    HexRepeatCount = 1000;
    const Printed timings = RunIt(TRunCommand::Timings);
    HexRepeatCount = saved;
    // The times vary and are matched as digits only; the whole output must match, so an extra line
    // fails too. 2882343476 is 0xABCD1234 and 873647531 is 0x3412CDAB, the same four bytes in
    // reverse order, so the last result differs from the other three.
    EXPECT_TRUE(std::regex_match(timings.out, std::regex("HexToInt0 \\(\\d+ms\\): 2882343476\\.\n"
                                                         "HexToInt_plimo2 \\(\\d+ms\\): 2882343476\\.\n"
                                                         "HexToInt2 \\(\\d+ms\\): 2882343476\\.\n"
                                                         "HexToInt3 \\(\\d+ms\\): 873647531\\.\n")))
        << timings.out;
    // A template given to these commands adds no log line and no error.
    for (const TRunCommand command : {TRunCommand::FileName, TRunCommand::Float, TRunCommand::Xml}) {
        const Printed p = RunIt(command, Template("<html/>"));
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.err, "");
    }
}

TEST_F(RunCommandTest, TextIsPrintedInTheLocalesCodePageAndThePageInUtf8) {
    {
        USE_LOCALE("de_DE.UTF-8");
        // The decimal comma comes from the German locale; the same number has a point in the test
        // above.
        EXPECT_EQ(RunIt(TRunCommand::Float).out, "0,00999999977648258\n");
    }
    // The characters outside ASCII take two, three and four bytes in UTF-8, and ISO-8859-1 has
    // only the first two of them. The literal is split before the "e" because a hex escape would
    // take it as another digit.
    const std::string comment = " Gr\xC3\xB6\xC3\x9F" "e \xE6\x98\xBE \xF0\x9D\x84\x9E ";
    for (const char* locale : {"C.UTF-8", "de_DE.ISO-8859-1", "C"}) {
        SCOPED_TRACE(locale);
        ScopedLocale scoped(locale);
        ASSERT_TRUE(scoped.ok()) << "locale " << locale << " is not installed; scripts/setup makes it";
        // The comment goes to the log in the code page, '?' for what it
        // lacks; the page keeps every character, in any locale (without a
        // declaration that names an encoding, text outside ASCII is written
        // as character references).
        const Printed p = RunIt(TRunCommand::Render, Template("<!--" + comment + "-->\n<p>\xC3\xB6</p>"));
        EXPECT_EQ(p.status, 0) << p.err;
        EXPECT_EQ(p.out, "<!--" + comment + "-->\r\n<p>&#xF6;</p>\r\n");
        // The expected text is converted under the locale of this round, so it changes with the
        // loop. The last check of this test expects a literal byte instead and does not depend on
        // WideToAnsi.
        EXPECT_EQ(p.err, WideToAnsi(Utf8ToWide(comment)) + "\n");
        // The locale is the caller's again.
        EXPECT_EQ(CodeSetIsUtf8(), std::string(locale) == "C.UTF-8");
    }
    USE_LOCALE("de_DE.ISO-8859-1");
    EXPECT_EQ(RunIt(TRunCommand::Render, Template("<!--\xC3\xB6-->\n<p/>")).err, "\xF6\n");
}

TEST_F(RunCommandTest, ThePageNamesUtf8WhereItHasADeclaration) {
    // A locale other than UTF-8, so that a page written in the locale's code page would show the
    // single byte E9 and fail.
    USE_LOCALE("de_DE.ISO-8859-1");
    struct Case {
        const char* name;
        std::string bytes;
        std::string page;
    };
    const Case cases[] = {
        {"declared ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<p>caf\xE9</p>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<p>caf\xC3\xA9</p>\r\n"},
        {"declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<p>caf\xC3\xA9</p>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<p>caf\xC3\xA9</p>\r\n"},
        {"no declaration", "<p>caf\xC3\xA9</p>", "<p>caf&#xE9;</p>\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Printed p = RunIt(TRunCommand::Render, Template(c.bytes));
        EXPECT_EQ(p.status, 0) << p.err;
        EXPECT_EQ(p.out, c.page);
    }
}

// Covers a file that is missing, one that is not well-formed, and ones that parse but hold a div
// without an id. In the last case the div nested inside the play area has no id either, yet no
// diagnostic is expected for it.
TEST_F(RunCommandTest, ARenderErrorPrintsADiagnosticThenTheErrorBoxText) {
    USE_LOCALE("C.UTF-8");
    const std::string missing = (dir_ / "none.htm").string();
    const std::string unclosed = "<html>\n<body>\n  <p>unclosed</body>\n</html>\n";
    struct Case {
        const char* name;
        const char* text;  // null: no file
        // The name the diagnostic starts with; when empty, the path of the file stands there, as
        // the first case shows.
        std::string shownAs;
        std::string err;
    };
    // A tag mismatch is placed just after the end tag: "  <p>unclosed</body>" is 20 characters
    // long, so the column is 21. A div is placed at its opening bracket: after "<html><body>", 12
    // characters, it stands at column 13. A missing file has no position at all.
    const Case cases[] = {
        {"missing file", nullptr, "",
         missing + ": error: The system cannot find the file \"" + missing + "\"\n"
             "The system cannot find the file \"" + missing + "\"\r\nLine: 0\r\n\n"},
        {"not well-formed, named as given", unclosed.c_str(), "site/t.htm",
         "site/t.htm:3:21: error: Opening and ending tag mismatch: p line 3 and body\n"
         "Opening and ending tag mismatch: p line 3 and body\r\nLine: 3\r\n  <p>unclosed</body>.\n"},
        // The log line stays before the error, as the log keeps it; the
        // diagnostic names the div where it stands, the box's text is the
        // conversion error's.
        {"div without id after the comment", "<!--c-->\n<html><body><div/></body></html>", "t.htm",
         "c\nt.htm:2:13: error: a div without an id attribute; play areas are found by their id\n"
         "Could not convert variant of type (Null) into type (String)\n"},
        // Each div without an id, the first twenty.
        {"several divs without ids", "<html><body>\n  <div/><div id=\"TSPLAYAREAa\"><div/></div>\n  <p><div>x</div></p>\n"
                                     "</body></html>", "t.htm",
         "t.htm:2:3: error: a div without an id attribute; play areas are found by their id\n"
         "t.htm:3:6: error: a div without an id attribute; play areas are found by their id\n"
         "Could not convert variant of type (Null) into type (String)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The command is left at its default, which has to be the rendering one for these results.
        RunRequest request;
        request.templateFileName = c.text ? Template(c.text) : Utf8ToWide(missing);
        request.templateShownAs = c.shownAs;
        const Printed p = RunIt(request);
        EXPECT_EQ(p.status, 1);
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(p.err, c.err);
    }
}

TEST_F(RunCommandTest, TheDiagnosticIsInUtf8WhateverTheLocale) {
    USE_LOCALE("C");
    RunRequest request;
    request.templateFileName = Template("<a>\n<b>\xE4\xB8\xAD</c>\n</a>", "\xE6\xA8\xA1.htm");
    request.templateShownAs = "\xE6\xA8\xA1.htm";
    const Printed p = RunIt(request);
    EXPECT_EQ(p.status, 1);
    // The column counts characters, not bytes: "<b>", one Chinese character and "</c>" make 8, so
    // the position is 9, where bytes would give 11. The box's text follows the locale and shows
    // that character as a question mark, while the file name above it stays in UTF-8.
    EXPECT_EQ(p.err, "\xE6\xA8\xA1.htm:2:9: error: Opening and ending tag mismatch: b line 2 and c\n"
                     "Opening and ending tag mismatch: b line 2 and c\r\nLine: 2\r\n<b>?</c>.\n");
}

// A pipe whose other end holds text and is closed; fits a pipe's buffer.
int PipeHolding(const std::string& text) {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    // Nothing reads yet, so text larger than the pipe's buffer would block here for good.
    EXPECT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // Closing the writing end is what lets the reader see the end of the text; with it open, a
    // read of the emptied pipe would wait.
    close(ends[1]);
    // The caller owns this end and closes it.
    return ends[0];
}

TEST_F(RunCommandTest, TheTemplateIsReadFromAFileDescriptorWhole) {
    USE_LOCALE("C.UTF-8");
    RunRequest request;
    request.templateShownAs = "-";
    request.templateFd = PipeHolding("<!--piped-->\n<html><body><div id=\"TSPLAYAREAx\"/></body></html>\n");
    const Printed p = RunIt(request);
    close(request.templateFd);
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.err, "piped\n");
    EXPECT_NE(p.out.find(">x</div>"), std::string::npos) << p.out;

    // The rest of the request is used again, but a pipe can be read only once, so each run gets a
    // new one.
    request.templateFd = PipeHolding("<a>\n<b></c>\n</a>\n");
    const Printed bad = RunIt(request);
    close(request.templateFd);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err.rfind("-:2:8: error: Opening and ending tag mismatch: b line 2 and c\n", 0), 0u) << bad.err;

    // What cannot be read is the template's error.
    request.templateFd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    // Opening a directory for reading succeeds and the read is what fails, so this reaches the
    // error of reading, not of opening.
    const Printed unreadable = RunIt(request);
    close(request.templateFd);
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.out, "");
    EXPECT_EQ(unreadable.err, "-: error: The template cannot be read from stdin: Is a directory\n"
                              "The template cannot be read from stdin: Is a directory.\n");
}

class OutputFileTest : public RunCommandTest {
protected:
    // Writes the template without running anything. The file size limit test needs the two steps
    // apart, as the template must be on disk before the limit holds.
    RunRequest Request(const std::string& output, const std::string& text = "<!--c-->\n<p>\xC3\xA9</p>") {
        RunRequest request;
        request.templateFileName = Template(text);
        request.templateShownAs = "t.htm";
        request.outputFile = output;
        return request;
    }
    Printed Render(const std::string& output, const std::string& text = "<!--c-->\n<p>\xC3\xA9</p>") {
        return RunIt(Request(output, text));
    }
    // A file that cannot be opened reads as empty text.
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The folder's entries: no temporary file may stay behind.
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.insert(entry.path().filename());
        return names;
    }
    // The page for the default text above: line ends become CR LF, and without a declaration the
    // letter is written as a character reference.
    const std::string page = "<!--c-->\r\n<p>&#xE9;</p>\r\n";
};

TEST_F(OutputFileTest, ThePageGoesToTheFileWhole) {
    USE_LOCALE("C.UTF-8");
    const std::filesystem::path output = dir_ / "page.html";
    // With this mask a new file of mode 0666 gets 0640, the permissions checked below. The mask
    // belongs to the whole process and is put back right after the run.
    const mode_t mask = umask(027);
    const Printed p = Render(output.string());
    umask(mask);
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "c\n");
    EXPECT_EQ(Read(output), page);
    EXPECT_EQ(std::filesystem::status(output).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(Entries(), (std::set<std::string>{"page.html", "t.htm"}));

    // Over an existing file, which keeps its permissions.
    std::ofstream(output) << "old";
    // 0604 is neither the 0640 from above nor the 0644 a new file gets under the usual mask, so it
    // can only come from the file that was there.
    std::filesystem::permissions(output, std::filesystem::perms(0604));
    EXPECT_EQ(Render(output.string()).status, 0);
    EXPECT_EQ(Read(output), page);
    EXPECT_EQ(std::filesystem::status(output).permissions(), std::filesystem::perms(0604));

    // Through a symbolic link, which stays one.
    const std::filesystem::path link = dir_ / "link.html";
    // The target is relative and is resolved from the link's own folder, not from the current one.
    std::filesystem::create_symlink("page.html", link);
    // Put back to old text, so that the page found afterwards must come from the run through the
    // link.
    std::ofstream(output) << "old";
    EXPECT_EQ(Render(link.string()).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(Read(output), page);
}

TEST_F(OutputFileTest, AfterAnErrorTheFileIsAsItWas) {
    USE_LOCALE("C.UTF-8");
    const std::filesystem::path output = dir_ / "page.html";
    std::ofstream(output) << "old";
    // The first text fails in the parser; the second parses, logs its comment and fails at the
    // div, so both an early and a later failure are covered.
    for (const char* text : {"<a>\n<b></c>", "<!--c-->\n<html><body><div/></body></html>"}) {
        SCOPED_TRACE(text);
        const Printed p = Render(output.string(), text);
        EXPECT_EQ(p.status, 1);
        EXPECT_EQ(Read(output), "old");
        EXPECT_EQ(Entries(), (std::set<std::string>{"page.html", "t.htm"}));
    }
    // With no file there before, a failed run must not create one.
    const Printed none = Render((dir_ / "none.html").string(), "<a>\n<b></c>");
    EXPECT_EQ(none.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "none.html"));
}

TEST_F(OutputFileTest, WhatCannotBeWrittenIsAnErrorAndAPipeIsWrittenToNotReplaced) {
    USE_LOCALE("C.UTF-8");
    struct Case {
        std::string path;
        std::string reason;
    };
    std::filesystem::create_directories(dir_ / "folder");
    const Case cases[] = {
        {(dir_ / "folder").string(), "Is a directory"},
        {(dir_ / "missing" / "page.html").string(), "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Printed p = Render(c.path);
        EXPECT_EQ(p.status, 1);
        // The log line comes first because the render itself succeeded; only the writing failed.
        // The message carries the program's name instead of a place in the template.
        EXPECT_EQ(p.err, "c\nworkbench: The page cannot be written to \"" + c.path + "\": " + c.reason + ".\n");
    }
    // A write that fails half way (here at a file size limit, as at a full
    // disk) leaves the file as it was, and no temporary file behind.
    const std::filesystem::path output = dir_ / "page.html";
    std::ofstream(output) << "old";
    {
        struct rlimit saved {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with "File too large" instead.
        const auto previous = signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // The page is 25 bytes long and its first line exactly 10, so the limit is reached part of
        // the way through. Only the soft limit is lowered, which a process may raise again without
        // privileges.
        small.rlim_cur = 10;
        // Made before the limit is set, as the template's 18 bytes would not fit under it either.
        const RunRequest request = Request(output.string());
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const Printed p = RunIt(request);
        // Put back before the checks, because the limit holds for every file this process writes.
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previous);
        EXPECT_EQ(p.status, 1);
        EXPECT_EQ(p.err, "c\nworkbench: The page cannot be written to \"" + output.string() + "\": File too large.\n");
    }
    EXPECT_EQ(Read(output), "old");
    EXPECT_EQ(Entries(), (std::set<std::string>{"folder", "page.html", "t.htm"}));

    // A pipe (as a device would) gets the page and stays what it is. Its
    // reader is open before, and the page fits its buffer.
    const std::filesystem::path fifo = dir_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Without O_NONBLOCK this open would wait for a writer, and without a reader the command's
    // open for writing would wait in turn, both in the same thread.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const Printed p = Render(fifo.string());
    std::string piped(4096, '\0');
    const ssize_t got = read(reader, piped.data(), piped.size());
    close(reader);
    // A failed read gives -1 and is treated as no text, so the comparison below fails plainly.
    piped.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(piped, page);
    EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo) << "the pipe was replaced";

    const std::filesystem::path self = dir_ / "t.htm";
    // Render first writes the default template to t.htm and then names that same file as the
    // output. The text must still be the template's, not the page's.
    const Printed same = Render(self.string());
    EXPECT_EQ(same.status, 1);
    EXPECT_NE(same.err.find("is the template itself"), std::string::npos) << same.err;
    EXPECT_EQ(Read(self), "<!--c-->\n<p>\xC3\xA9</p>");
}

// Without a template the stored path is read, where its drive maps to: when
// the sample was put there as the README says, the page is that file's, as
// a copy of it elsewhere gives it; when not, the missing-file error names
// the stored path and where it was looked for.
TEST_F(RunCommandTest, WithoutATemplateTheStoredFileIsRenderedOrReportedMissing) {
    USE_LOCALE("C.UTF-8");
    // The literal is split before the 3, which would otherwise be read as part of the hex escape.
    const std::string stored = "/mnt/d/Works/Project/Tamsoly/\xE6\x98\xBE\xE7\xA4\xBA\xE6\xA8\xA1\xE7\x89\x88/"
                               "\xE6\xA8\xA1\xE6\x9D\xBF" "3.htm";
    const Printed p = RunIt(TRunCommand::Render);
    // Which branch runs depends on the machine, so the test holds with or without the sample in
    // place.
    if (std::filesystem::exists(stored)) {
        std::ifstream in(stored, std::ios::binary);
        const Printed copy = RunIt(TRunCommand::Render, Template(std::string(std::istreambuf_iterator<char>(in), {})));
        // Checked first, so that two equal failures cannot pass for agreement.
        EXPECT_EQ(copy.status, 0) << copy.err;
        EXPECT_EQ(p.status, copy.status);
        EXPECT_EQ(p.out, copy.out);
        EXPECT_EQ(p.err, copy.err);
    } else {
        EXPECT_EQ(p.status, 1);
        EXPECT_NE(p.err.find(stored), std::string::npos) << p.err;
        // The error shows the path in both forms: as stored, with its drive letter, and as looked
        // for, where D: has become /mnt/d and the backslashes are slashes.
        EXPECT_NE(p.err.find("D:\\Works\\Project\\Tamsoly\\"), std::string::npos) << p.err;
    }
}

}  // namespace
