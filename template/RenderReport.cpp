#include "template/RenderReport.h"

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "xmldom/XMLDoc.h"

namespace {

// The numbers as text, in UTF-16.
WideString Number(int n) { return Utf8ToWide(std::to_string(n)); }

}  // namespace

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
    place.reason = AnsiToWide(message.substr(0, message.find_first_of("\r\n")));
    return place;
}

std::string RenderDiagnostic(std::string_view file, const TRenderErrorPlace& place) {
    std::string line = IsUtf8(file) ? std::string(file) : WideToUtf8(Utf8ToWide(file));
    if (place.line > 0) {
        line += ":" + std::to_string(place.line);
        if (place.column > 0) line += ":" + std::to_string(place.column);
    }
    return line + ": error: " + WideToUtf8(place.reason);
}

TQuotedLine QuoteErrorLine(std::u16string_view srcText, int srcTextLinePos, int linePos) {
    constexpr int TabWidth = 4;
    TQuotedLine quoted;
    if (srcTextLinePos > 1) quoted.text = u"\u2026";
    int column = srcTextLinePos;  // of the line
    int shown = 0;                // characters shown, for the tab stops
    for (std::size_t i = 0; i < srcText.size(); ++column) {
        const std::size_t length = IsSurrogatePairAt(srcText, i) ? 2 : 1;
        if (column == linePos) quoted.markIndex = static_cast<int>(quoted.text.size());
        const char16_t c = srcText[i];
        if (c == u'\t') {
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
    if (place.line > 0) report.line = QuoteErrorLine(place.srcText, place.srcTextLinePos, place.column);
    return report;
}
