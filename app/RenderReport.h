// What the program says of a render beside the page: the template's name as
// a caption shows it, and a failed render's error as the preview's bar and
// the log under --watch show it. No window is needed here.
#pragma once

#include <exception>

#include "rtl/System.h"

// The name of the template's file, without its folder, for showing it.
WideString TemplateName(const WideString& fileName);

// A failed render, told in the form the error bar shows it.
struct TRenderErrorReport {
    // Where and why, as far as the error knows:
    // "<name>, line <l>, column <c>: <reason>", or "<name>: <message>".
    WideString heading;
    // The line of the template where the parser stopped, as the bar shows
    // it (a tab as the spaces up to the next column of four, other control
    // characters as spaces), or empty when the error names no line.
    WideString line;
    // The UTF-16 unit of line under which the mark goes (its length: just
    // after its end), -1 when there is no line or no column.
    int markIndex = -1;
};

// The report of the error that a render of the template at fileName raised:
// a parse error (the file missing, unreadable or not well-formed) with
// what it knows of the place, any other error with its message.
TRenderErrorReport DescribeRenderError(const std::exception_ptr& error, const WideString& fileName);

// The report as one line of the log, in the code page of the thread's
// locale: its heading.
AnsiString RenderErrorLogLine(const TRenderErrorReport& report);
