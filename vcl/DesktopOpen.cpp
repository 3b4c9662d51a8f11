#include "vcl/DesktopOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

// A shell of its own starts the opener in the background and ends at once,
// so that the opener, whose parent it was, is no child of the program and
// nothing is left to wait for. The target is the shell's argument, never
// part of its command. posix_spawn neither forks the program's threads nor
// runs any of the program's code before the shell starts.
bool OpenWithDesktop(const std::string& target) {
    const char* argv[] = {"sh", "-c", "command -v xdg-open > /dev/null || exit 127; xdg-open \"$1\" &", "sh",
                          target.c_str(), nullptr};
    pid_t shell = -1;
    if (posix_spawn(&shell, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
    int status = 0;
    while (waitpid(shell, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
