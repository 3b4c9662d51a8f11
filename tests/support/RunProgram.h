// Runs a program to its end as a process of its own, with the environment
// given and nothing else, and collects what it prints and how it ended.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

struct RunSettings {
    std::vector<std::string> env = {};
    std::string folder = {};      // the current folder; empty: this process's
    std::string stdoutPath = {};  // where stdout goes; empty: collected
};

// Runs argv (argv[0] a path) with exactly settings.env; stdin reads nothing.
inline ProgramRun RunProgram(const std::vector<std::string>& argv, const RunSettings& settings) {
    char pattern[] = "/tmp/workbench-run-XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    const std::string out = settings.stdoutPath.empty() ? (dir / "stdout").string() : settings.stdoutPath;
    const std::string err = (dir / "stderr").string();
    std::vector<char*> args, vars;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& v : settings.env) vars.push_back(const_cast<char*>(v.c_str()));
    vars.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!settings.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, settings.folder.c_str());
    pid_t pid = -1;
    const int started = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), vars.data());
    posix_spawn_file_actions_destroy(&actions);
    ProgramRun run;
    if (started != 0) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(started);
    } else {
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = DescribeStatus(status);
        if (settings.stdoutPath.empty()) run.out = ReadWholeFile(out);
        run.err = ReadWholeFile(err);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return run;
}
