/*
 * Converts between the program's 8-bit text and QString, going through UTF-16 both ways.
 */
#include "vcl/QtText.h"

#include <QString>

#include "rtl/CodePage.h"

QString ToQt(const AnsiString& text) { return QString::fromStdU16String(AnsiToWide(text)); }

AnsiString FromQt(const QString& text) { return WideToAnsi(Utf16Of(text)); }

// The view points into the string's own buffer, so it holds only while text lives unchanged.
std::u16string_view Utf16Of(const QString& text) {
    return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}
