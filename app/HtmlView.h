// Writing markup into the HTML view. Nothing here needs a window: the view
// is reached through its dispatch interface (vcl/core/HtmlViewInterfaces.h).
#pragma once

#include <functional>
#include <string>

#include "rtl/System.h"
#include "vcl/core/ComTypes.h"

// The start page: an empty page whose body asks for no scroll bars.
inline const AnsiString StartPageMarkup = "<html><body scroll='no'><body><html>";

// Writes the 8-bit markup into the view's current document and closes it:
// the markup goes to the document as a one-element variant array holding it
// in UTF-16 (the thread locale's code page), then the document is closed.
// The page stands for file (a file-system path; empty: none), whose folder
// its relative addresses name, where the document takes a file
// (IHTMLDocumentFile).
// Where that code page is UTF-8, the markup is UTF-8 throughout and the
// document takes UTF-8 (IHTMLDocumentUtf8), its bytes go as they are instead.
// A failed call raises EOleSysError with its result code; a view without a
// document raises Exception, a document without the HTML interface
// EIntfCastError. Nothing is kept once it returns.
void WriteHtmlToView(IDispatch& view, const AnsiString& markup, const std::string& file = {});

// A writer of pages into the view, for the commands that show one: each page
// in one call, its markup and the file it stands for.
std::function<void(const AnsiString& markup, const std::string& file)> HtmlViewWriter(IDispatch& view);
