// What the program benchmarks share: starting a program in a process group
// of its own, waiting for its end without hanging, and the X server that
// the window benchmarks run their programs on.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Ratios.h"
#include "tests/support/Spawn.h"
#include "tests/support/XDisplay.h"

namespace bench {

namespace fs = std::filesystem;

// Starts argv with env, in a process group of its own, printing nowhere.
inline pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    return Spawn(argv, env, {.ownGroup = true});
}

inline int Wait(pid_t pid) {
    int status = -1;
    waitpid(pid, &status, 0);
    return status;
}

// Waits for a program asked to end (its window closed) at most 20 seconds;
// then it and its process group are killed, so that a run never hangs on a
// program that does not end.
inline int WaitForEnd(pid_t pid) {
    using namespace std::chrono_literals;
    const auto until = std::chrono::steady_clock::now() + 20s;
    int status = -1;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            std::fprintf(stderr, "program_bench: a program did not end within 20 s of its close; killed\n");
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            return status;
        }
        std::this_thread::sleep_for(5ms);
    }
    return status;
}

// The X server of the window benchmarks, started by the first that needs it.
XServer& Server();
// Whether an X server was started.
bool HasServer();

// The programs that the save benchmarks leave running between their
// repetitions, ended; a window benchmark calls it before it starts one, so
// that no other window lies over the window it reads its pixels from.
void EndSavePrograms();
// The save benchmarks' ratios, after the run.
void PrintSaveRatios(const RatioReporter& reporter);

}  // namespace bench
