// One button's command without a window (workbench --run): the document
// object is made with the settings the main window's stored description gives
// it, the command runs as the button would run it, and what the window would
// show is printed instead:
//
//   render    the page that the HTML view would get, on out (or into the
//             output file); the log lines it adds, on err
//   filename  the caption
//   xml       the log lines
//   float     the caption
//   timings   the four timing lines, each as soon as it is measured
//
// Texts are printed as the log and the caption hold them, in the code page of
// the thread's locale; each log line and the caption end in '\n', and a line
// break inside a logged text is a '\n' too, as the log shows it as several
// lines. The page is made in UTF-8 whatever the locale, so that no character
// is lost: byte for byte what the view gets under a UTF-8 locale, its XML
// declaration, if it has one, naming UTF-8.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "app/CommandLine.h"
#include "rtl/System.h"

struct RunRequest {
    TRunCommand command = TRunCommand::Render;
    // The document object's FileName in place of the stored one.
    std::optional<WideString> templateFileName;
    // Read the template from this file descriptor (stdin) instead, parsed
    // as it arrives; -1: not.
    int templateFd = -1;
    // The template as a diagnostic names it: as the command line gave it.
    // Empty: the file-system path of the file that the document object
    // reads.
    std::string templateShownAs;
    // render: the file that gets the page instead of out.
    std::optional<std::string> outputFile;
};

// Runs the request's command. Returns 0; after an error, what was shown
// until then stays printed and it returns 1. An error of the render prints
// first a diagnostic in UTF-8 that editors and build logs read,
// "FILE:LINE:COLUMN: error: REASON" (without the numbers it does not know;
// one for each place, where the template has several faults of one kind),
// then the standard error box's text, each ending in '\n'; the output file is
// then left as it was. Any other error prints the program's message, its
// name and the box's text (ProgramMessage).
int RunCommand(const RunRequest& request, std::ostream& out, std::ostream& err);
