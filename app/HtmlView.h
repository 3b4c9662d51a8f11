// Writing markup into the HTML view. Nothing here needs a window: the view
// is reached through its dispatch interface (vcl/core/HtmlViewInterfaces.h).
#pragma once

#include <functional>

#include "rtl/System.h"
#include "vcl/core/ComTypes.h"

// The start page: an empty page whose body asks for no scroll bars.
inline const AnsiString StartPageMarkup = "<html><body scroll='no'><body><html>";

// Writes the 8-bit markup into the view's current document and closes it:
// the markup goes to the document as a one-element variant array holding it
// in UTF-16 (the thread locale's code page), then the document is closed.
// Where that code page is UTF-8, the markup is UTF-8 throughout and the
// document takes UTF-8 (IHTMLDocumentUtf8), its bytes go as they are instead.
// A failed call raises EOleSysError with its result code; a view without a
// document raises Exception, a document without the HTML interface
// EIntfCastError. Nothing is kept once it returns.
void WriteHtmlToView(IDispatch& view, const AnsiString& markup);

// A writer of markup into the view, for the commands that show a page.
std::function<void(const AnsiString& markup)> HtmlViewWriter(IDispatch& view);
