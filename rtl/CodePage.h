// Conversions between 8-bit text in the code page of the thread's locale and
// UTF-16, and between UTF-8 and UTF-16.
//
// The code page is the one nl_langinfo(CODESET) names for the thread's
// current locale (uselocale), so the C/POSIX locale is plain ASCII. A
// character that the target code page lacks becomes '?'; a byte sequence that
// is invalid in the source code page becomes U+FFFD. Nothing is dropped.
#pragma once

#include <string_view>

#include "System.h"

AnsiString WideToAnsi(std::u16string_view text);
WideString AnsiToWide(std::string_view text);

// The code set name of the thread's locale, e.g. "UTF-8" or "ANSI_X3.4-1968".
const char* CurrentCodeSet();
// True when the thread's locale uses UTF-8 as its code page.
bool CodeSetIsUtf8();

// UTF-8 <-> UTF-16 without a locale. Invalid UTF-8 becomes U+FFFD per bad
// byte; a lone surrogate becomes U+FFFD in UTF-8.
WideString Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::u16string_view text);
