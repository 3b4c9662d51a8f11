// One button's command without a window (workbench --run): the document
// object is made with the settings the main window's stored description gives
// it, the command runs as the button would run it, and what the window would
// show is printed instead:
//
//   render    the log lines it adds, then the markup that the HTML view would get
//   filename  the caption
//   xml       the log lines
//   float     the caption
//   timings   the four timing lines, each as soon as it is measured
//
// Texts are printed as the log and the caption hold them, in the code page of
// the thread's locale; each log line and the caption end in '\n', and a line
// break inside a logged text is a '\n' too, as the log shows it as several
// lines. The markup is printed as the view gets it, byte for byte.
#pragma once

#include <optional>
#include <ostream>

#include "app/CommandLine.h"
#include "rtl/System.h"

// Runs command, with templateFileName in place of the stored template path
// when there is one. Returns 0; after an error, what was shown until then
// stays printed, the standard error box's text and '\n' go to err, and it
// returns 1.
int RunCommand(TRunCommand command, const std::optional<WideString>& templateFileName, std::ostream& out,
               std::ostream& err);
