// The program's command line and WORKBENCH_VERBOSE: what each asks for, the
// error every other input gets, and the template path an argument names.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/ScreenSize.h"
#include "tests/support/BaseSeed.h"

#include "app/TemplateArgument.h"

namespace {

// Puts a program name in front, as argv[0] has one, so the cases list just what a user types. The
// vector is taken by value, which leaves the case's own list as it was for the failure messages. A
// null verbose stands for an unset variable.
StartOptions Read(std::vector<const char*> arguments, const char* verbose = nullptr) {
    arguments.insert(arguments.begin(), "workbench");
    return ReadStartOptions(static_cast<int>(arguments.size()), arguments.data(), verbose);
}

// Flattens the options into one string, so that a case can state the whole result and an option
// set by mistake shows up as an extra word. The order is fixed here and not by the command line:
// "t.htm --preview --verbose" reads "window verbose preview [t.htm]".
std::string Describe(const StartOptions& o) {
    // Both arrays are indexed by the enumerators' values, so their order must follow the enums. A
    // new action or command needs its name here too, or the index runs past the end.
    static const char* const actions[] = {"window", "run", "help", "version"};
    static const char* const commands[] = {"render", "filename", "xml", "float", "timings", "areas", "screenshot"};
    std::string text = actions[static_cast<int>(o.action)];
    // The command is shown for Run alone; a command set beside another action would go unnoticed
    // by these tests.
    if (o.action == TStartAction::Run) text += std::string(" ") + commands[static_cast<int>(o.command)];
    if (o.verbose) text += " verbose";
    if (o.watch) text += " watch";
    if (o.preview) text += " preview";
    // The brackets tell an empty argument, "[]", from none at all, and keep a template called
    // "--preview" apart from the option's word.
    if (o.templateArgument) text += " [" + *o.templateArgument + "]";
    if (o.outputFile) text += " -o " + *o.outputFile;
    if (o.network) text += " network";
    if (o.screen) text += " screen " + std::to_string(o.screen->width) + "," + std::to_string(o.screen->height);
    return text;
}

// Checks accepted command lines as a whole, one row each: the arguments, the value of
// WORKBENCH_VERBOSE and the text Describe makes of the result.
TEST(CommandLine, WhatEachCommandLineAsksFor) {
    struct Case {
        std::vector<const char*> arguments;
        const char* variable;
        const char* options;
    };
    // The rows also fix what wins when inputs meet: a repeated --run or -o keeps the last value,
    // "--" makes a later "--watch" a template's name, the first of --version and --help decides,
    // and --verbose outweighs a variable of "0". Sizes may have leading zeros, so "00640x0480" is
    // 640 by 480.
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
        {{"--preview", "--screen", "1920x1080", "t.htm"}, nullptr, "window preview [t.htm] screen 1920,1080"},
        {{"--screen", "1080X1920", "--preview", "t.htm"}, nullptr, "window preview [t.htm] screen 1080,1920"},
        {{"--preview", "--screen", "16384x1", "t.htm"}, nullptr, "window preview [t.htm] screen 16384,1"},
        {{"--preview", "--screen", "00640x0480", "t.htm"}, nullptr, "window preview [t.htm] screen 640,480"},
        {{"--run", "areas", "t.htm"}, nullptr, "run areas [t.htm]"},
        {{"--run", "areas", "--screen", "1366x768", "t.htm"}, nullptr, "run areas [t.htm] screen 1366,768"},
        {{"--run", "screenshot", "t.htm"}, nullptr, "run screenshot [t.htm]"},
        {{"--network", "--run", "screenshot", "-o", "t.png", "--screen", "800x600", "t.htm"}, nullptr,
         "run screenshot [t.htm] -o t.png network screen 800,600"},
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
        // An unset variable is written out as "(unset)", which keeps it apart from the row whose
        // variable is an empty string.
        SCOPED_TRACE(testing::Message() << c.options << ", WORKBENCH_VERBOSE=" << (c.variable ? c.variable : "(unset)"));
        // An error thrown by Read is not caught here: it fails the test and leaves the rows after
        // it unrun, whereas a wrong result lets them go on.
        EXPECT_EQ(Describe(Read(c.arguments, c.variable)), c.options);
    }
}

// Compares the full message of each refusal, so a change of wording, or a new command in the lists
// that the messages quote, needs its rows changed here as well.
TEST(CommandLine, EveryOtherInputIsRefusedByName) {
    struct Case {
        std::vector<const char*> arguments;
        const char* variable;
        const char* message;
    };
    // Several rows hold a pair of options that are each accepted elsewhere, such as --watch with
    // --run, and fix which message the pair gets. A variable of "2" is refused even beside
    // --verbose, which would have decided the result. The "--option=value" form is unknown as a
    // whole, so the message repeats it with its value.
    const Case cases[] = {
        {{"--verbos"}, nullptr, "Unknown option --verbos"},
        {{"-v"}, nullptr, "Unknown option -v"},
        {{"--verbose", "-platform"}, nullptr, "Unknown option -platform"},
        {{"--verbose=1"}, nullptr, "Unknown option --verbose=1"},
        {{"--run=render"}, nullptr, "Unknown option --run=render"},
        {{"--run"}, nullptr, "--run needs a COMMAND: render, filename, xml, float, timings, areas, screenshot"},
        {{"--run", "render", "-o"}, nullptr, "-o needs a FILE"},
        {{"--run", "render", "--output"}, nullptr, "--output needs a FILE"},
        {{"--run", "render", "-o", ""}, nullptr, "The output file's path is empty"},
        {{"-o", "p.html"}, nullptr, "-o writes the page of --run render or the picture of --run screenshot; the other commands print on stdout"},
        {{"--run", "xml", "-o", "p.html"}, nullptr,
         "-o writes the page of --run render or the picture of --run screenshot; the other commands print on stdout"},
        {{"-"}, nullptr, "The template - (stdin) needs --run: the window reads its template at each render"},
        {{"--watch", "-"}, nullptr, "The template - (stdin) needs --run: the window reads its template at each render"},
        {{"--run", "paint"}, nullptr,
         "Unknown command \"paint\" for --run; the commands are: render, filename, xml, float, timings, areas, screenshot"},
        {{"--run", "Render"}, nullptr,
         "Unknown command \"Render\" for --run; the commands are: render, filename, xml, float, timings, areas, screenshot"},
        {{"a.htm", "b.htm"}, nullptr, "Unexpected argument \"b.htm\"; the program takes one template"},
        {{""}, nullptr, "The template's path is empty"},
        {{"--watch", "--run", "render"}, nullptr,
         "--watch keeps the window open; --run prints once and ends: give one of them"},
        {{"--preview", "t.htm", "--run", "render"}, nullptr,
         "--preview opens a window; --run prints once and ends: give one of them"},
        {{"--preview=t.htm"}, nullptr, "Unknown option --preview=t.htm"},
        {{"--watch", "--preview", "t.htm"}, nullptr,
         "--preview renders its template again on every save; --watch does so in the main window: give one of them"},
        {{"--run", "filename", "/a/t.htm"}, nullptr, "--run filename takes no template; only --run render, areas and screenshot read one"},
        {{"t.htm", "--run", "xml"}, nullptr, "--run xml takes no template; only --run render, areas and screenshot read one"},
        {{"--run", "xml", "--", "-"}, nullptr, "--run xml takes no template; only --run render, areas and screenshot read one"},
        {{"--run", "float", "-"}, nullptr, "--run float takes no template; only --run render, areas and screenshot read one"},
        {{"--run", "timings", "t.htm"}, nullptr, "--run timings takes no template; only --run render, areas and screenshot read one"},
        {{}, "yes", "WORKBENCH_VERBOSE is \"yes\"; it takes 1 or 0"},
        {{"--verbose"}, "2", "WORKBENCH_VERBOSE is \"2\"; it takes 1 or 0"},
        {{"--run", "areas"}, nullptr, "--run areas needs a TEMPLATE file: its page uses the files of its folder"},
        {{"--run", "screenshot", "-"}, nullptr,
         "--run screenshot needs a TEMPLATE file: its page uses the files of its folder"},
        {{"--run", "areas", "-o", "a.txt", "t.htm"}, nullptr,
         "-o writes the page of --run render or the picture of --run screenshot; the other commands print on stdout"},
        {{"--screen", "1920x1080", "t.htm"}, nullptr,
         "--screen lays out the page of --preview, --run areas or --run screenshot; give it with one of them"},
        {{"--run", "render", "--screen", "1920x1080", "t.htm"}, nullptr,
         "--screen lays out the page of --preview, --run areas or --run screenshot; give it with one of them"},
        {{"--preview", "t.htm", "--screen"}, nullptr, "--screen needs a WxH"},
        {{"--network", "--run", "render", "t.htm"}, nullptr,
         "--network lets the window's pages load from the network; --run render shows no page: give one of them"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            Read(c.arguments, c.variable);
            // Reached only when Read returns; without it, a wrongly accepted command line would
            // pass the test in silence.
            ADD_FAILURE() << "no error";
        } catch (const ECommandLineError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

// Every text that is not two whole numbers from 1 to 16384 is refused, by
// name, whether it goes with the preview or a command of --run.
TEST(CommandLine, AScreenThatIsNoSizeIsRefused) {
    // The texts go wrong in different ways: a number below 1 or above 16384, a missing side, a
    // sign, a space, a third number, an exponent, hexadecimal or decimal notation, a digit outside
    // ASCII, another separator, and a number too large for 32 bits. A parser built on a lenient
    // number conversion would let some of them through.
    for (const char* size : {"0x5", "5x0", "1920", "1920x", "x1080", "20000x10", "10x16385", "1e3x5", "-5x5", "+5x5",
                             "5x-5", " 5x5", "5x5 ", "5 x5", "5x5x5", "0x0", "", "x", "1920*1080", "1920Ã" "1080",
                             "0x1p3x5", "99999999999x5", "5.0x5", "٣x5"}) {
        SCOPED_TRACE(size);
        // Both beginnings may go with --screen, so the error can come only from the size and not
        // from a clash of options.
        for (const std::vector<const char*>& before :
             {std::vector<const char*>{"--preview"}, std::vector<const char*>{"--run", "screenshot"}}) {
            std::vector<const char*> arguments = before;
            arguments.insert(arguments.end(), {"--screen", size, "t.htm"});
            try {
                Read(arguments);
                ADD_FAILURE() << "no error";
            } catch (const ECommandLineError& e) {
                // The refused text is quoted as it was typed, spaces included: " 5x5" keeps its
                // leading space in the message.
                EXPECT_EQ(e.Message(), "\"" + std::string(size) +
                                           "\" is no screen size: --screen takes WIDTHxHEIGHT, two whole "
                                           "numbers from 1 to 16384, such as 1920x1080");
            }
        }
    }
}

// The screen's size read back against a model written apart: every text of
// digits around an 'x' whose numbers are from 1 to 16384 is read as those
// numbers, any text with anything else in it is not.
TEST(ScreenSize, ReadsTheSizesThatAModelReads) {
    // The seed is written into every failure message below, because the texts tried depend on it.
    const unsigned seed = BaseSeed("SCREEN_SIZE_SEED", std::random_device{}());
    std::mt19937 random(seed);
    // The digits must stay the first ten characters: the loop draws its other characters from
    // index 10 on.
    const std::string alphabet = "0123456789xX+- .e";
    // Splits at the first x of either case. A second one falls into the right side and is refused
    // there as no digit: "5x5x5" gives "5" and "5x5".
    auto model = [](const std::string& text) -> std::optional<std::pair<long, long>> {
        const auto x = text.find_first_of("xX");
        if (x == std::string::npos) return std::nullopt;
        const std::string a = text.substr(0, x), b = text.substr(x + 1);
        for (const std::string& side : {a, b}) {
            // Five digits are enough for 16384, and the limit keeps stol from overflowing. It
            // counts leading zeros too, so "00001x5" is a size and "000001x5" is none, and the
            // parser has to agree.
            if (side.empty() || side.size() > 5) return std::nullopt;
            // The cast matters because isdigit is undefined for a negative char.
            for (char c : side)
                if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        }
        const long w = std::stol(a), h = std::stol(b);
        if (w < 1 || h < 1 || w > 16384 || h > 16384) return std::nullopt;
        return std::pair(w, h);
    };
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        // The longest size has 11 characters, five digits on each side of the x, so a length of 12
        // also tries texts that are too long by one.
        const int length = std::uniform_int_distribution<int>(0, 12)(random);
        for (int j = 0; j < length; ++j) {
            // Mostly digits, so that many texts are sizes.
            const bool digit = std::uniform_int_distribution<int>(0, 3)(random) > 0;
            text += digit ? static_cast<char>('0' + std::uniform_int_distribution<int>(0, 9)(random))
                          : alphabet[std::uniform_int_distribution<std::size_t>(10, alphabet.size() - 1)(random)];
        }
        const auto expected = model(text);
        const auto read = ParseScreenSize(text);
        // An ASSERT, since the lines below read expected through its pointer operator, which is
        // valid only when both sides agree that there is a size.
        ASSERT_EQ(read.has_value(), expected.has_value()) << "\"" << text << "\", seed " << seed;
        if (read) {
            EXPECT_EQ(read->width, expected->first) << text << ", seed " << seed;
            EXPECT_EQ(read->height, expected->second) << text << ", seed " << seed;
        }
    }
}

// Tests the fit and the caption together. The expected scale is the smaller of the two ratios, as
// a rounded percentage: 1920x1080 in 1280x1024 gives 1280/1920 = 0.667 and 1024/1080 = 0.948,
// hence 67%. The 800x600 row shows that a page is also scaled up, to 200%.
TEST(ScreenSize, TheCaptionNamesTheSizeAndTheScaleFitted) {
    struct Case {
        TScreenSize screen;
        int width, height;
        const char* caption;
    } const cases[] = {
        {{1920, 1080}, 1024, 576, "1920\u00D71080 at 53%"},
        {{1920, 1080}, 1280, 1024, "1920\u00D71080 at 67%"},
        {{1080, 1920}, 1280, 1024, "1080\u00D71920 at 53%"},
        {{800, 600}, 1600, 1200, "800\u00D7600 at 200%"},
        {{1366, 768}, 1366, 900, "1366\u00D7768 at 100%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenCaptionText(c.screen, FitScale(c.screen, c.width, c.height)), c.caption) << c.caption;
    // An area of no size would give a scale of 0; exactly 1 is expected instead.
    EXPECT_EQ(FitScale({1920, 1080}, 0, 0), 1.0);
}

// Looks for the words in the text, not for their meaning, so a new option or command has to be
// added to this list by hand.
TEST(CommandLine, TheUsageNamesEveryOptionAndCommandItTakes) {
    const std::string& usage = Usage();
    // rfind with position 0 can match at the very start only, which makes this a test of the
    // prefix.
    EXPECT_EQ(usage.rfind("Usage: workbench ", 0), 0u) << usage;
    for (const char* word : {"--watch", "--preview TEMPLATE", "--run COMMAND", "-o, --output FILE", "--verbose",
                             "--help", "--version", "render", "filename", "xml", "float", "timings",
                             "areas", "screenshot", "--screen WxH",
                             "WORKBENCH_VERBOSE", "Exit status"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    std::size_t start = 0;
    // Measures each line without its break, in bytes, against a limit of 79. Text after the last
    // line break is not measured, as the loop ends where no further break is found.
    for (std::size_t end = usage.find('\n'); end != std::string::npos; start = end + 1, end = usage.find('\n', start))
        EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
}

// Each row gives the argument, the folder it is taken from and the UTF-16 name expected of the
// two.
TEST(TemplateFileName, AbsolutePathsStandRelativeOnesAreTakenFromTheFolder) {
    struct Case {
        const char* argument;
        const char* folder;
        const char16_t* fileName;
    };
    // The names are joined, not resolved: "../" and "./" stay in the result, and a slash is added
    // only where the folder does not end in one. "D:t.htm" has no backslash after the colon and so
    // counts as relative. A byte that is not UTF-8 becomes 0xDC00 plus its value, so FF gives
    // DCFF. The literal before "3.htm" is split because the 3 would otherwise be read as part of
    // the hex escape.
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
