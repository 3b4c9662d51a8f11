// Run-time routines of the class library that the commands rely on.
#pragma once

#include <cstdint>
#include <exception>
#include <string_view>

#include "System.h"

// File-name part of a path: everything after the last '\' or ':', or the
// whole path when it has neither.
AnsiString ExtractFileName(const AnsiString& path);
// Replaces the extension of name by ext: when the last of '.', '\' and ':' in
// name is a '.', everything from that '.' on is replaced; otherwise ext is
// appended. ChangeFileExt(name, "") removes the extension.
AnsiString ChangeFileExt(const AnsiString& name, const AnsiString& ext);

// The file-system path (UTF-8) of a file named as the program names files:
// a Windows drive path X:\a\b becomes /mnt/x/a/b (backslashes to slashes,
// the drive letter in lower case); any other path stands as it is. A byte of
// the file system's that is not UTF-8 stands in name as the lone surrogate
// FileNameToWide makes of it (rtl/CodePage.h), and is that byte again here.
std::string DriveMappedPath(std::u16string_view name);

// Replaces the first occurrence of from in text by to, case-sensitively.
// Later occurrences stay. An empty from changes nothing.
AnsiString ReplaceFirst(const AnsiString& text, const AnsiString& from, const AnsiString& to);
// True when text begins with prefix, compared byte for byte.
bool StartsStr(const AnsiString& prefix, const AnsiString& text);

// ASCII letters in lower case; every other byte as it is, whatever the
// locale.
constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// True when a and b are the same text but for the case of ASCII letters;
// other bytes compare exactly.
bool SameTextAscii(std::string_view a, std::string_view b);

// A text as a message or a log line quotes it, on one line: each run of line
// breaks (CR, LF, U+2028, U+2029) becomes one space, and a text that goes on
// after max UTF-16 units is cut there, never inside a surrogate pair, and
// ends in "...".
WideString OneLine(std::u16string_view text, std::size_t max);

// printf-style formatting; the program uses "%d" and "%u" only.
AnsiString Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// General float-to-text with 15 significant digits: the digits of the exact
// decimal expansion, rounded half up on the 16th; fixed notation for
// 0.0001 <= |v| < 1E15, else scientific ("1E15", "1.5E-5"); zero of either
// sign is "0"; NaN and infinities are "NAN", "INF" and "-INF". The decimal
// separator is the thread locale's (LC_NUMERIC), '.' where it names none.
AnsiString FloatToStr(long double value);
// The decimal separator of the thread's locale.
AnsiString DecimalSeparator();

// Reads pairs of hex digits from the zero-terminated text into buffer, at
// most size bytes, and returns how many were written. A pair stops the
// conversion when either character lies outside '0'..'f'; inside that range a
// character that is no hex digit counts as -1 and the byte is taken modulo
// 256. Never reads past the terminator; bytes past the count keep their
// value; size <= 0 writes nothing.
int HexPairsToBytes(const char* text, void* buffer, int size);

// Milliseconds of a monotonic clock as an unsigned 32-bit count that wraps.
uint32_t GetTickCount();

// The standard error box's text: the message with a full stop appended when
// its last character sorts after '.'.
AnsiString ErrorBoxMessage(const AnsiString& message);
// The application title from the program file's path: the file name up to its
// first '.', every letter after the first in lower case.
AnsiString ApplicationTitle(const AnsiString& programPath);
// The running program file's full path (/proc/self/exe), or the name it was
// started by when that cannot be read.
AnsiString ProgramPath();
// The running program's title, ApplicationTitle(ProgramPath()), read once.
const AnsiString& ProgramTitle();
// The program's name, which every message of its own on stderr begins with.
inline constexpr char ProgramName[] = "workbench";
// Such a message as its line shows it, without the line break:
// "workbench: " and the error box's text of message.
AnsiString ProgramMessage(const AnsiString& message);
// What the error box says for an error: Message() of an Exception, what() of
// any other standard exception, "Unknown exception" for anything else.
AnsiString ExceptionMessage(std::exception_ptr error);
