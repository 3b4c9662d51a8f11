// The render of a display template file, for every front end: Button1 and a
// dropped file, --watch, the preview and --run render. The front end says
// only where the page goes, what becomes of a tree that a failed render left
// open, and where the report goes (the error box, a log line, the bar,
// stderr); the render and the report are made here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rtl/Classes.h"
#include "template/RenderReport.h"
#include "template/TemplateFile.h"
#include "xmldom/XMLDoc.h"

// Where a rendered page goes, in one call: its 8-bit markup, and the
// template file it stands for (a file-system path; empty: none), whose
// folder the page's relative addresses name.
using TPageWriter = std::function<void(const AnsiString& markup, const std::string& file)>;

// What becomes of a tree that a failed render left open in the document
// object.
enum class TStaleTree {
    // The next render walks it again, with the frames the failed one
    // appended, as a press of Button1 does.
    Keep,
    // Every render starts from the file as it is now: a tree that a failed
    // render left open is dropped first (DropTreeFromFile).
    Drop,
};

// Closes xml when it holds a tree read from a file, which only a failed
// render leaves open; a tree that names no file (the XML demo's) stays.
void DropTreeFromFile(TXMLDocument& xml);

// The most places a report names, one diagnostic line each.
inline constexpr std::size_t MaxNamedPlaces = 20;

// Renders the template that xml holds or names, as Button1 renders it
// (RenderTemplate): xml opens (reading the file its FileName names, unless
// it is open), the leading comment goes to log, the play areas are framed,
// the page goes to writePage with the file it stands for, and xml closes.
// Returns nothing when the page was written; otherwise the report of the
// error that ended the render where it arose, leaving log and xml as the
// error found them (but for staleTree), whose diagnostic names the file as
// shownAs (empty: by its name without its folder). It throws nothing.
std::optional<TRenderErrorReport> RenderTemplateFile(TXMLDocument& xml, TStrings& log, const TPageWriter& writePage,
                                                     TStaleTree staleTree = TStaleTree::Keep,
                                                     std::string_view shownAs = {});
