// What the program says of a render beside the page: the template's name as
// a caption shows it, and a failed render's error as the preview's bar, the
// log under --watch and --run render show it. No window is needed here.
#pragma once

#include <exception>

#include "rtl/System.h"

// The name of the template's file, without its folder, for showing it.
WideString TemplateName(const WideString& fileName);

// Where a render's error lies and why: a parse error's line and column (0
// where it names none), its reason and its text of the line (whose first
// character is at column srcTextLinePos); any other error's message, its
// first line, with no place.
struct TRenderErrorPlace {
    int line = 0;
    int column = 0;
    WideString reason;
    WideString srcText;
    int srcTextLinePos = 1;
};
TRenderErrorPlace RenderErrorPlace(const std::exception_ptr& error);

// The line of text a parse error names, as the bar shows it: a tab as the
// spaces up to the next column of four, any other control character as a
// space, and "…" in front where the error's text of the line begins after
// the line's start; the mark goes under the UTF-16 unit markIndex of text
// (its length: just behind its end), -1 without a column.
struct TQuotedLine {
    WideString text;
    int markIndex = -1;
};
// srcText: the line's text as the error holds it, whose first character is
// at column srcTextLinePos of the line; linePos: the error's column, 0 when
// it names none. Columns count code points from 1.
TQuotedLine QuoteErrorLine(std::u16string_view srcText, int srcTextLinePos, int linePos);

// A failed render, told in the forms it is shown in.
struct TRenderErrorReport {
    // Where and why, for the bar: "<name>, line <l>, column <c>: <reason>",
    // as far as the error knows its place.
    WideString heading;
    // The line the parser stopped in, with its mark; empty when the error
    // names no line.
    TQuotedLine line;
    // For the log, in one line as --run render begins its error:
    // "<name>:<l>:<c>: error: <reason>".
    WideString diagnostic;
};

// The report of the error that a render of the template at fileName raised.
TRenderErrorReport DescribeRenderError(const std::exception_ptr& error, const WideString& fileName);
