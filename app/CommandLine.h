// The program's command line, and the one setting it reads from the
// environment.
//
//   workbench [--verbose] [--watch] [TEMPLATE]   opens the window
//   workbench --run COMMAND [TEMPLATE]           runs one command, no window
//   workbench --help | --version
//
// TEMPLATE takes the place of the stored template path for this run. The
// options, the commands of --run and what they do are in Usage().
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rtl/System.h"

enum class TStartAction { Window, Run, Help, Version };

// The commands that --run runs, one for each button that has one.
enum class TRunCommand { Render, FileName, Xml, Float, Timings };

struct StartOptions {
    TStartAction action = TStartAction::Window;
    bool verbose = false;
    bool watch = false;
    TRunCommand command = TRunCommand::Render;
    // TEMPLATE as it was given: the bytes of a file-system path.
    std::optional<std::string> templateArgument;
};

// A command line that cannot be followed.
class ECommandLineError : public Exception {
public:
    using Exception::Exception;
};

// Reads the arguments after the program's name (argv[1] on) and the value of
// WORKBENCH_VERBOSE (null when it is not set). --help and --version end the
// reading where they stand. Raises ECommandLineError for an unknown option or
// command, a second TEMPLATE or an empty one, --watch with --run, or a value
// of WORKBENCH_VERBOSE other than 1, 0 or nothing. "--" ends the options.
StartOptions ReadStartOptions(int argc, const char* const* argv, const char* verboseVariable);

// What --help prints, and the first lines of what an argument error prints.
const AnsiString& Usage();
// What --version prints: "workbench <version>".
AnsiString VersionText();
