/*
 * Makes a caught render error into a heading, file name and message, from which the log line is
 * built.
 */
#include "app/RenderReport.h"

#include <filesystem>

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "xmldom/XMLDoc.h"

WideString TemplateName(const WideString& fileName) {
    return Utf8ToWide(std::filesystem::path(XMLDocFilePath(fileName)).filename().string());
}

TRenderErrorReport DescribeRenderError(const std::exception_ptr& error, const WideString& fileName) {
    TRenderErrorReport report;
    const AnsiString message = ExceptionMessage(error);
    // Without a line break find_first_of gives npos, so substr keeps the whole message.
    report.heading = TemplateName(fileName) + u": " + AnsiToWide(message.substr(0, message.find_first_of("\r\n")));
    return report;
}

AnsiString RenderErrorLogLine(const TRenderErrorReport& report) { return WideToAnsi(OneLine(report.heading, 1000)); }
