#include "template/PlayAreas.h"

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"

namespace {

// Appends the frame behind everything the block holds:
// div align=center > table > tr > td > div align=center > the name.
void FramePlayArea(const IXMLNodePtr& block) {
    const IXMLNodePtr outer = block->AddChild(u"div", -1);
    outer->SetAttributes(u"align", u"center");
    const IXMLNodePtr table = outer->AddChild(u"table", -1);
    table->SetAttributes(u"width", u"100%");
    table->SetAttributes(u"height", u"100%");
    table->SetAttributes(u"border", u"1");
    table->SetAttributes(u"cellpadding", u"0");
    table->SetAttributes(u"cellspacing", u"0");
    const IXMLNodePtr cell = table->AddChild(u"tr", -1)->AddChild(u"td", -1);
    const IXMLNodePtr inner = cell->AddChild(u"div", -1);
    inner->SetAttributes(u"align", u"center");
    const AnsiString id = block->Attributes(u"id");
    inner->SetText(AnsiToWide(ReplaceFirst(id, PlayAreaPrefix, "")));
}

}  // namespace

void ExpandPlayAreas(const IXMLNodePtr& node) {
    const IXMLNodeListPtr children = node->ChildNodes();
    // The count is read once: frames go into the blocks, never into this
    // list, so the loop visits exactly the children present now.
    const int count = children->Count();
    for (int i = 0; i < count; ++i) {
        const IXMLNodePtr child = children->Nodes(i);
        if (child->NodeName() == u"div") {
            const AnsiString id = child->Attributes(u"id");  // Null: EVariantTypeCastError
            if (StartsStr(PlayAreaPrefix, id)) {
                FramePlayArea(child);
                continue;
            }
        }
        ExpandPlayAreas(child);
    }
}
