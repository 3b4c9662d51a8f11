// The program started as a process without a display: what --help,
// --version and a bad command line print, and that --run renders without the
// toolkit or the HTML engine, with no display, taking a relative template
// from its current folder or from stdin, its page alone on stdout or in -o's
// file, in UTF-8 in any locale, its errors as editors read them, and never
// reports a failed write as a success.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/CommandLine.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

const std::string Program = WORKBENCH_PROGRAM;
// The literal is split before the 3 because a hex escape takes in every hex digit that follows it:
// joined, \xBF and 3 would be read as one escape.
const std::string Sample = std::string(WORKBENCH_SOURCE_DIR) + "/examples/\xE6\xA8\xA1\xE6\x9D\xBF" "3.htm";

// An environment with no display of any kind.
std::vector<std::string> Headless(std::vector<std::string> more = {}) {
    // Neither DISPLAY nor WAYLAND_DISPLAY is set, and the Qt platform is fixed to xcb, which needs
    // an X server. A run that started the toolkit would therefore fail instead of passing
    // unnoticed.
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=/nonexistent", "LANG=C.UTF-8",
                                    "QT_QPA_PLATFORM=xcb"};
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

// GoogleTest makes a new fixture object for each test, so each has its own folder and the tests
// cannot see each other's files.
class Scratch : public testing::Test {
protected:
    ScratchFolder scratch;
    // A short name for the folder's path. It refers into scratch and so has to be declared after
    // it, as members are initialised in the order of their declaration.
    const fs::path& dir = scratch.path;
};

TEST(Program, HelpAndVersionPrintOnStdoutAndEndAtOnce) {
    const ProgramRun help = RunProgram({Program, "--help"}, {.env = Headless()});
    EXPECT_EQ(help.status, "exit status 0");
    // Compared with the text that Usage() gives in this process, so a change to the help needs no
    // change here.
    EXPECT_EQ(help.out, Usage());
    EXPECT_EQ(help.err, "");
    const ProgramRun version = RunProgram({Program, "--version"}, {.env = Headless()});
    EXPECT_EQ(version.status, "exit status 0");
    // The parts are joined as adjacent literals, so WORKBENCH_VERSION has to be a string literal
    // itself.
    EXPECT_EQ(version.out, "workbench " WORKBENCH_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

TEST(Program, ABadCommandLineSaysWhatIsWrongInOneLineAndAHint) {
    struct Case {
        std::vector<std::string> arguments;
        const char* line;
    };
    const Case cases[] = {
        {{"--bogus"}, "workbench: Unknown option --bogus.\n"},
        {{"--run", "paint"},
         "workbench: Unknown command \"paint\" for --run; the commands are: render, filename, xml, float, timings, areas, screenshot.\n"},
        {{"a.htm", "b.htm"}, "workbench: Unexpected argument \"b.htm\"; the program takes one template.\n"},
        {{"--run", "render", "-o"}, "workbench: -o needs a FILE.\n"},
        {{"--preview", "--screen", "0x5", "t.htm"},
         "workbench: \"0x5\" is no screen size: --screen takes WIDTHxHEIGHT, two whole numbers from 1 to 16384, "
         "such as 1920x1080.\n"},
        {{"--run", "screenshot", "--screen", "1920", "t.htm"},
         "workbench: \"1920\" is no screen size: --screen takes WIDTHxHEIGHT, two whole numbers from 1 to "
         "16384, such as 1920x1080.\n"},
        {{"--run", "areas", "--screen", "20000x10", "t.htm"},
         "workbench: \"20000x10\" is no screen size: --screen takes WIDTHxHEIGHT, two whole numbers from 1 to "
         "16384, such as 1920x1080.\n"},
        {{"--run", "screenshot"},
         "workbench: --run screenshot needs a TEMPLATE file: its page uses the files of its folder.\n"},
        {{"--screen", "1920x1080", "t.htm"},
         "workbench: --screen lays out the page of --preview, --run areas or --run screenshot; give it with one of "
         "them.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> argv = {Program};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun run = RunProgram(argv, {.env = Headless()});
        EXPECT_EQ(run.status, "exit status 2");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.line + std::string("Try 'workbench --help'.\n"));
    }
}

// The libraries each process of a run loaded, by process, as the dynamic
// loader reports them (LD_DEBUG=files writes one file per process).
std::vector<std::string> LoaderReports(const fs::path& dir) {
    std::vector<std::string> reports;
    // The loader adds a dot and the process id to the name in LD_DEBUG_OUTPUT, so with "ld" the
    // reports are called ld.<pid>. The rfind from position 0 is a test for that beginning; other
    // entries of the folder are passed over.
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind("ld.", 0) == 0) reports.push_back(ReadWholeFile(entry.path()));
    return reports;
}

// Learns what the run loaded from the dynamic loader's own reports and what it wrote from a set of
// empty user folders, so both are seen from outside without help from the program.
TEST_F(Scratch, RunRendersTheSampleWithoutDisplayToolkitOrHtmlEngine) {
    // A fresh user's folders, to see that nothing is written.
    std::vector<std::string> folders;
    // Six folders, one for each variable; the count at the end of the test relies on this number.
    for (const char* name : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        fs::create_directories(dir / "user" / name);
        folders.push_back(std::string(name) + "=" + (dir / "user" / name).string());
    }
    folders.push_back("LD_DEBUG=files");
    // Placed beside the user folder and not in it, so that the loader's reports are not counted as
    // something the run left behind.
    folders.push_back("LD_DEBUG_OUTPUT=" + (dir / "ld").string());
    const ProgramRun run = RunProgram({Program, "--run", "render", Sample}, {.env = Headless(folders)});
    EXPECT_EQ(run.status, "exit status 0") << run.err;
    // The log line is the text of the comment that opens the template, with the spaces inside it.
    // The same comment also stays at the top of the page on stdout.
    EXPECT_EQ(run.err, " Display template 3: a score board with four play areas \n");
    EXPECT_EQ(run.out.rfind("<!-- Display template 3", 0), 0u) << run.out;
    EXPECT_NE(run.out.find(">ScoreBoard</div>"), std::string::npos);
    const std::vector<std::string> reports = LoaderReports(dir);
    // One report is written per process, so exactly one means that the run started no other. The
    // checks below also index into the list.
    ASSERT_EQ(reports.size(), 1u) << "the run started another process";
    // Shows that the report does list loaded libraries. Without this, the searches below for names
    // that must be absent would pass on an empty report too.
    EXPECT_NE(reports[0].find("libxml2.so"), std::string::npos) << "the loader's report lists what was loaded";
    EXPECT_EQ(reports[0].find("libQt6"), std::string::npos) << "a Qt library was loaded";
    EXPECT_EQ(reports[0].find("WebEngine"), std::string::npos) << "the HTML engine was loaded";
    EXPECT_EQ(reports[0].find("workbench-window"), std::string::npos) << "the window's module was loaded";
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "user"))
        left.push_back(entry.path().lexically_relative(dir / "user").string());
    // The recursive walk counts folders as well, so the six made above are expected and a seventh
    // entry is something the run created.
    EXPECT_EQ(left.size(), 6u) << "the run left something in the user's folders";
}

TEST_F(Scratch, EveryCommandRunsWithoutADisplayAndPrintsNothingOnStderrButRendersLogLines) {
    for (const char* command : {"render", "filename", "xml", "float", "timings"}) {
        SCOPED_TRACE(command);
        // Only render reads a template.
        std::vector<std::string> arguments{Program, "--run", command};
        if (std::string_view(command) == "render") arguments.push_back(Sample);
        const ProgramRun run = RunProgram(arguments, {.env = Headless()});
        EXPECT_EQ(run.status, "exit status 0");
        EXPECT_EQ(run.err, std::string(command) == "render" ? " Display template 3: a score board with four play areas \n" : "");
        EXPECT_FALSE(run.out.empty());
    }
}

TEST_F(Scratch, ARelativeTemplateIsTakenFromTheCurrentFolder) {
    fs::create_directories(dir / "site");
    std::ofstream(dir / "site" / "t.htm") << "<!--here-->\n<html/>\n";
    const ProgramRun found = RunProgram({Program, "--run", "render", "site/t.htm"}, {.env = Headless(), .folder = dir.string()});
    EXPECT_EQ(found.status, "exit status 0") << found.err;
    EXPECT_EQ(found.out, "<!--here-->\r\n<!DOCTYPE html>\r\n<html></html>\r\n");
    EXPECT_EQ(found.err, "here\n");

    const ProgramRun missing = RunProgram({Program, "--run", "render", "site/none.htm"}, {.env = Headless(), .folder = dir.string()});
    EXPECT_EQ(missing.status, "exit status 1");
    EXPECT_EQ(missing.out, "");
    const std::string absolute = (dir / "site/none.htm").string();
    EXPECT_EQ(missing.err, "site/none.htm: error: The system cannot find the file \"" + absolute + "\"\n"
                           "The system cannot find the file \"" + absolute + "\"\r\nLine: 0\r\n\n");
}

// The README's build-script line, in a locale without UTF-8 as a bare
// container has it.
TEST_F(Scratch, TheBuildScriptLineWritesThePageInUtf8) {
    const std::string text = "\xE4\xB8\xAD\xE6\x96\x87 caf\xC3\xA9 \xF0\x9D\x84\x9E";
    std::ofstream(dir / "page.htm", std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html><body><p>" << text << "</p></body></html>\n";
    const ProgramRun run = RunProgram({Program, "--run", "render", "-o", "page.html", "page.htm"},
                                      {.env = {"PATH=/usr/bin:/bin", "HOME=/nonexistent", "LANG=C"}, .folder = dir.string()});
    EXPECT_EQ(run.status, "exit status 0") << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadWholeFile(dir / "page.html"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE html>\r\n<html><body><p>" + text +
                                                    "</p></body></html>\r\n");
}

// A template with an error on its second line, named as a diagnostic names it.
TEST_F(Scratch, AnErrorIsADiagnosticThatEditorsRead) {
    // The column in the expected 2:10 is the one just after the closing tag: the tab is 1, <p> is
    // 2 to 4, the two-byte character counts as one column, 5, and </b> is 6 to 9.
    std::ofstream(dir / "t.htm", std::ios::binary) << "<html>\n\t<p>\xC3\xA9</b>\n</html>\n";
    // Content that has to survive: a render that fails must not empty or replace the file named by
    // -o.
    std::ofstream(dir / "page.html") << "kept";
    // The same error once with the page going to stdout and once to a file. The first list names
    // its type because the loop deduces the element type from it.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"t.htm"}, {"-o", "page.html", "t.htm"}}) {
        std::vector<std::string> argv = {Program, "--run", "render"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const ProgramRun run = RunProgram(argv, {.env = Headless(), .folder = dir.string()});
        EXPECT_EQ(run.status, "exit status 1");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "t.htm:2:10: error: Opening and ending tag mismatch: p line 2 and b\n"
                           "Opening and ending tag mismatch: p line 2 and b\r\nLine: 2\r\n\t<p>\xC3\xA9</b>.\n");
    }
    EXPECT_EQ(ReadWholeFile(dir / "page.html"), "kept");
}

// Renders one template from a file on stdin, from a pipe and by its path, and expects the same
// page each time. A file on stdin can be sought in and a pipe cannot, so both are tried.
TEST_F(Scratch, DashReadsTheTemplateFromStdinAPipeOrAFile) {
    const std::string text = "<!--in-->\n<html><body><div id=\"TSPLAYAREAx\"/></body></html>\n";
    std::ofstream(dir / "t.htm", std::ios::binary) << text;
    const ProgramRun fromFile = RunProgram({Program, "--run", "render", "-"}, {.env = Headless(), .stdinPath = (dir / "t.htm").string()});
    EXPECT_EQ(fromFile.status, "exit status 0") << fromFile.err;
    EXPECT_EQ(fromFile.err, "in\n");
    EXPECT_NE(fromFile.out.find(">x</div>"), std::string::npos) << fromFile.out;

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Written before there is a reader. That works because the text is well under a hundred bytes
    // and fits in the pipe's buffer; a text larger than the buffer would block here for good.
    ASSERT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // The reader sees the end of its input once every write end is closed, so this has to come
    // before the run; otherwise the program would wait for more.
    close(ends[1]);
    const ProgramRun fromPipe = RunProgram({Program, "--run", "render", "-"}, {.env = Headless(), .stdinFd = ends[0]});
    // The test made the pipe and closes its own copy of the read end when the run is over.
    close(ends[0]);
    EXPECT_EQ(fromPipe.status, "exit status 0") << fromPipe.err;
    EXPECT_EQ(fromPipe.out, fromFile.out);
    EXPECT_EQ(fromPipe.err, "in\n");
    const ProgramRun byPath = RunProgram({Program, "--run", "render", "t.htm"}, {.env = Headless(), .folder = dir.string()});
    EXPECT_EQ(byPath.out, fromFile.out);

    std::ofstream(dir / "bad.htm", std::ios::binary) << "<a>\n<b></c>\n";
    const ProgramRun bad = RunProgram({Program, "--run", "render", "-"}, {.env = Headless(), .stdinPath = (dir / "bad.htm").string()});
    EXPECT_EQ(bad.status, "exit status 1");
    // A template from stdin has no file name, so the diagnostic names it "-". Column 8 follows the
    // seven characters of <b></c>. The rest of the message is not compared.
    EXPECT_EQ(bad.err.rfind("-:2:8: error: Opening and ending tag mismatch: b line 2 and c\n", 0), 0u) << bad.err;
}

// A name the file system holds need not be UTF-8: its bytes are kept as the
// file's name, given absolute or relative; a message shows each byte that
// is not UTF-8 as a replacement character.
TEST_F(Scratch, ATemplateWhoseNameIsNotUtf8Opens) {
    const std::string name = "bad\xFF\xFE.htm";
    std::ofstream(dir / name) << "<!--here-->\n<html/>\n";
    for (const std::string& argument : {name, (dir / name).string()}) {
        SCOPED_TRACE(argument);
        const ProgramRun run = RunProgram({Program, "--run", "render", argument}, {.env = Headless(), .folder = dir.string()});
        EXPECT_EQ(run.status, "exit status 0") << run.err;
        EXPECT_EQ(run.out, "<!--here-->\r\n<!DOCTYPE html>\r\n<html></html>\r\n");
        EXPECT_EQ(run.err, "here\n");
    }
    const ProgramRun missing =
        RunProgram({Program, "--run", "render", "none\xFF.htm"}, {.env = Headless(), .folder = dir.string()});
    EXPECT_EQ(missing.status, "exit status 1");
    EXPECT_NE(missing.err.find("The system cannot find the file \"" + dir.string() + "/none\xEF\xBF\xBD.htm\""),
              std::string::npos)
        << missing.err;
    // The diagnostic line names it so too, in UTF-8 throughout.
    EXPECT_EQ(missing.err.rfind("none\xEF\xBF\xBD.htm: error: ", 0), 0u) << missing.err;
}

TEST(Program, AnOutputThatCannotBeWrittenIsAnError) {
    for (const char* command : {"filename", "render"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> arguments{Program, "--run", command};
        if (std::string_view(command) == "render") arguments.push_back(Sample);
        const ProgramRun run = RunProgram(arguments, {.env = Headless(), .stdoutPath = "/dev/full"});
        EXPECT_EQ(run.status, "exit status 1");
        // The reason is known when the last write fails, not always an
        // earlier one; the render's log line comes before.
        const std::string logged = std::string(command) == "render" ? " Display template 3: a score board with four play areas \n" : "";
        EXPECT_EQ(run.err.rfind(logged + "workbench: The output could not be written", 0), 0u) << run.err;
    }
    const ProgramRun help = RunProgram({Program, "--help"}, {.env = Headless(), .stdoutPath = "/dev/full"});
    EXPECT_EQ(help.status, "exit status 1");
}

TEST_F(Scratch, WithoutItsWindowModuleTheProgramSaysSoAndRunsStill) {
    // A copy of the program with nothing beside it.
    fs::create_directories(dir / "bin");
    // The module is looked for relative to the program's own place, so a copy in bin without a lib
    // folder next to it cannot find one.
    fs::copy_file(Program, dir / "bin" / "workbench");
    const std::string copy = (dir / "bin" / "workbench").string();
    // Started without arguments, the program tries to open its window, which needs the module.
    const ProgramRun window = RunProgram({copy}, {.env = Headless()});
    EXPECT_EQ(window.status, "exit status 1");
    EXPECT_EQ(window.out, "");
    // The path expected is lib/workbench beside the copy's bin folder, not that of the program it
    // was copied from. What follows the path is left open.
    EXPECT_EQ(window.err.rfind("workbench: The window cannot be opened: " + (dir / "lib/workbench/workbench-window.so").string(), 0), 0u)
        << window.err;
    // The same copy still does the work of --run, so a missing module matters to the window alone.
    // No template is given here, and the expected output is abc.
    const ProgramRun run = RunProgram({copy, "--run", "filename"}, {.env = Headless()});
    EXPECT_EQ(run.status, "exit status 0");
    EXPECT_EQ(run.out, "abc\n");
}

}  // namespace

namespace {

// The names in dir.
std::set<std::string> Entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// Whether process pid holds a file of dir open that is none of keep: the
// file it writes the page into.
bool WritesInto(pid_t pid, const fs::path& dir, const std::set<std::string>& keep) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        if (ec || target.rfind(dir.string() + "/", 0) != 0) continue;
        const std::string name = target.substr(dir.string().size() + 1);
        if (!keep.count(name)) return true;
    }
    return false;
}

// A template whose page takes a while to write.
void WriteLargeTemplate(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << "<!--c-->\n<html><body>";
    for (int i = 0; i < 400000; ++i) out << "<p>row " << i << " of a long page, with some text in it</p>\n";
    out << "</body></html>\n";
}

// Ended by a signal while it writes the page, or refused a file that
// large, -o leaves the file it was given as it was and nothing else.
TEST_F(Scratch, AnOutputFileEndedWhileItIsWrittenLeavesNothingBehind) {
    const fs::path page = dir / "t.htm";
    WriteLargeTemplate(page);
    const fs::path output = dir / "out.html";
    std::ofstream(output) << "old";
    const std::set<std::string> before = {"t.htm", "out.html"};
    for (const int signal : {SIGKILL, SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const pid_t pid = Spawn({Program, "--run", "render", "-o", output.string(), page.string()}, Headless(), {});
        ASSERT_GT(pid, 0);
        bool caught = false;
        for (int look = 0; look < 20000 && !caught; ++look) {
            caught = WritesInto(pid, dir, {"t.htm"});
            if (!caught) usleep(500);
        }
        EXPECT_TRUE(caught) << "the page was never seen being written";
        kill(pid, signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_EQ(DescribeStatus(status), std::string("signal ") + strsignal(signal));
        EXPECT_EQ(Entries(dir), before);
        EXPECT_EQ(ReadWholeFile(output), "old");
    }
    // Beyond the file size limit a write is an error like any other.
    const ProgramRun limited =
        RunProgram({"/bin/sh", "-c", "ulimit -f 100; exec \"$0\" --run render -o \"$1\" \"$2\"", Program,
                    output.string(), page.string()},
                   {.env = Headless()});
    EXPECT_EQ(limited.status, "exit status 1");
    EXPECT_NE(limited.err.find("File too large"), std::string::npos) << limited.err;
    EXPECT_EQ(Entries(dir), before);
    EXPECT_EQ(ReadWholeFile(output), "old");
}

// stdin is parsed as it arrives: one that never ends but with an error
// ends at the error.
TEST(Program, AnEndlessStdinEndsAtItsFirstError) {
    const ProgramRun run = RunProgram({Program, "--run", "render", "-"}, {.env = Headless(), .stdinPath = "/dev/zero"});
    EXPECT_EQ(run.status, "exit status 1");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("-:1:1: error: ", 0), 0u) << run.err;
}

// -o naming the file that stdin reads is refused, as -o naming the
// template is: the page would take the template's place.
TEST_F(Scratch, AnOutputFileThatIsTheTemplateReadFromStdinIsRefused) {
    const fs::path page = dir / "t.htm";
    std::ofstream(page) << "<!--c-->\n<html/>\n";
    const ProgramRun run = RunProgram({Program, "--run", "render", "-o", page.string(), "-"},
                                      {.env = Headless(), .stdinPath = page.string()});
    EXPECT_EQ(run.status, "exit status 1");
    EXPECT_NE(run.err.find("is the template itself"), std::string::npos) << run.err;
    EXPECT_EQ(ReadWholeFile(page), "<!--c-->\n<html/>\n");
}

}  // namespace
