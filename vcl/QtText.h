// Texts between the program and the toolkit: the program's 8-bit text in the
// code page of the thread's locale, the toolkit's QString in UTF-16.
#pragma once

#include <string_view>

#include "rtl/System.h"

class QString;

QString ToQt(const AnsiString& text);
AnsiString FromQt(const QString& text);
// The UTF-16 units of text, where they lie.
std::u16string_view Utf16Of(const QString& text);
