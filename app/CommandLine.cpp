#include "CommandLine.h"

#include <string_view>

namespace {

struct Option {
    std::string_view name;
    void (*apply)(StartOptions& options);
};

constexpr Option Options[] = {
    {"--verbose", [](StartOptions& options) { options.verbose = true; }},
};

AnsiString OptionNames() {
    AnsiString names;
    for (const Option& option : Options) {
        if (!names.empty()) names += ", ";
        names += option.name;
    }
    return names;
}

}  // namespace

StartOptions ReadStartOptions(int argc, const char* const* argv, const char* verboseVariable) {
    StartOptions options;
    if (verboseVariable) {
        const std::string_view value = verboseVariable;
        if (value == "1")
            options.verbose = true;
        else if (!value.empty() && value != "0")
            throw ECommandLineError("WORKBENCH_VERBOSE is \"" + AnsiString(value) + "\"; it takes 1 or 0");
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const Option* known = nullptr;
        for (const Option& option : Options)
            if (argument == option.name) known = &option;
        if (known) {
            known->apply(options);
        } else if (argument.size() > 1 && argument.front() == '-') {
            throw ECommandLineError("Unknown option " + AnsiString(argument) + "; the options are: " + OptionNames());
        } else {
            throw ECommandLineError("Unexpected argument \"" + AnsiString(argument) +
                                    "\"; the program takes no arguments, only options: " + OptionNames());
        }
    }
    return options;
}
