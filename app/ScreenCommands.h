// The commands of --run that lay the page out in the HTML engine, as the
// preview lays it out, with no display: the toolkit draws offscreen.
//
//   areas       the play areas of the template laid out at the screen, one
//               line each on out (app/PlayAreaBoxes.h)
//   screenshot  a PNG of the page at the screen at 100%, on out or into the
//               output file, whole or not at all
//
// The template renders as the preview renders it, its leading comment
// going nowhere; its page is served and reaches the network as the
// preview's does. The page is taken once it has loaded (its style sheets,
// pictures and frames), its fonts are ready and its scripts have run for
// SettleMs more.
#pragma once

#include <ostream>

#include "app/CommandLine.h"
#include "rtl/System.h"

inline constexpr int SettleMs = 100;
// How long a page may take to settle before the command gives up on it.
inline constexpr int SettleTimeoutMs = 60000;

// Runs options.command for the template at templateFileName. Returns 0; 1
// after an error, said on err: a render's diagnostic lines and the error
// box's text, as --run render says them, with no output file written; 1
// too when the toolkit cannot start. programName must live as long as the
// process.
int RunScreenCommand(char* programName, const StartOptions& options, const WideString& templateFileName,
                     std::ostream& out, std::ostream& err);
