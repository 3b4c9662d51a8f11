// Framing blocks of a tree in one walk: the elements of one name whose key
// attribute begins with a prefix each get the same nested frame behind their
// children. The walk goes over libxml2's nodes and makes node objects only
// for the handler of BeforeNodeChange; the frames of one walk share their
// attribute nodes, so that a frame takes little more than its elements.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "rtl/System.h"
#include "xmldom/XMLIntf.h"

// One element of a frame and its attributes, set in this order. Names are
// plain names: no prefix, no namespace declaration.
struct TFrameElement {
    WideString name;
    std::vector<std::pair<WideString, WideString>> attributes;
};

struct TBlockFraming {
    // A block is an element whose DOM name is exactly this ...
    WideString blockName;
    // ... and whose attribute of this name, read as text in the code page of
    // the thread's locale, begins with keyPrefix.
    WideString keyName;
    AnsiString keyPrefix;
    // The frame, outermost first: each element is the last child of the one
    // before, the first the last child of the block; the innermost one gets
    // one text, the key read again without its first keyPrefix.
    std::vector<TFrameElement> frame;
};

// Walks the children of node depth-first in document order as IXMLNode's
// child lists show them, each list's count read once before its loop, and
// frames every block it meets; it does not descend into a block. Each step
// of a frame is the change the node's own operations make, in this order:
// AddChild(name, -1) on the element before, then SetAttributes for each
// attribute; last, the key is read again and SetText gives the innermost
// element its text; each raises BeforeNodeChange and counts as a change.
// An element of blockName whose key attribute is missing reads as the
// document object's options say: with doAttrNull, Null, which stops the
// walk with EVariantTypeCastError, the frames appended before it staying.
// A name of the frame that is no plain name raises EXMLDocError before
// anything is walked.
void FrameBlocks(const IXMLNodePtr& node, const TBlockFraming& framing);

// The elements of blockName without the key attribute that such a walk of
// node meets (it meets the first only, where it stops), and goes on
// meeting past each, in document order, at most max of them: the line of
// each in its source, from 1 (0 where it is not known). Entity content is
// not looked into. The tree does not change.
std::vector<int> LinesOfBlocksWithoutKey(const IXMLNodePtr& node, const TBlockFraming& framing, std::size_t max);

// The blocks that such a walk of node frames, in document order: the line of
// each in its source, from 1 (0 where it is not known), and its key as the
// walk reads it. The tree does not change.
struct TBlockPlace {
    int line = 0;
    std::string key;
};
std::vector<TBlockPlace> BlocksOf(const IXMLNodePtr& node, const TBlockFraming& framing);
