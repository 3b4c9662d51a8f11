#include "template/PlayAreas.h"

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"

namespace {

// The frame's names and values, made once: most are too long for a short
// string and would otherwise be allocated for every play area.
const WideString kDiv = u"div", kTable = u"table", kRow = u"tr", kCell = u"td", kId = u"id";
const WideString kAlign = u"align", kCenter = u"center", kWidth = u"width", kHeight = u"height", kFull = u"100%";
const WideString kBorder = u"border", kOne = u"1", kCellPadding = u"cellpadding", kCellSpacing = u"cellspacing",
                 kZero = u"0";

// Appends the frame behind everything the block holds:
// div align=center > table > tr > td > div align=center > the name.
void FramePlayArea(const IXMLNodePtr& block) {
    const IXMLNodePtr outer = block->AddChild(kDiv, -1);
    outer->SetAttributes(kAlign, kCenter);
    const IXMLNodePtr table = outer->AddChild(kTable, -1);
    table->SetAttributes(kWidth, kFull);
    table->SetAttributes(kHeight, kFull);
    table->SetAttributes(kBorder, kOne);
    table->SetAttributes(kCellPadding, kZero);
    table->SetAttributes(kCellSpacing, kZero);
    const IXMLNodePtr cell = table->AddChild(kRow, -1)->AddChild(kCell, -1);
    const IXMLNodePtr inner = cell->AddChild(kDiv, -1);
    inner->SetAttributes(kAlign, kCenter);
    const AnsiString id = block->Attributes(kId);
    inner->SetText(AnsiToWide(ReplaceFirst(id, PlayAreaPrefix, "")));
}

}  // namespace

void ExpandPlayAreas(const IXMLNodePtr& node) {
    const IXMLNodeListPtr children = node->ChildNodes();
    // The count is read once: frames go into the blocks, never into this
    // list, so the loop visits exactly the children present now.
    const int count = children->Count();
    for (int i = 0; i < count; ++i) {
        // Text, comments, processing instructions and the document type hold
        // no children: the walk has nothing to do there.
        const TNodeType type = children->NodeTypeAt(i);
        if (type != ntElement && type != ntEntityRef && type != ntDocument && type != ntDocFragment) continue;
        const IXMLNodePtr child = children->Nodes(i);
        // Only an element is a block: a processing instruction's DOM name is
        // its target, which may be "div" too.
        if (type == ntElement && child->NodeName() == kDiv) {
            const AnsiString id = child->Attributes(kId);  // Null: EVariantTypeCastError
            if (StartsStr(PlayAreaPrefix, id)) {
                FramePlayArea(child);
                continue;
            }
        }
        ExpandPlayAreas(child);
    }
}
