// The program's command line, and the one setting it reads from the
// environment.
//
//   workbench [--verbose] [--network] [--watch] [TEMPLATE]  opens the window
//   workbench [--verbose] [--network] [--screen WxH] --preview TEMPLATE
//   workbench --run COMMAND [-o FILE] [TEMPLATE]   runs one command, no window
//   workbench --run areas|screenshot [--screen WxH] [-o FILE.png] TEMPLATE
//   workbench --help | --version
//
// TEMPLATE takes the place of the stored template path for this run; with
// --run render, "-" reads it from stdin. The options, the commands of --run and
// what they do are in HelpTable(), which --help and the manual page show.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ScreenSize.h"
#include "rtl/System.h"

enum class TStartAction { Window, Run, Help, Version };

// The commands that --run runs, one for each button that has one.
// areas and screenshot lay the page out in the HTML engine, as the preview
// shows it; the others need no engine.
enum class TRunCommand { Render, FileName, Xml, Float, Timings, Areas, Screenshot };

// Whether the command lays the page out in the HTML engine.
inline bool LaysOutPage(TRunCommand command) {
    return command == TRunCommand::Areas || command == TRunCommand::Screenshot;
}

struct StartOptions {
    TStartAction action = TStartAction::Window;
    bool verbose = false;
    bool watch = false;
    // Pages may load from the network.
    bool network = false;
    // The preview window in place of the main window, when there is a
    // TEMPLATE to preview.
    bool preview = false;
    TRunCommand command = TRunCommand::Render;
    // TEMPLATE as it was given: the bytes of a file-system path, or
    // StdinTemplate.
    std::optional<std::string> templateArgument;
    // -o FILE: where --run render writes the page (--run screenshot its
    // picture) instead of stdout.
    std::optional<std::string> outputFile;
    // --screen WxH: the screen the page is laid out for.
    std::optional<TScreenSize> screen;
};

// The TEMPLATE that reads the template from stdin.
inline constexpr std::string_view StdinTemplate = "-";

// A command line that cannot be followed.
class ECommandLineError : public Exception {
public:
    using Exception::Exception;
};

// Reads the arguments after the program's name (argv[1] on) and the value of
// WORKBENCH_VERBOSE (null when it is not set). --help and --version end the
// reading where they stand. Raises ECommandLineError for an unknown option or
// command, an option without its value, a second TEMPLATE or an empty one,
// --watch or --preview with --run, --network with a command of --run that
// shows no page, --watch with --preview, -o without --run render or --run
// screenshot, a TEMPLATE with another command of --run, no TEMPLATE (or "-")
// with --run areas or --run screenshot, a --screen that is no size or goes
// with none of --preview, --run areas and --run screenshot, "-" without
// --run, or a value of WORKBENCH_VERBOSE other than 1, 0 or nothing. "--"
// ends the options.
StartOptions ReadStartOptions(int argc, const char* const* argv, const char* verboseVariable);

// One entry of the table that --help and the manual page show: an option, or
// one of the commands of --run, which the table lists below it.
struct HelpEntry {
    std::string_view name;       // "--run", or a command's name
    std::string_view shortName;  // "-o", or empty
    std::string_view valueName;  // "COMMAND", or empty
    std::string_view help;       // '\n' where --help breaks its lines
    bool command = false;        // a command of --run
};
const std::vector<HelpEntry>& HelpTable();

// What --help prints.
const AnsiString& Usage();
// What follows the one line of a command-line error.
AnsiString UsageHint();
// What --version prints: "workbench <version>".
AnsiString VersionText();
