// The program's command line and WORKBENCH_VERBOSE: what each asks for, and
// the error every other input gets.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

StartOptions Read(std::vector<const char*> arguments, const char* verbose = nullptr) {
    arguments.insert(arguments.begin(), "workbench");
    return ReadStartOptions(static_cast<int>(arguments.size()), arguments.data(), verbose);
}

TEST(CommandLine, VerboseFromTheOptionOrTheEnvironment) {
    struct Case {
        std::vector<const char*> arguments;
        const char* variable;
        bool verbose;
    };
    const Case cases[] = {
        {{}, nullptr, false},
        {{"--verbose"}, nullptr, true},
        {{"--verbose", "--verbose"}, nullptr, true},
        {{}, "1", true},
        {{}, "0", false},
        {{}, "", false},
        {{"--verbose"}, "0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.arguments.size() << " arguments, WORKBENCH_VERBOSE="
                                        << (c.variable ? c.variable : "(unset)"));
        EXPECT_EQ(Read(c.arguments, c.variable).verbose, c.verbose);
    }
}

TEST(CommandLine, EveryOtherInputIsRefusedByName) {
    struct Case {
        std::vector<const char*> arguments;
        const char* variable;
        const char* message;
    };
    const Case cases[] = {
        {{"--verbos"}, nullptr, "Unknown option --verbos; the options are: --verbose"},
        {{"-v"}, nullptr, "Unknown option -v; the options are: --verbose"},
        {{"--verbose", "-platform"}, nullptr, "Unknown option -platform; the options are: --verbose"},
        {{"--verbose=1"}, nullptr, "Unknown option --verbose=1; the options are: --verbose"},
        {{"template.htm"}, nullptr,
         "Unexpected argument \"template.htm\"; the program takes no arguments, only options: --verbose"},
        {{"-"}, nullptr, "Unexpected argument \"-\"; the program takes no arguments, only options: --verbose"},
        {{""}, nullptr, "Unexpected argument \"\"; the program takes no arguments, only options: --verbose"},
        {{}, "yes", "WORKBENCH_VERBOSE is \"yes\"; it takes 1 or 0"},
        {{"--verbose"}, "2", "WORKBENCH_VERBOSE is \"2\"; it takes 1 or 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            Read(c.arguments, c.variable);
            ADD_FAILURE() << "no error";
        } catch (const ECommandLineError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

}  // namespace
