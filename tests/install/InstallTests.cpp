// The install: `cmake --install --strip` into a prefix of the test's own puts
// the program and its window module (stripped), a desktop entry that opens a
// file, an icon, AppStream metainfo, the manual page, bash completion and the
// documentation with a sample in their places, lists every file in its
// manifest, and the installed program runs from there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "app/CommandLine.h"
#include "app/ScreenSize.h"
#include "rtl/CodePage.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"
#include "xmldom/XMLDoc.h"

namespace {

namespace fs = std::filesystem;

// The literal is split before the 3, which is a hex digit and would otherwise be read as part of
// the \x9F-style escape in front of it.
const std::string Sample = std::string(WORKBENCH_SOURCE_DIR) + "/examples/\xE6\xA8\xA1\xE6\x9D\xBF" "3.htm";

// Runs the install once for the whole suite and keeps its outcome in static members that the tests
// share. The tests read the installed tree and put their own files beside the prefix, under root,
// so that the set of installed files stays as the install left it.
class Installed : public testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch.emplace();
        root = scratch->path;
        // A prefix with characters that the desktop entry must quote.
        prefix = root / "my prefix 50%";
        // The short environment keeps the caller's variables out of the install, and HOME points
        // into the scratch folder.
        install = RunProgram({CMAKE_COMMAND, "--install", WORKBENCH_BINARY_DIR, "--prefix", prefix.string(), "--strip"},
                             {.env = {"PATH=/usr/bin:/bin", "HOME=" + root.string()}});
        // CMake writes the manifest into the build folder, where another install would overwrite
        // it, so its text is read at once and kept.
        manifest = ReadWholeFile(fs::path(WORKBENCH_BINARY_DIR) / "install_manifest.txt");
    }
    static void TearDownTestSuite() { scratch.reset(); }
    // A fatal failure in SetUp makes googletest skip the test's body, so a failed install is
    // reported with its output and not as a row of missing files.
    void SetUp() override { ASSERT_EQ(install.status, "exit status 0") << install.out << install.err; }

    // The variables that the started programs see. DISPLAY is not among them, which the test of
    // the window module relies on; what a test passes in more comes after the common ones.
    static std::vector<std::string> Environment(std::vector<std::string> more = {}) {
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + root.string(), "LANG=C.UTF-8"};
        env.insert(env.end(), more.begin(), more.end());
        return env;
    }
    static std::string Program() { return (prefix / "bin/workbench").string(); }

    // An optional, so that the folder is made when the suite starts and destroyed when it ends,
    // not at static construction and destruction.
    static inline std::optional<ScratchFolder> scratch;
    static inline fs::path root, prefix;
    static inline ProgramRun install;
    static inline std::string manifest;
};

// Adjacent literals join at compile time, so WORKBENCH_APPSTREAM_ID must be defined as a string
// literal.
const std::string Metainfo = "share/metainfo/" WORKBENCH_APPSTREAM_ID ".metainfo.xml";

// The files under folder, by their paths from it.
std::set<std::string> FilesUnder(const fs::path& folder) {
    // A set makes the result independent of the order in which the directory is walked.
    // Directories themselves are not recorded, so an empty one goes unnoticed.
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.insert(entry.path().lexically_relative(folder).string());
    return files;
}

TEST_F(Installed, EveryFileIsInItsPlaceAndInTheManifest) {
    const std::set<std::string> files = FilesUnder(prefix);
    // Whole sets are compared, so a file too many fails as well as a missing one.
    EXPECT_EQ(files, (std::set<std::string>{"bin/workbench", "lib/workbench/workbench-window.so",
                                            "share/applications/workbench.desktop",
                                            "share/icons/hicolor/scalable/apps/workbench.svg", Metainfo,
                                            "share/man/man1/workbench.1.gz",
                                            "share/bash-completion/completions/workbench",
                                            "share/doc/workbench/copyright", "share/doc/workbench/changelog.gz",
                                            "share/doc/workbench/examples/\xE6\xA8\xA1\xE6\x9D\xBF" "3.htm"}));
    EXPECT_NE(fs::status(prefix / "bin/workbench").permissions() & fs::perms::owner_exec, fs::perms::none);

    std::set<std::string> listed;
    std::istringstream lines(manifest);
    // The manifest holds full paths; cutting the prefix off by name alone makes them comparable
    // with the walk of the folder.
    for (std::string line; std::getline(lines, line);) listed.insert(fs::path(line).lexically_relative(prefix).string());
    EXPECT_EQ(listed, files) << manifest;
}

TEST_F(Installed, TheProgramAndItsModuleAreStripped) {
    for (const char* file : {"bin/workbench", "lib/workbench/workbench-window.so"}) {
        SCOPED_TRACE(file);
        const ProgramRun sections = RunProgram({"/usr/bin/readelf", "-S", "-W", (prefix / file).string()}, {.env = Environment()});
        ASSERT_EQ(sections.status, "exit status 0") << sections.err;
        // The code section must be found first: without it, empty or unreadable output would
        // satisfy the two checks for absent sections below.
        EXPECT_NE(sections.out.find(".text"), std::string::npos) << sections.out;
        EXPECT_EQ(sections.out.find(".debug_"), std::string::npos) << "debug information is left";
        EXPECT_EQ(sections.out.find(".symtab"), std::string::npos) << "the symbol table is left";
    }
}

// The page as the manual shows it: troff reports no warning, and it names
// every option and command of --help's table.
TEST_F(Installed, TheManualPageNamesEveryOptionAndCommand) {
    const fs::path page = root / "workbench.1";
    // With -c, gzip writes the page to standard output, which goes to a file outside the prefix,
    // and the installed copy stays compressed.
    const ProgramRun unzip = RunProgram({"/bin/gzip", "-d", "-c", (prefix / "share/man/man1/workbench.1.gz").string()},
                                        {.env = Environment(), .stdoutPath = page.string()});
    ASSERT_EQ(unzip.status, "exit status 0") << unzip.err;
    const ProgramRun check = RunProgram({"/usr/bin/groff", "-man", "-ww", "-z", page.string()}, {.env = Environment()});
    ASSERT_NE(check.status, "") << "groff is missing; scripts/setup installs it";
    EXPECT_EQ(check.status, "exit status 0");
    // groff can print warnings and still exit with 0, so the status alone would not show them.
    EXPECT_EQ(check.out + check.err, "") << "troff's warnings";

    // The options after -P go to groff's terminal driver and switch off colour sequences,
    // overstriking and underlining, which would otherwise sit between the letters and defeat the
    // searches below.
    const ProgramRun text = RunProgram({"/usr/bin/groff", "-man", "-Tascii", "-P-cbou", page.string()}, {.env = Environment()});
    ASSERT_EQ(text.status, "exit status 0") << text.err;
    // Builds the heading of each entry as the page prints it: for a short name -x, a name --name
    // and a value V, it searches for "-x, --name V".
    for (const HelpEntry& entry : HelpTable()) {
        std::string title = std::string(entry.name);
        if (!entry.shortName.empty()) title = std::string(entry.shortName) + ", " + title;
        if (!entry.valueName.empty()) title += " " + std::string(entry.valueName);
        EXPECT_NE(text.out.find(title), std::string::npos) << title;
    }
    for (const char* section : {"SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES"})
        EXPECT_NE(text.out.find("\n" + std::string(section) + "\n"), std::string::npos) << section;
    EXPECT_NE(text.out.find("workbench --run render -o page.html page.htm"), std::string::npos);
}

// The completion as bash runs it, asked as Tab asks it in a folder of
// templates and other files.
TEST_F(Installed, TheCompletionOffersOptionsCommandsAndTemplates) {
    const fs::path folder = root / "completion";
    fs::create_directories(folder / "sub");
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before bash looks at them.
    for (const char* name : {"a.htm", "b.html", "c.xhtml", "d.xml", "e.txt"}) std::ofstream(folder / name) << "x";
    // The line function sets the COMP_ variables that bash would set, with the last argument as
    // the word under the cursor. For "line workbench --run r" that is word 2, "r", with "--run"
    // before it. The offers are sorted bytewise and joined into one output line, each followed by
    // a space. The exit codes 3, 4 and 5 tell which step of the preparation failed.
    const std::string script = R"(
        source /usr/share/bash-completion/bash_completion || exit 3
        source "$1" || exit 4
        cd "$2" || exit 5
        line() {
            COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 )); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
            COMPREPLY=()
            _workbench workbench "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
            printf '%s
' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '
' ' '; echo
        }
        line workbench -
        line workbench --run ''
        line workbench --run r
        line workbench ''
        line workbench --run render -o ''
        line workbench --preview --screen 1
    )";
    // After the script, bash takes "bash" as $0, the completion file as $1 and the folder as $2.
    const ProgramRun run = RunProgram({"/bin/bash", "-c", script, "bash",
                                       (prefix / "share/bash-completion/completions/workbench").string(), folder.string()},
                                      {.env = Environment()});
    ASSERT_EQ(run.status, "exit status 0") << run.err << " (3: bash-completion is missing; scripts/setup installs it)";
    std::istringstream lines(run.out);
    std::vector<std::string> offered;
    for (std::string line; std::getline(lines, line);) offered.push_back(line);
    // Fatal, because the checks below index offered from 0 to 5.
    ASSERT_EQ(offered.size(), 6u) << run.out << run.err;
    // Every option of --help's table, and every command of --run.
    std::set<std::string> options, commands;
    // The table is split the way the first two completions are: entries marked as commands are
    // expected after --run, the others and the short names after a lone dash.
    for (const HelpEntry& entry : HelpTable()) {
        (entry.command ? commands : options).insert(std::string(entry.name));
        if (!entry.shortName.empty()) options.insert(std::string(entry.shortName));
    }
    const auto words = [](const std::string& line) {
        std::set<std::string> set;
        std::istringstream in(line);
        for (std::string word; in >> word;) set.insert(word);
        return set;
    };
    EXPECT_EQ(words(offered[0]), options);
    EXPECT_EQ(words(offered[1]), commands);
    EXPECT_EQ(offered[2], "render ");
    // A plain argument is a template to open, so e.txt is left out, but sub stays because
    // templates may lie in it.
    EXPECT_EQ(offered[3], "a.htm b.html c.xhtml d.xml sub ");
    // After -o, where the output goes, a file of any kind is offered.
    EXPECT_EQ(offered[4], "a.htm b.html c.xhtml d.xml e.txt sub ");
    // Sizes that --screen takes, each of them.
    EXPECT_EQ(offered[5], "1024x768 1080x1920 1280x720 1366x768 1920x1080 ");
    for (const std::string& size : words(offered[5])) EXPECT_TRUE(ParseScreenSize(size)) << size;
}

TEST_F(Installed, TheMetainfoIsValidAndNamesTheDesktopEntry) {
    const std::string file = (prefix / Metainfo).string();
    const ProgramRun validate = RunProgram({"/usr/bin/appstreamcli", "validate", "--no-net", file}, {.env = Environment()});
    ASSERT_NE(validate.status, "") << "appstreamcli is missing; scripts/setup installs it";
    EXPECT_EQ(validate.status, "exit status 0") << validate.out << validate.err;

    TXMLDocument metainfo;
    metainfo.SetFileName(Utf8ToWide(file));
    // The document is activated after its file name is set and before its element is read; the
    // icon's test keeps the same order.
    metainfo.SetActive(true);
    const IXMLNodePtr component = metainfo.DocumentElement();
    ASSERT_TRUE(component);
    EXPECT_EQ(component->Attributes(u"type").AsWideString(), u"desktop-application");
    // Gives empty text for a missing child, so that the comparison fails with a message and no
    // null node is used.
    const auto text = [&](const char16_t* name) {
        const IXMLNodePtr node = component->ChildNodes()->FindNode(name);
        return node ? node->Text() : WideString();
    };
    // The empty u"" turns the joined literal into UTF-16, the type that the node's text has.
    EXPECT_EQ(text(u"id"), u"" WORKBENCH_APPSTREAM_ID);
    EXPECT_EQ(text(u"launchable"), u"workbench.desktop");
    EXPECT_TRUE(fs::exists(prefix / "share/applications" / WideToUtf8(text(u"launchable"))));
    EXPECT_FALSE(text(u"summary").empty());
    const IXMLNodePtr screenshots = component->ChildNodes()->FindNode(u"screenshots");
    ASSERT_TRUE(screenshots);
    // A search with rfind from position 0 can match at the start alone, so this tests for a
    // prefix.
    EXPECT_EQ(WideToUtf8(screenshots->ChildNodes()->Nodes(0)->ChildNodes()->FindNode(u"image")->Text()).rfind("https://", 0), 0u);
}

TEST_F(Installed, TheDesktopEntryIsValidAndOpensAFileWithTheInstalledProgram) {
    const std::string entry = (prefix / "share/applications/workbench.desktop").string();
    const ProgramRun validate = RunProgram({"/usr/bin/desktop-file-validate", entry}, {.env = Environment()});
    ASSERT_NE(validate.status, "") << "desktop-file-validate is missing; scripts/setup installs it";
    EXPECT_EQ(validate.status, "exit status 0") << validate.out << validate.err;
    // The validator may print remarks and still succeed; the entry has to pass without any.
    EXPECT_EQ(validate.out + validate.err, "");

    const std::string text = ReadWholeFile(entry);
    // The path quoted, its '%' doubled; %f: the file to open, in the preview.
    EXPECT_NE(text.find("\nExec=\"" + root.string() + "/my prefix 50%%/bin/workbench\" --preview %f\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=workbench\n"), std::string::npos) << text;
    // The types of templates, and no other: it takes no XML file that is
    // no template.
    EXPECT_NE(text.find("\nMimeType=application/xhtml+xml;text/html;\n"), std::string::npos) << text;
}

TEST_F(Installed, TheIconIsAnSvgDocument) {
    TXMLDocument icon;
    icon.SetFileName(Utf8ToWide((prefix / "share/icons/hicolor/scalable/apps/workbench.svg").string()));
    icon.SetActive(true);
    ASSERT_TRUE(icon.DocumentElement());
    EXPECT_EQ(icon.DocumentElement()->NodeName(), u"svg");
    // The element's name would also match an svg element in no namespace, which is not an SVG
    // document.
    EXPECT_EQ(icon.DocumentElement()->NamespaceURI(), u"http://www.w3.org/2000/svg");
}

TEST_F(Installed, TheInstalledProgramRunsAndOpensItsOwnWindowModule) {
    const ProgramRun filename = RunProgram({Program(), "--run", "filename"}, {.env = Environment()});
    EXPECT_EQ(filename.status, "exit status 0");
    EXPECT_EQ(filename.out, "abc\n");
    const ProgramRun render = RunProgram({Program(), "--run", "render", Sample}, {.env = Environment()});
    EXPECT_EQ(render.status, "exit status 0") << render.err;
    EXPECT_NE(render.out.find(">ScoreBoard</div>"), std::string::npos);

    // Without a display the window's module says so: it was found and loaded
    // from the prefix.
    const fs::path ld = root / "ld";
    // LD_DEBUG=files makes the dynamic loader log the files it opens, and it adds the process
    // number to the name in LD_DEBUG_OUTPUT. The logs get a folder of their own so that they can
    // be collected without knowing that number.
    fs::create_directories(ld);
    const ProgramRun window =
        RunProgram({Program()}, {.env = Environment({"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + (ld / "ld").string()})});
    EXPECT_EQ(window.status, "exit status 1");
    EXPECT_EQ(window.err.rfind("workbench: No display: DISPLAY is not set.", 0), 0u) << window.err;
    std::string loaded;
    for (const auto& entry : fs::directory_iterator(ld)) loaded += ReadWholeFile(entry.path());
    EXPECT_NE(loaded.find("file=" + (prefix / "lib/workbench/workbench-window.so").string()), std::string::npos)
        << loaded.substr(0, 2000);
    // The message about the display would look the same with the module from the build folder, so
    // the log must also show that this one was not used.
    EXPECT_EQ(loaded.find(WORKBENCH_BINARY_DIR "/lib/"), std::string::npos) << "the build's module was loaded";
}

}  // namespace
