/*
 * Turns the exception that ended a render into the texts shown for it. RenderErrorPlace reduces
 * the exception to a place and a reason, and DescribeRenderError builds the heading, the quoted
 * line and the diagnostic from that. DescribeDivsWithoutId starts from such a report and puts one
 * diagnostic per given line in its stead, reading the template's text again to find the columns. A
 * line or column of 0 stands for an unknown one throughout, and the texts leave it out.
 */
#include "template/RenderReport.h"

#include <fstream>

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "xmldom/XMLDoc.h"

namespace {

// The numbers as text, in UTF-16.
WideString Number(int n) { return Utf8ToWide(std::to_string(n)); }

}  // namespace

// The exception is rethrown because an exception_ptr shows its type only to a catch clause;
// anything but a parse error falls through to the general message.
TRenderErrorPlace RenderErrorPlace(const std::exception_ptr& error) {
    TRenderErrorPlace place;
    try {
        std::rethrow_exception(error);
    } catch (const EDOMParseError& parse) {
        place.line = parse.Line();
        place.column = parse.Line() > 0 ? parse.LinePos() : 0;
        place.reason = parse.Reason();
        place.srcText = parse.SrcText();
        place.srcTextLinePos = parse.SrcTextLinePos();
        return place;
    } catch (...) {
    }
    const AnsiString message = ExceptionMessage(error);
    // A message of one line has no break to find, and substr with npos then keeps it whole.
    place.reason = AnsiToWide(message.substr(0, message.find_first_of("\r\n")));
    return place;
}

std::vector<std::string> TextLines(std::istream& in) {
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // getline ends a line at LF only, so the CR of a CR LF is still there; just one is taken
        // off.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string DiagnosticLine(std::string_view file, int line, int column, std::string_view severity,
                           std::string_view message) {
    std::string text = IsUtf8(file) ? std::string(file) : WideToUtf8(Utf8ToWide(file));
    if (line > 0) {
        text += ":" + std::to_string(line);
        if (column > 0) text += ":" + std::to_string(column);
    }
    return text.append(": ").append(severity).append(": ").append(message);
}

std::string RenderDiagnostic(std::string_view file, const TRenderErrorPlace& place) {
    return DiagnosticLine(file, place.line, place.column, "error", WideToUtf8(place.reason));
}

TQuotedLine QuoteErrorLine(std::u16string_view srcText, int srcTextLinePos, int linePos) {
    constexpr int TabWidth = 4;
    TQuotedLine quoted;
    if (srcTextLinePos > 1) quoted.text = u"\u2026";
    int column = srcTextLinePos;  // of the line
    int shown = 0;                // characters shown, for the tab stops
    for (std::size_t i = 0; i < srcText.size(); ++column) {
        const std::size_t length = IsSurrogatePairAt(srcText, i) ? 2 : 1;
        // Taken before the character is appended, so the index counts the ellipsis and the widened
        // tabs. With srcText "abcd" from column 10 and linePos 12, the mark is at 3, under the c
        // behind the ellipsis, a and b.
        if (column == linePos) quoted.markIndex = static_cast<int>(quoted.text.size());
        const char16_t c = srcText[i];
        if (c == u'\t') {
            // At least one space is added, so a tab that stands on a stop fills four. After "ab"
            // the count goes from 2 to 4, which gives two spaces.
            do {
                quoted.text += u' ';
            } while (++shown % TabWidth != 0);
        } else {
            if (length == 1 && (c < 0x20 || (c >= 0x7F && c < 0xA0)))
                quoted.text += u' ';
            else
                quoted.text.append(srcText.substr(i, length));
            ++shown;
        }
        i += length;
    }
    // A column behind the text's last character: the mark just behind it.
    if (linePos > 0 && quoted.markIndex < 0 && linePos >= column) quoted.markIndex = static_cast<int>(quoted.text.size());
    return quoted;
}

TRenderErrorReport DescribeRenderError(const std::exception_ptr& error, const TTemplateFile& file,
                                       std::string_view shownAs) {
    TRenderErrorReport report;
    report.error = error;
    report.place = RenderErrorPlace(error);
    const TRenderErrorPlace& place = report.place;
    const WideString name = file.Name();
    report.file = shownAs.empty() ? WideToUtf8(name) : std::string(shownAs);
    report.heading = name;
    if (place.line > 0) {
        report.heading += u", line " + Number(place.line);
        if (place.column > 0) report.heading += u", column " + Number(place.column);
    }
    report.heading += u": " + place.reason;
    report.diagnostic = RenderDiagnostic(report.file, place);
    report.diagnostics = {report.diagnostic};
    if (place.line > 0) report.line = QuoteErrorLine(place.srcText, place.srcTextLinePos, place.column);
    return report;
}

namespace {

// The lines of the file, without their line breaks; none where it cannot be
// read or is not UTF-8 (its columns are not found then).
std::vector<std::string> FileLines(const std::string& path) {
    // A file that does not open leaves the stream failed, and TextLines then returns no lines.
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::string> lines = TextLines(in);
    for (const std::string& line : lines)
        if (!IsUtf8(line)) return {};
    return lines;
}

// The column, in characters from 1, of the index-th start tag of a div
// without an id on the line; 0 where there is none.
int ColumnOfDivWithoutId(const std::string& line, int index) {
    // Tags that have an id are passed over before index counts down. In <div id="A"><div><div>
    // with index 1, the first is skipped for its id, the second uses up the index, and the third,
    // at offset 17, gives column 18.
    for (std::size_t at = line.find("<div"); at != std::string::npos; at = line.find("<div", at + 1)) {
        const char after = at + 4 < line.size() ? line[at + 4] : '>';
        // The name must end here, or "<divider" would count as a div; a tag name at the line's end
        // counts as ended.
        if (std::string_view(" \t\r\n/>").find(after) == std::string_view::npos) continue;
        const std::size_t end = line.find('>', at);
        const std::string tag = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (tag.find(" id=") != std::string::npos || tag.find("\tid=") != std::string::npos) continue;
        if (index-- > 0) continue;
        // UTF-8 continuation bytes (10xxxxxx) are not counted, so a two-byte character before the
        // tag moves it by one column, not two.
        int column = 1;
        for (std::size_t i = 0; i < at; ++i)
            if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
        return column;
    }
    return 0;
}

}  // namespace

TRenderErrorReport DescribeDivsWithoutId(const std::exception_ptr& error, const TTemplateFile& file,
                                         std::string_view shownAs, const std::vector<int>& lines) {
    TRenderErrorReport report = DescribeRenderError(error, file, shownAs);
    if (lines.empty()) return report;
    const std::vector<std::string> text = FileLines(file.Path());
    report.diagnostics.clear();
    int previous = 0, onLine = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        TRenderErrorPlace place;
        place.line = lines[i];
        place.reason = Utf8ToWide(DivWithoutIdReason);
        onLine = place.line == previous ? onLine + 1 : 0;
        previous = place.line;
        // Without the file's text, or with a line beyond its end, the place keeps column 0 and the
        // diagnostic names the line alone.
        if (place.line > 0 && static_cast<std::size_t>(place.line) <= text.size()) {
            const std::string& source = text[static_cast<std::size_t>(place.line) - 1];
            place.column = ColumnOfDivWithoutId(source, onLine);
            place.srcText = Utf8ToWide(source);
        }
        report.diagnostics.push_back(RenderDiagnostic(report.file, place));
        // Only the first place feeds the heading, the quoted line and the single diagnostic; the
        // later ones add to diagnostics.
        if (i > 0) continue;
        report.place = place;
        report.diagnostic = report.diagnostics.front();
        report.heading = file.Name();
        if (place.line > 0) {
            report.heading += u", line " + Number(place.line);
            if (place.column > 0) report.heading += u", column " + Number(place.column);
        }
        report.heading += u": " + place.reason;
        report.line = place.line > 0 && !place.srcText.empty() ? QuoteErrorLine(place.srcText, 1, place.column)
                                                               : TQuotedLine();
    }
    return report;
}
