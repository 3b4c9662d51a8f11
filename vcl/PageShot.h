// The HTML view without a window of the program's: its page laid out at a
// screen's size, waited for until it has settled, and read back as a
// picture or through a script. For --run areas and --run screenshot.
#pragma once

#include <optional>
#include <string>

class TWebBrowser;

// The toolkit draws offscreen, on no display: before
// TApplication::Initialize. A platform named offscreen already (with its
// options) stays as it is.
void DrawWithoutDisplay();

// Shows the view's control alone in a window of its own, whose inside is
// width×height pixels, the page at 100%: its CSS viewport is that size.
void ShowAlone(TWebBrowser& browser, int width, int height);

// Runs the toolkit's events until the page given last has loaded (its
// style sheets, pictures and frames: the load's end), the fonts it uses are
// ready, settleMs have passed after that, for its scripts, and the engine
// has drawn a frame since; false when timeoutMs pass first.
bool WaitForSettledPage(TWebBrowser& browser, int settleMs, int timeoutMs);

// Runs script (UTF-8) in the view's own world of the page and waits for its
// result as a text; none when timeoutMs pass first.
std::optional<std::string> RunPageScriptAndWait(TWebBrowser& browser, const std::string& script, int timeoutMs);

// What the view shows now, as a PNG file's bytes.
std::string ViewPng(const TWebBrowser& browser);
