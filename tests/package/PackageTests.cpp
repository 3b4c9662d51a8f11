// The Debian package that `cpack -G DEB` made (the Package.Make test, before
// these): its name and control fields, the dependencies dpkg-shlibdeps found,
// its files (stripped, as the install puts them, under /usr), the program
// run from the package extracted into a folder, and lintian's verdict.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// A fixed environment for every tool: the C locale keeps messages untranslated, and a HOME that
// does not exist keeps personal settings out.
const std::vector<std::string> Environment = {"PATH=/usr/bin:/bin", "HOME=/nonexistent", "LANG=C.UTF-8"};

// The tools end their output with a newline, which would break the file name and the comparisons
// built from it. An empty text stays empty.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The package's path: workbench_<version>_<architecture>.deb.
std::string Package() {
    const ProgramRun arch = RunProgram({"/usr/bin/dpkg", "--print-architecture"}, {.env = Environment});
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function must return
    // a string. If dpkg fails, the path comes out wrong and the caller's check for the file stops
    // the test.
    EXPECT_EQ(arch.status, "exit status 0") << arch.err;
    return std::string(WORKBENCH_PACKAGE_DIR) + "/workbench_" WORKBENCH_VERSION "_" + Trimmed(arch.out) + ".deb";
}

// A control field of the package.
std::string Field(const std::string& package, const std::string& name) {
    const ProgramRun field = RunProgram({"/usr/bin/dpkg-deb", "--field", package, name}, {.env = Environment});
    EXPECT_EQ(field.status, "exit status 0") << field.err;
    return Trimmed(field.out);
}

TEST(Package, IsNamedForItsVersionAndNamesTheLibrariesItNeeds) {
    const std::string package = Package();
    ASSERT_TRUE(fs::exists(package)) << package << " is missing; the Package.Make test makes it";
    const ProgramRun info = RunProgram({"/usr/bin/dpkg-deb", "--info", package}, {.env = Environment});
    ASSERT_EQ(info.status, "exit status 0") << info.err;
    EXPECT_EQ(Field(package, "Package"), "workbench");
    EXPECT_EQ(Field(package, "Version"), WORKBENCH_VERSION);
    // Asks only for an address of some kind, so a change of maintainer does not break the test.
    EXPECT_NE(Field(package, "Maintainer").find('@'), std::string::npos);
    EXPECT_FALSE(Field(package, "Description").empty());
    // Found by dpkg-shlibdeps from the program and its window module.
    const std::string depends = Field(package, "Depends");
    // The list gets a separator in front so that its first entry matches like the others. The
    // space after the name stands before a version condition, as in "libc6 (>= ...)", and keeps a
    // longer name such as libc6-dev from matching.
    for (const char* library : {"libxml2", "libqt6core6", "libqt6widgets6", "libqt6webenginewidgets6", "libc6"})
        EXPECT_NE((", " + depends + ",").find(", " + std::string(library) + " "), std::string::npos)
            << library << " in " << depends;
}

TEST(Package, TheProgramRunsFromTheExtractedPackage) {
    const std::string package = Package();
    ASSERT_TRUE(fs::exists(package)) << package << " is missing; the Package.Make test makes it";
    // Declared before anything that uses its path, and it lasts until the end of the test.
    const ScratchFolder scratch;
    const fs::path root = scratch.path / "root";
    // -x only unpacks the files: nothing is installed, no package scripts run and no root rights
    // are needed.
    const ProgramRun extract = RunProgram({"/usr/bin/dpkg-deb", "-x", package, root.string()}, {.env = Environment});
    ASSERT_EQ(extract.status, "exit status 0") << extract.err;

    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.insert(entry.path().lexically_relative(root).string());
    // The same files as the plain install puts in its prefix, here under usr; an extra file fails
    // too.
    EXPECT_EQ(files, (std::set<std::string>{
                         "usr/bin/workbench", "usr/lib/workbench/workbench-window.so",
                         "usr/share/applications/workbench.desktop", "usr/share/icons/hicolor/scalable/apps/workbench.svg",
                         "usr/share/metainfo/" WORKBENCH_APPSTREAM_ID ".metainfo.xml", "usr/share/man/man1/workbench.1.gz",
                         "usr/share/bash-completion/completions/workbench", "usr/share/doc/workbench/copyright",
                         "usr/share/doc/workbench/changelog.gz",
                         "usr/share/doc/workbench/examples/\xE6\xA8\xA1\xE6\x9D\xBF" "3.htm"}));
    // The desktop entry names the program where the package puts it.
    EXPECT_NE(ReadWholeFile(root / "usr/share/applications/workbench.desktop").find("\nExec=\"/usr/bin/workbench\" --preview %f\n"),
              std::string::npos);
    // Looks at the extracted program, so it shows that packaging strips it as well as the install
    // does.
    const ProgramRun sections = RunProgram({"/usr/bin/readelf", "-S", "-W", (root / "usr/bin/workbench").string()}, {.env = Environment});
    EXPECT_EQ(sections.out.find(".debug_"), std::string::npos) << "the program is not stripped";

    const std::string program = (root / "usr/bin/workbench").string();
    const ProgramRun version = RunProgram({program, "--version"}, {.env = Environment});
    EXPECT_EQ(version.status, "exit status 0") << version.err;
    // The whole output is compared, so the program must report the version that the package's name
    // and control field carry.
    EXPECT_EQ(version.out, "workbench " WORKBENCH_VERSION "\n");
    // Renders the packaged sample, which checks the program and its documentation together.
    const ProgramRun render = RunProgram(
        {program, "--run", "render", (root / "usr/share/doc/workbench/examples/\xE6\xA8\xA1\xE6\x9D\xBF" "3.htm").string()},
        {.env = Environment});
    EXPECT_EQ(render.status, "exit status 0") << render.err;
    EXPECT_NE(render.out.find(">ScoreBoard</div>"), std::string::npos) << render.out;
    // Compared in full: this line is all that may reach stderr, so a library's warning would fail
    // the test.
    EXPECT_EQ(render.err, " Display template 3: a score board with four play areas \n");
}

TEST(Package, LintianReportsNoError) {
    const std::string package = Package();
    ASSERT_TRUE(fs::exists(package)) << package << " is missing; the Package.Make test makes it";
    // Lintian normally cuts off a tag that occurs often; without the limit the loop below sees
    // each occurrence.
    const ProgramRun lintian = RunProgram({"/usr/bin/lintian", "--no-tag-display-limit", package}, {.env = Environment});
    // As an empty status means the tool did not start, this separates a missing lintian from a bad
    // package.
    ASSERT_NE(lintian.status, "") << "lintian is missing; scripts/setup installs it";
    // Its report, for the log: warnings and notes are allowed.
    std::cout << lintian.out;
    EXPECT_EQ(lintian.status, "exit status 0") << lintian.out << lintian.err;
    std::istringstream lines(lintian.out);
    // Lintian begins an error's line with "E: ", so each error is reported as a failure of its
    // own, while lines such as "W: " pass.
    for (std::string line; std::getline(lines, line);) EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
}

}  // namespace
