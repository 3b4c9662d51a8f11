// Play-area expansion of a display template: every "div" whose "id" begins
// with PlayAreaPrefix gets a centred, bordered one-cell table showing the
// play area's name, the rest of the "id".
#pragma once

#include <vector>

#include "rtl/System.h"
#include "xmldom/XMLDoc.h"

inline const AnsiString PlayAreaPrefix = "TSPLAYAREA";

// Walks the children of node depth-first in document order and frames each
// play-area block (an element "div" whose "id" begins with the prefix) it
// meets; it does not descend into a block. An element "div" without an "id"
// stops the walk with EVariantTypeCastError; the frames appended before it
// stay.
void ExpandPlayAreas(const IXMLNodePtr& node);

// The lines, in the template, of the "div" elements without an "id" that the
// walk meets and would go on meeting past each (it stops at the first), in
// document order, at most max of them (0 where a line is not known).
std::vector<int> LinesOfDivsWithoutId(const IXMLNodePtr& node, std::size_t max);

// A play area of the tree as the walk finds it: its name (the id after the
// prefix, in the code page of the thread's locale) and the line of its div
// in the template (0 where it is not known).
struct TPlayAreaPlace {
    AnsiString name;
    int line = 0;
};
// Those that ExpandPlayAreas would frame, in document order; the tree does
// not change.
std::vector<TPlayAreaPlace> PlayAreasOf(const IXMLNodePtr& node);
