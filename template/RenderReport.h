// What the program says of a failed render, in every form a front end shows
// it: the error box's error itself, the preview's bar (a heading and the
// line with a mark under the column), and the one-line diagnostic that the
// log under --watch and --run render's stderr begin with. No window is
// needed here.
#pragma once

#include <exception>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/System.h"
#include "template/TemplateFile.h"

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

// The lines of a text, without their line breaks: LF, or CR LF.
std::vector<std::string> TextLines(std::istream& in);

// The diagnostic line that editors and build logs read, in UTF-8 throughout:
// "FILE:LINE:COLUMN: SEVERITY: MESSAGE", a line or column of 0 (unknown)
// left out, and the column without a line. file: the file as it is to be
// named, as the file system has it; a byte of it that is not UTF-8 shows as
// U+FFFD. Every diagnostic line of the program is made here.
std::string DiagnosticLine(std::string_view file, int line, int column, std::string_view severity,
                           std::string_view message);
// The render error's line: DiagnosticLine of file and place, an error.
std::string RenderDiagnostic(std::string_view file, const TRenderErrorPlace& place);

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
    // What the render raised, for a front end that passes it on (Button1's
    // error box) or shows its message.
    std::exception_ptr error;
    // The file as the diagnostic names it, and where in it and why.
    std::string file;
    TRenderErrorPlace place;
    // For the bar: "<name>, line <l>, column <c>: <reason>", as far as the
    // error knows its place, with the file's name without its folder.
    WideString heading;
    // The line the parser stopped in, with its mark; empty when the error
    // names no line.
    TQuotedLine line;
    // RenderDiagnostic of file and place.
    std::string diagnostic;
    // Every place the error stands at, a diagnostic line each, the first
    // that one: several where the template has several faults of one kind.
    std::vector<std::string> diagnostics;
};

// The report of the error that a render of the template file raised. The
// diagnostic names the file as shownAs, or by its name without its folder
// when shownAs is empty.
TRenderErrorReport DescribeRenderError(const std::exception_ptr& error, const TTemplateFile& file,
                                       std::string_view shownAs = {});

// The report of a render stopped at a div without an id, which names each
// such div where the template has it: at the lines given (as the tree has
// them), the columns found in the file's text. The error stays the one
// raised, for the error box.
TRenderErrorReport DescribeDivsWithoutId(const std::exception_ptr& error, const TTemplateFile& file,
                                         std::string_view shownAs, const std::vector<int>& lines);
// Its reason.
inline constexpr char DivWithoutIdReason[] = "a div without an id attribute; play areas are found by their id";
