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
// True when text is UTF-8 throughout, as Utf8ToWide reads it: no byte of it
// would become U+FFFD, so WideToUtf8(Utf8ToWide(text)) gives text back.
bool IsUtf8(std::string_view text);
// One character of UTF-8 as Utf8ToWide and IsUtf8 read it, for a reader
// that goes through a text a character at a time: the length in bytes of
// the sequence at p, whose first byte is 0x80 or above, with its code point
// in codePoint; 0 where no character starts there (a stray or cut-short
// sequence, an overlong form, a surrogate, above U+10FFFF). Nothing from
// end on is read.
int Utf8SequenceAt(const unsigned char* p, const unsigned char* end, char32_t& codePoint);

// A file name as the file system holds it (bytes, UTF-8 where they are)
// <-> UTF-16, so that every name comes back as it was: valid UTF-8 is
// decoded as Utf8ToWide decodes it, each other byte b becomes the lone
// surrogate U+DC00 + b (U+DC80..U+DCFF), and WideToFileName turns such a
// surrogate back into its byte. Shown as text (WideToAnsi, WideToUtf8) such
// a surrogate is a replacement character. Any other lone surrogate becomes
// U+FFFD in the name, as in WideToUtf8.
WideString FileNameToWide(std::string_view name);
std::string WideToFileName(std::u16string_view name);

// UTF-16 surrogates: a high one (U+D800..U+DBFF) followed by a low one
// (U+DC00..U+DFFF) stands for one code point above U+FFFF.
constexpr bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
// True when text holds a high and a low surrogate at at and at + 1.
constexpr bool IsSurrogatePairAt(std::u16string_view text, std::size_t at) {
    return at + 1 < text.size() && IsHighSurrogate(text[at]) && IsLowSurrogate(text[at + 1]);
}
constexpr char32_t CodePointOfPair(char16_t high, char16_t low) {
    return 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
}
// Appends a code point (at most U+10FFFF) as one UTF-16 unit, or as a pair.
void AppendUtf16(WideString& out, char32_t codePoint);
