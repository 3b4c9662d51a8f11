// Runs a program to its end as a process of its own, with the environment
// given and nothing else, and collects what it prints and how it ended.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"
#include "tests/support/Spawn.h"

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A wait status as words: "exit status 0", "signal Killed".
inline std::string DescribeStatus(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

struct ProgramRun {
    std::string status;  // as DescribeStatus says it
    std::string out;
    std::string err;
};

// env with the sanitizer's settings of this process, in a build that has
// one, so that a program started with an environment of its own runs under
// the same settings.
inline std::vector<std::string> WithSanitizerSettings(std::vector<std::string> env) {
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    return env;
}

struct RunSettings {
    std::vector<std::string> env = {};
    std::string folder = {};      // the current folder; empty: this process's
    std::string stdoutPath = {};  // where stdout goes; empty: collected
    std::string stdinPath = "/dev/null";
    int stdinFd = -1;             // stdin from this descriptor instead
};

// Runs argv (argv[0] a path) with exactly settings.env; stdin reads nothing
// unless told.
inline ProgramRun RunProgram(const std::vector<std::string>& argv, const RunSettings& settings) {
    const ScratchFolder scratch;
    const std::filesystem::path& dir = scratch.path;
    const std::string out = settings.stdoutPath.empty() ? (dir / "stdout").string() : settings.stdoutPath;
    const std::string err = (dir / "stderr").string();
    int error = 0;
    const pid_t pid = Spawn(argv, settings.env,
                            {.in = settings.stdinPath, .inFd = settings.stdinFd, .out = out, .err = err,
                             .folder = settings.folder},
                            &error);
    ProgramRun run;
    if (pid < 0) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(error);
    } else {
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = DescribeStatus(status);
        if (settings.stdoutPath.empty()) run.out = ReadWholeFile(out);
        run.err = ReadWholeFile(err);
    }
    return run;
}
