// The standard error box: the text, the caption, an error icon and OK, modal
// to the whole program. A long path in the text wraps only after one of its
// slashes or backslashes, and Ctrl+C copies the caption, the text and the
// button as plain text. Handlers.h decides when it is shown.
#pragma once

#include "rtl/System.h"

class QWidget;

// Shows the box over parent (none: over nothing) and returns once it is
// closed. The toolkit must be running.
void ExecErrorBox(const AnsiString& caption, const AnsiString& text, QWidget* parent);
