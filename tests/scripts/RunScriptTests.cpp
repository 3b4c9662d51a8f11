// scripts/run, the README's way to open the window, on this build folder:
// it builds the program and its window module and nothing else, keeps the
// setup's and the build's output in a log, off stdout, and runs the program
// with its arguments from the caller's folder.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

namespace {

TEST(RunScript, BuildsOnlyTheProgramAndRunsItFromTheCallersFolder) {
    const ScratchFolder scratch;
    std::ofstream(scratch.path / "t.htm") << "<!--here-->\n<html/>\n";
    const std::string log = WORKBENCH_BINARY_DIR "/run.log";
    const ProgramRun run = RunProgram({WORKBENCH_SOURCE_DIR "/scripts/run", "--run", "render", "t.htm"},
                                      {.env = {"PATH=/usr/bin:/bin:/usr/sbin:/sbin", "HOME=" + scratch.path.string(),
                                               "LANG=C.UTF-8", "WORKBENCH_BUILD_DIR=" WORKBENCH_BINARY_DIR,
                                               "WORKBENCH_JOBS=2"},
                                       .folder = scratch.path.string()});
    const std::string built = ReadWholeFile(log);
    ASSERT_EQ(run.status, "exit status 0") << run.err << built;
    EXPECT_EQ(run.out, "<!--here-->\r\n<!DOCTYPE html>\r\n<html></html>\r\n");
    EXPECT_EQ(run.err, "scripts/run: setting up and building the workbench (output in " + log + ")\nhere\n");

    // The targets the build went through: the program's, no test's,
    // benchmark's or document's.
    const std::regex target("Built target ([A-Za-z0-9_]+)");
    std::vector<std::string> targets;
    for (auto it = std::sregex_iterator(built.begin(), built.end(), target); it != std::sregex_iterator(); ++it)
        targets.push_back((*it)[1]);
    EXPECT_NE(std::find(targets.begin(), targets.end(), "workbench"), targets.end()) << built;
    EXPECT_NE(std::find(targets.begin(), targets.end(), "workbench_window"), targets.end()) << built;
    for (const std::string& name : targets) {
        EXPECT_EQ(name.find("_tests"), std::string::npos) << name;
        EXPECT_EQ(name.find("_bench"), std::string::npos) << name;
        EXPECT_EQ(name.find("gtest"), std::string::npos) << name;
        EXPECT_NE(name, "workbench_docs");
    }
}

}  // namespace
