// The program's command line and WORKBENCH_VERBOSE: what each asks for, the
// error every other input gets, and the template path an argument names.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/TemplateArgument.h"

namespace {

StartOptions Read(std::vector<const char*> arguments, const char* verbose = nullptr) {
    arguments.insert(arguments.begin(), "workbench");
    return ReadStartOptions(static_cast<int>(arguments.size()), arguments.data(), verbose);
}

std::string Describe(const StartOptions& o) {
    static const char* const actions[] = {"window", "run", "help", "version"};
    static const char* const commands[] = {"render", "filename", "xml", "float", "timings"};
    std::string text = actions[static_cast<int>(o.action)];
    if (o.action == TStartAction::Run) text += std::string(" ") + commands[static_cast<int>(o.command)];
    if (o.verbose) text += " verbose";
    if (o.watch) text += " watch";
    if (o.preview) text += " preview";
    if (o.templateArgument) text += " [" + *o.templateArgument + "]";
    if (o.outputFile) text += " -o " + *o.outputFile;
    return text;
}

TEST(CommandLine, WhatEachCommandLineAsksFor) {
    struct Case {
        std::vector<const char*> arguments;
        const char* variable;
        const char* options;
    };
    const Case cases[] = {
        {{}, nullptr, "window"},
        {{"t.htm"}, nullptr, "window [t.htm]"},
        {{"--watch"}, nullptr, "window watch"},
        {{"--watch", "t.htm"}, nullptr, "window watch [t.htm]"},
        {{"--preview", "t.htm"}, nullptr, "window preview [t.htm]"},
        {{"t.htm", "--preview", "--verbose"}, nullptr, "window verbose preview [t.htm]"},
        // As a desktop's menu starts it, with no file: the main window opens.
        {{"--preview"}, nullptr, "window preview"},
        {{"--", "--preview"}, nullptr, "window [--preview]"},
        {{"t.htm", "--watch", "--verbose"}, nullptr, "window verbose watch [t.htm]"},
        {{"--run", "render"}, nullptr, "run render"},
        {{"--run", "float"}, nullptr, "run float"},
        {{"--verbose", "--run", "timings"}, nullptr, "run timings verbose"},
        {{"--run", "xml", "--run", "render"}, nullptr, "run render"},
        {{"--", "--watch"}, nullptr, "window [--watch]"},
        {{"--watch", "--", "-t.htm"}, nullptr, "window watch [-t.htm]"},
        {{"--run", "render", "-"}, nullptr, "run render [-]"},
        {{"--run", "render", "-o", "p.html", "t.htm"}, nullptr, "run render [t.htm] -o p.html"},
        {{"--output", "p.html", "--run", "render", "-"}, nullptr, "run render [-] -o p.html"},
        {{"--run", "render", "-o", "a", "-o", "-"}, nullptr, "run render -o -"},
        {{"--help"}, nullptr, "help"},
        {{"--version", "--help"}, nullptr, "version"},
        // --help and --version end the reading, and a bad variable does not stop them.
        {{"--help", "--no-such-option", "a", "b"}, "yes", "help"},
        {{"--verbose"}, nullptr, "window verbose"},
        {{"--verbose", "--verbose"}, nullptr, "window verbose"},
        {{}, "1", "window verbose"},
        {{}, "0", "window"},
        {{}, "", "window"},
        {{"--verbose"}, "0", "window verbose"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.options << ", WORKBENCH_VERBOSE=" << (c.variable ? c.variable : "(unset)"));
        EXPECT_EQ(Describe(Read(c.arguments, c.variable)), c.options);
    }
}

TEST(CommandLine, EveryOtherInputIsRefusedByName) {
    struct Case {
        std::vector<const char*> arguments;
        const char* variable;
        const char* message;
    };
    const Case cases[] = {
        {{"--verbos"}, nullptr, "Unknown option --verbos"},
        {{"-v"}, nullptr, "Unknown option -v"},
        {{"--verbose", "-platform"}, nullptr, "Unknown option -platform"},
        {{"--verbose=1"}, nullptr, "Unknown option --verbose=1"},
        {{"--run=render"}, nullptr, "Unknown option --run=render"},
        {{"--run"}, nullptr, "--run needs a COMMAND: render, filename, xml, float, timings"},
        {{"--run", "render", "-o"}, nullptr, "-o needs a FILE"},
        {{"--run", "render", "--output"}, nullptr, "--output needs a FILE"},
        {{"--run", "render", "-o", ""}, nullptr, "The output file's path is empty"},
        {{"-o", "p.html"}, nullptr, "-o writes the page of --run render; the other commands print on stdout"},
        {{"--run", "xml", "-o", "p.html"}, nullptr,
         "-o writes the page of --run render; the other commands print on stdout"},
        {{"-"}, nullptr, "The template - (stdin) needs --run: the window reads its template at each render"},
        {{"--watch", "-"}, nullptr, "The template - (stdin) needs --run: the window reads its template at each render"},
        {{"--run", "paint"}, nullptr,
         "Unknown command \"paint\" for --run; the commands are: render, filename, xml, float, timings"},
        {{"--run", "Render"}, nullptr,
         "Unknown command \"Render\" for --run; the commands are: render, filename, xml, float, timings"},
        {{"a.htm", "b.htm"}, nullptr, "Unexpected argument \"b.htm\"; the program takes one template"},
        {{""}, nullptr, "The template's path is empty"},
        {{"--watch", "--run", "render"}, nullptr,
         "--watch keeps the window open; --run prints once and ends: give one of them"},
        {{"--preview", "t.htm", "--run", "render"}, nullptr,
         "--preview opens a window; --run prints once and ends: give one of them"},
        {{"--preview=t.htm"}, nullptr, "Unknown option --preview=t.htm"},
        {{"--watch", "--preview", "t.htm"}, nullptr,
         "--preview renders its template again on every save; --watch does so in the main window: give one of them"},
        {{"--run", "filename", "/a/t.htm"}, nullptr, "--run filename takes no template; only --run render reads one"},
        {{"t.htm", "--run", "xml"}, nullptr, "--run xml takes no template; only --run render reads one"},
        {{"--run", "xml", "--", "-"}, nullptr, "--run xml takes no template; only --run render reads one"},
        {{"--run", "float", "-"}, nullptr, "--run float takes no template; only --run render reads one"},
        {{"--run", "timings", "t.htm"}, nullptr, "--run timings takes no template; only --run render reads one"},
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

TEST(CommandLine, TheUsageNamesEveryOptionAndCommandItTakes) {
    const std::string& usage = Usage();
    EXPECT_EQ(usage.rfind("Usage: workbench ", 0), 0u) << usage;
    for (const char* word : {"--watch", "--preview TEMPLATE", "--run COMMAND", "-o, --output FILE", "--verbose",
                             "--help", "--version", "render", "filename", "xml", "float", "timings",
                             "WORKBENCH_VERBOSE", "Exit status"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    std::size_t start = 0;
    for (std::size_t end = usage.find('\n'); end != std::string::npos; start = end + 1, end = usage.find('\n', start))
        EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
}

TEST(TemplateFileName, AbsolutePathsStandRelativeOnesAreTakenFromTheFolder) {
    struct Case {
        const char* argument;
        const char* folder;
        const char16_t* fileName;
    };
    const Case cases[] = {
        {"t.htm", "/home/u/work", u"/home/u/work/t.htm"},
        {"sub/t.htm", "/home/u/work/", u"/home/u/work/sub/t.htm"},
        {"../t.htm", "/home/u/work", u"/home/u/work/../t.htm"},
        {"./t.htm", "/", u"/./t.htm"},
        {"examples/\xE6\xA8\xA1\xE6\x9D\xBF" "3.htm", "/src", u"/src/examples/\u6A21\u677F3.htm"},
        {"/abs/t.htm", "/home/u", u"/abs/t.htm"},
        {"//net/t.htm", "/home/u", u"//net/t.htm"},
        // A drive path is mapped by the document object, so it is absolute.
        {"D:\\Works\\t.htm", "/home/u", u"D:\\Works\\t.htm"},
        {"d:\\t.htm", "/home/u", u"d:\\t.htm"},
        {"D:t.htm", "/home/u", u"/home/u/D:t.htm"},
        {"t.htm", "", u"t.htm"},
        // Bytes that are not UTF-8 are kept, as lone surrogates.
        {"bad\xFF\xFE.htm", "/home/\xE9t\xE9", u"/home/\xDCE9t\xDCE9/bad\xDCFF\xDCFE.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(TemplateFileName(c.argument, c.folder), c.fileName);
    }
}

}  // namespace
