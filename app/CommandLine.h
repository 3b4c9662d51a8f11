// The program's command line, and the one setting it reads from the
// environment.
//
//   workbench [--verbose]
//
//   --verbose   the toolkit and the HTML engine print all their diagnostics
//               on stderr, not only real errors; WORKBENCH_VERBOSE=1 does
//               the same
#pragma once

#include "rtl/System.h"

struct StartOptions {
    bool verbose = false;
};

// A command line that cannot be followed.
class ECommandLineError : public Exception {
public:
    using Exception::Exception;
};

// Reads the arguments after the program's name (argv[1] on) and the value of
// WORKBENCH_VERBOSE (null when it is not set). Raises ECommandLineError for
// an unknown option, an argument, or a value of WORKBENCH_VERBOSE other than
// 1, 0 or nothing.
StartOptions ReadStartOptions(int argc, const char* const* argv, const char* verboseVariable);
