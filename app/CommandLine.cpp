/*
 * Turns the program's arguments and the WORKBENCH_VERBOSE value into StartOptions, and builds the
 * help from the same tables that drive the parsing. ReadStartOptions looks an option up in Options
 * and lets that row's function change the options; the row of --run resolves its value through
 * Commands. Conflicts between options are checked only after the last argument, so the order in
 * which they were given does not matter there. HelpTable merges both tables into one list, which
 * Usage formats once. Whatever cannot be followed is raised as ECommandLineError.
 */
#include "CommandLine.h"

#include <string>

#ifndef WORKBENCH_VERSION
#error "WORKBENCH_VERSION names the program's version"
#endif

namespace {

struct Command {
    std::string_view name;
    TRunCommand command;
    const char* help;
};

// The order of the rows is the order in the usage and in the names an error lists. FindCommand and
// CommandName both search this table, so a new TRunCommand needs a row here before --run can take
// it.
constexpr Command Commands[] = {
    {"render", TRunCommand::Render, "Button1: the page on stdout, in UTF-8; the log lines it\n"
                                    "adds on stderr"},
    {"filename", TRunCommand::FileName, "Button2: the caption"},
    {"xml", TRunCommand::Xml, "Button3: the log lines"},
    {"float", TRunCommand::Float, "Button4: the caption"},
    {"timings", TRunCommand::Timings, "Button5: the four timing lines"},
    {"areas", TRunCommand::Areas, "the play areas of TEMPLATE laid out at the screen, one\n"
                                  "line each: name, line, column, x, y, width, height"},
    {"screenshot", TRunCommand::Screenshot, "a PNG of TEMPLATE's page as the preview shows it at\n"
                                            "the screen at 100%, once loaded and 100 ms after"},
};

AnsiString CommandNames() {
    AnsiString names;
    for (const Command& c : Commands) {
        // The separator goes before each name but the first: "render, filename, xml" and so on,
        // with none at the end.
        if (!names.empty()) names += ", ";
        names += c.name;
    }
    return names;
}

// The view is of a literal in the table, so it outlives the call; a command without a row gives an
// empty one.
std::string_view CommandName(TRunCommand command) {
    for (const Command& c : Commands)
        if (c.command == command) return c.name;
    return {};
}

// The match is exact, case included: "Render" is refused, and the error lists the names that work.
TRunCommand FindCommand(std::string_view name) {
    for (const Command& c : Commands)
        if (c.name == name) return c.command;
    throw ECommandLineError("Unknown command \"" + AnsiString(name) + "\" for --run; the commands are: " +
                            CommandNames());
}

// An option: its name, its short form (none: empty), the name of the value
// it takes (none: empty), what it does for the usage, and how it changes the
// options. An option that takes a value is given it as the next argument.
struct Option {
    std::string_view name;
    std::string_view shortName;
    // Steers the parsing as well as the help: where it is not empty, ReadStartOptions consumes the
    // next argument as the value.
    std::string_view valueName;
    const char* help;
    // A plain function pointer, so the functions in the table must capture nothing. An option that
    // takes no value is passed an empty one.
    void (*apply)(StartOptions& options, std::string_view value);
};

// One row both makes an option known to the parser and lists it in the help. Conflicts with other
// options are not expressed here; they need a check at the end of ReadStartOptions.
constexpr Option Options[] = {
    {"--watch", "", "", "render the template at start, and again each time its\n"
                        "file changes on disk",
     [](StartOptions& o, std::string_view) { o.watch = true; }},
    {"--preview", "", "", "open TEMPLATE in a window that is all page, rendered\n"
                          "as Button1 renders it, again on every save and on F5,\n"
                          "with a render's error in a bar above the last good page;\n"
                          "without TEMPLATE the main window opens, as a desktop's\n"
                          "menu starts it",
     [](StartOptions& o, std::string_view) { o.preview = true; }},
    {"--network", "", "", "let pages load from the network; by default no request of\n"
                          "a page leaves the machine",
     [](StartOptions& o, std::string_view) { o.network = true; }},
    {"--run", "", "COMMAND", "run one button's command without a window and print\n"
                             "what the window would show; an error goes to stderr,\n"
                             "exit status 1",
     [](StartOptions& o, std::string_view value) {
         // A later --run replaces the command of an earlier one. If FindCommand raises, the
         // half-changed options are lost with the exception, so setting the action first has no
         // effect.
         o.action = TStartAction::Run;
         o.command = FindCommand(value);
     }},
    {"--output", "-o", "FILE", "with --run render, write the page to FILE, not stdout\n"
                               "(with --run screenshot the picture): the whole of it, or\n"
                               "after an error nothing (FILE stays as it was)",
     [](StartOptions& o, std::string_view value) {
         if (value.empty()) throw ECommandLineError("The output file's path is empty");
         o.outputFile = std::string(value);
     }},
    {"--screen", "", "WxH", "lay the page out at a screen of W by H CSS pixels (such as\n"
                            "1920x1080): the preview shows it whole, scaled to fit;\n"
                            "--run areas and screenshot take 1920x1080 without it",
     [](StartOptions& o, std::string_view value) {
         // The size is checked as soon as it is read, so a malformed one is reported before any
         // complaint that --screen does not fit the other options.
         const std::optional<TScreenSize> screen = ParseScreenSize(value);
         if (!screen)
             throw ECommandLineError("\"" + AnsiString(value) +
                                     "\" is no screen size: --screen takes WIDTHxHEIGHT, two whole numbers "
                                     "from 1 to " + std::to_string(MaxScreenSide) + ", such as 1920x1080");
         o.screen = screen;
     }},
    {"--verbose", "", "", "let the toolkit and the HTML engine print all their\n"
                          "diagnostics (WORKBENCH_VERBOSE=1 does the same)",
     [](StartOptions& o, std::string_view) { o.verbose = true; }},
    {"--help", "", "", "print this help and exit",
     [](StartOptions& o, std::string_view) { o.action = TStartAction::Help; }},
    {"--version", "", "", "print the version and exit",
     [](StartOptions& o, std::string_view) { o.action = TStartAction::Version; }},
};

constexpr std::size_t HelpColumn = 21;

// The option's name as the usage shows it: "-o, --output FILE".
AnsiString OptionTitle(const HelpEntry& entry) {
    AnsiString title;
    if (!entry.shortName.empty()) title = AnsiString(entry.shortName) + ", ";
    title += AnsiString(entry.name);
    if (!entry.valueName.empty()) title += " " + AnsiString(entry.valueName);
    return title;
}

// One entry of the usage: the name padded to the help column, the help's
// further lines indented to it.
AnsiString UsageEntry(std::string_view indent, const AnsiString& name, std::string_view help) {
    AnsiString entry = AnsiString(indent) + name;
    // Pads to the help column, or by one space when the name already reaches it, so that name and
    // help never touch. "  -o, --output FILE" has 19 characters and gets 2 spaces; "  --network"
    // has 11 and gets 10.
    entry.append(entry.size() < HelpColumn ? HelpColumn - entry.size() : 1, ' ');
    for (const char c : help) {
        entry += c;
        if (c == '\n') entry.append(HelpColumn, ' ');
    }
    return entry + "\n";
}

std::vector<HelpEntry> MakeHelpTable() {
    std::vector<HelpEntry> table;
    for (const Option& option : Options) {
        // The entries hold views, not copies. They point at string literals in the two tables,
        // which last as long as the program.
        table.push_back({option.name, option.shortName, option.valueName, option.help, false});
        // The commands must follow --run without a gap: the usage indents them below it, and the
        // manual page opens a nested block at the first command and closes it at the next option.
        if (option.name == "--run")
            for (const Command& c : Commands) table.push_back({c.name, "", "", c.help, true});
    }
    return table;
}

AnsiString MakeUsage() {
    // The synopsis is written by hand, while the list under "Options:" comes from the table; a new
    // option shows up above only if it is added here.
    AnsiString usage =
        "Usage: workbench [--verbose] [--network] [--watch] [TEMPLATE]\n"
        "       workbench [--verbose] [--network] [--screen WxH] --preview TEMPLATE\n"
        "       workbench --run COMMAND [-o FILE] [TEMPLATE]\n"
        "       workbench --run areas|screenshot [--screen WxH] [-o FILE.png] TEMPLATE\n"
        "       workbench --help | --version\n"
        "\n"
        "Opens the workbench window. TEMPLATE is the display template that Button1\n"
        "renders, in place of the stored one, for this run; a relative path is taken\n"
        "from the current folder. With --run render, a TEMPLATE of - reads it from\n"
        "stdin; --run areas and --run screenshot need one, the other commands of\n"
        "--run take none.\n"
        "\n"
        "Options:\n";
    for (const HelpEntry& entry : HelpTable())
        usage += entry.command ? UsageEntry("    ", AnsiString(entry.name), entry.help)
                               : UsageEntry("  ", OptionTitle(entry), entry.help);
    usage +=
        "\n"
        "Exit status: 0 when done; 1 after an error, which goes to stderr (a template\n"
        "error as FILE:LINE:COLUMN: error: REASON); 2 for a command line that cannot\n"
        "be followed.\n";
    return usage;
}

}  // namespace

const std::vector<HelpEntry>& HelpTable() {
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const std::vector<HelpEntry> table = MakeHelpTable();
    return table;
}

const AnsiString& Usage() {
    static const AnsiString usage = MakeUsage();
    return usage;
}

AnsiString UsageHint() { return "Try 'workbench --help'."; }

// Joined by the preprocessor's adjacent-literal rule, so WORKBENCH_VERSION must be defined as a
// quoted string.
AnsiString VersionText() { return "workbench " WORKBENCH_VERSION; }

StartOptions ReadStartOptions(int argc, const char* const* argv, const char* verboseVariable) {
    StartOptions options;
    // Set by the first "--". From then on each argument is a template, even one that begins with
    // '-', and a second "--" is itself taken as the path.
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            // A lone "-" does not get here, as the test above asks for more than one character; it
            // goes on as the template that means stdin.
            const Option* known = nullptr;
            // The whole argument must equal a name, so "--output=FILE" and "-oFILE" are unknown
            // options.
            for (const Option& option : Options)
                if (argument == option.name || (!option.shortName.empty() && argument == option.shortName))
                    known = &option;
            if (!known) throw ECommandLineError("Unknown option " + AnsiString(argument));
            std::string_view value;
            if (!known->valueName.empty()) {
                if (i + 1 >= argc) {
                    AnsiString message = AnsiString(argument) + " needs a " + AnsiString(known->valueName);
                    if (known->name == "--run") message += ": " + CommandNames();
                    throw ECommandLineError(message);
                }
                // Stepping i here keeps the loop from reading the value as an argument of its own.
                // It is taken whatever it looks like: "-o --watch" names a file "--watch".
                value = argv[++i];
            }
            known->apply(options, value);
            // Leaves before the checks below, so "--help" works beside options that conflict and
            // with a bad WORKBENCH_VERBOSE. Only what stands before it can still raise: "--bogus
            // --help" is an error, "--help --bogus" is not.
            if (options.action == TStartAction::Help || options.action == TStartAction::Version) return options;
        } else if (options.templateArgument) {
            throw ECommandLineError("Unexpected argument \"" + AnsiString(argument) +
                                    "\"; the program takes one template");
        } else if (argument.empty()) {
            throw ECommandLineError("The template's path is empty");
        } else {
            // Copied, as argument is only a view into argv.
            options.templateArgument = std::string(argument);
        }
    }
    const bool run = options.action == TStartAction::Run;
    const bool laysOut = run && LaysOutPage(options.command);
    // Without --run this reads "--run render", the default command; the messages that use it are
    // all raised only when run is true.
    const AnsiString command = "--run " + AnsiString(CommandName(options.command));
    if (options.watch && run)
        throw ECommandLineError("--watch keeps the window open; --run prints once and ends: give one of them");
    if (options.preview && run)
        throw ECommandLineError("--preview opens a window; --run prints once and ends: give one of them");
    // Of the commands, only areas and screenshot pass. "--run render" is refused too, since it
    // prints the page without loading it.
    if (options.network && run && !laysOut)
        throw ECommandLineError("--network lets the window's pages load from the network; " + command +
                                " shows no page: give one of them");
    if (options.watch && options.preview)
        throw ECommandLineError("--preview renders its template again on every save; --watch does so in the main "
                                "window: give one of them");
    if (options.outputFile && !(run && (options.command == TRunCommand::Render ||
                                        options.command == TRunCommand::Screenshot)))
        throw ECommandLineError("-o writes the page of --run render or the picture of --run screenshot; the other "
                                "commands print on stdout");
    if (options.screen && !laysOut && !options.preview)
        throw ECommandLineError("--screen lays out the page of --preview, --run areas or --run screenshot; give it "
                                "with one of them");
    if (options.templateArgument && run && options.command != TRunCommand::Render && !laysOut)
        throw ECommandLineError(command + " takes no template; only --run render, areas and screenshot read one");
    // Comparing an empty optional with StdinTemplate gives false, so the missing template needs
    // its own test here, and the check after this one lets it through.
    if (laysOut && (!options.templateArgument || options.templateArgument == StdinTemplate))
        throw ECommandLineError(command + " needs a TEMPLATE file: its page uses the files of its folder");
    // With --run, "-" is left only for render: the two checks before have refused it for the other
    // commands.
    if (options.templateArgument == StdinTemplate && !run)
        throw ECommandLineError("The template - (stdin) needs --run: the window reads its template at each render");
    // Null is tested first because a string_view cannot be made from it. The variable can only
    // turn the diagnostics on: "0" or an empty value leaves a given --verbose in force.
    if (verboseVariable) {
        const std::string_view value = verboseVariable;
        if (value == "1")
            options.verbose = true;
        else if (!value.empty() && value != "0")
            throw ECommandLineError("WORKBENCH_VERBOSE is \"" + AnsiString(value) + "\"; it takes 1 or 0");
    }
    return options;
}
