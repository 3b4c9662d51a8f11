// The workbench: one window, whose buttons run the experiments, or one of
// their commands run without a window (--run).
//
// The window is a module of its own (app/WindowMain.h), loaded from beside the
// program only to open it, or to lay a page out for --run areas and --run
// screenshot: --help, --version and the other commands of --run load no
// toolkit and no HTML engine, and none of them needs a display.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "app/CommandLine.h"
#include "app/TemplateArgument.h"
#include "app/RunCommand.h"
#include "app/WindowMain.h"
#include "rtl/SysUtils.h"

#ifndef WORKBENCH_WINDOW_MODULE
#error "WORKBENCH_WINDOW_MODULE names the window's module, from the program's folder"
#endif

namespace {

// An error of the program itself, before or instead of a window: one line on
// stderr, as the error box would say it.
void ShowError(const AnsiString& message) { std::cerr << ProgramMessage(message) << '\n'; }

// Everything printed must have reached stdout; a full disk or a closed pipe
// is an error, not a success.
int Flushed(int status) {
    errno = 0;
    std::cout.flush();
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout) {
        ShowError(AnsiString("The output could not be written") + (errno ? AnsiString(": ") + std::strerror(errno) : ""));
        return 1;
    }
    return status;
}

int OpenWindow(char* programName, const StartOptions& options, const std::optional<WideString>& templateFileName) {
    const std::filesystem::path module =
        (std::filesystem::path(ProgramPath()).parent_path() / WORKBENCH_WINDOW_MODULE).lexically_normal();
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto windowMain = handle ? reinterpret_cast<WindowMainFunction>(dlsym(handle, WindowMainName)) : nullptr;
    if (!windowMain) {
        const char* why = dlerror();
        ShowError("The window cannot be opened: " + AnsiString(why ? why : module.string()));
        return 1;
    }
    // The module stays loaded until the program ends.
    return windowMain(programName, options, templateFileName);
}

}  // namespace

int main(int argc, char** argv) {
    // The user's locale: its code page for the texts, its decimal separator.
    std::setlocale(LC_ALL, "");
    // A file that grows beyond the size limit is a write that fails, as at a
    // full disk, not the end of the program.
    std::signal(SIGXFSZ, SIG_IGN);
    StartOptions options;
    try {
        options = ReadStartOptions(argc, argv, std::getenv("WORKBENCH_VERBOSE"));
    } catch (const ECommandLineError& e) {
        ShowError(e.Message());
        std::cerr << UsageHint() << '\n';
        return 2;
    }
    std::optional<WideString> templateFileName;
    const bool fromStdin = options.templateArgument == StdinTemplate;
    if (options.templateArgument && !fromStdin) {
        std::error_code ec;
        const std::filesystem::path here = std::filesystem::current_path(ec);
        templateFileName = TemplateFileName(*options.templateArgument, ec ? std::string() : here.string());
    }
    switch (options.action) {
        case TStartAction::Help: std::cout << Usage(); return Flushed(0);
        case TStartAction::Version: std::cout << VersionText() << '\n'; return Flushed(0);
        case TStartAction::Run: {
            // These lay the page out in the HTML engine, which the window's
            // module holds.
            if (LaysOutPage(options.command)) return Flushed(OpenWindow(argv[0], options, templateFileName));
            RunRequest request;
            request.command = options.command;
            request.templateFileName = templateFileName;
            request.templateFd = fromStdin ? STDIN_FILENO : -1;
            if (options.templateArgument) request.templateShownAs = TemplateShownAs(*options.templateArgument);
            request.outputFile = options.outputFile;
            return Flushed(RunCommand(request, std::cout, std::cerr));
        }
        case TStartAction::Window: break;
    }
    return OpenWindow(argv[0], options, templateFileName);
}
