// Starts a program as a process of its own with exactly the environment
// given: stdin reads a file (nothing unless told) or a descriptor, stdout and
// stderr go to files.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

struct SpawnSettings {
    std::string in = "/dev/null";
    int inFd = -1;  // stdin from this descriptor instead, such as a pipe's end
    std::string out = "/dev/null";
    std::string err = "/dev/null";
    std::string folder = {};  // the current folder; empty: the caller's
    // A process group of its own, as a terminal's job has, with the default
    // action for SIGINT.
    bool ownGroup = false;
};

// Starts argv (argv[0] a path). Returns the process's id, or -1 with the
// reason, an errno value, in *error.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const SpawnSettings& settings, int* error = nullptr) {
    std::vector<char*> args, vars;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& v : env) vars.push_back(const_cast<char*>(v.c_str()));
    vars.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (settings.inFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, settings.inFd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, settings.in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, settings.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, settings.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!settings.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, settings.folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (settings.ownGroup) {
        posix_spawnattr_setpgroup(&attributes, 0);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    }
    pid_t pid = -1;
    const int result = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), vars.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error) *error = result;
    return result == 0 ? pid : -1;
}
