// The install: `cmake --install` into a prefix of the test's own puts the
// program, its window module, a desktop entry that opens a file and an icon
// in their places, and the installed program runs from there.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>

#include "rtl/CodePage.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"
#include "xmldom/XMLDoc.h"

namespace {

namespace fs = std::filesystem;

const std::string Sample = std::string(WORKBENCH_SOURCE_DIR) + "/examples/\xE6\xA8\xA1\xE6\x9D\xBF" "3.htm";

class Installed : public testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch.emplace();
        root = scratch->path;
        // A prefix with characters that the desktop entry must quote.
        prefix = root / "my prefix 50%";
        install = RunProgram({CMAKE_COMMAND, "--install", WORKBENCH_BINARY_DIR, "--prefix", prefix.string()},
                             {.env = {"PATH=/usr/bin:/bin", "HOME=" + root.string()}});
    }
    static void TearDownTestSuite() { scratch.reset(); }
    void SetUp() override { ASSERT_EQ(install.status, "exit status 0") << install.out << install.err; }

    static std::vector<std::string> Environment(std::vector<std::string> more = {}) {
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + root.string(), "LANG=C.UTF-8"};
        env.insert(env.end(), more.begin(), more.end());
        return env;
    }
    static std::string Program() { return (prefix / "bin/workbench").string(); }

    static inline std::optional<ScratchFolder> scratch;
    static inline fs::path root, prefix;
    static inline ProgramRun install;
};

TEST_F(Installed, EveryFileIsInItsPlace) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(prefix))
        if (entry.is_regular_file()) files.insert(entry.path().lexically_relative(prefix).string());
    EXPECT_EQ(files, (std::set<std::string>{"bin/workbench", "lib/workbench/workbench-window.so",
                                            "share/applications/workbench.desktop",
                                            "share/icons/hicolor/scalable/apps/workbench.svg"}));
    EXPECT_NE(fs::status(prefix / "bin/workbench").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(Installed, TheDesktopEntryIsValidAndOpensAFileWithTheInstalledProgram) {
    const std::string entry = (prefix / "share/applications/workbench.desktop").string();
    const ProgramRun validate = RunProgram({"/usr/bin/desktop-file-validate", entry}, {.env = Environment()});
    ASSERT_NE(validate.status, "") << "desktop-file-validate is missing; scripts/setup installs it";
    EXPECT_EQ(validate.status, "exit status 0") << validate.out << validate.err;
    EXPECT_EQ(validate.out + validate.err, "");

    const std::string text = ReadWholeFile(entry);
    // The path quoted, its '%' doubled; %f: the file to open.
    EXPECT_NE(text.find("\nExec=\"" + root.string() + "/my prefix 50%%/bin/workbench\" %f\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=workbench\n"), std::string::npos) << text;
    EXPECT_NE(text.find("text/html;"), std::string::npos) << text;
    EXPECT_NE(text.find("application/xhtml+xml;"), std::string::npos) << text;
}

TEST_F(Installed, TheIconIsAnSvgDocument) {
    TXMLDocument icon;
    icon.SetFileName(Utf8ToWide((prefix / "share/icons/hicolor/scalable/apps/workbench.svg").string()));
    icon.SetActive(true);
    ASSERT_TRUE(icon.DocumentElement());
    EXPECT_EQ(icon.DocumentElement()->NodeName(), u"svg");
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
    fs::create_directories(ld);
    const ProgramRun window =
        RunProgram({Program()}, {.env = Environment({"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + (ld / "ld").string()})});
    EXPECT_EQ(window.status, "exit status 1");
    EXPECT_EQ(window.err.rfind("workbench: No display: DISPLAY is not set.", 0), 0u) << window.err;
    std::string loaded;
    for (const auto& entry : fs::directory_iterator(ld)) loaded += ReadWholeFile(entry.path());
    EXPECT_NE(loaded.find("file=" + (prefix / "lib/workbench/workbench-window.so").string()), std::string::npos)
        << loaded.substr(0, 2000);
    EXPECT_EQ(loaded.find(WORKBENCH_BINARY_DIR "/lib/"), std::string::npos) << "the build's module was loaded";
}

}  // namespace
