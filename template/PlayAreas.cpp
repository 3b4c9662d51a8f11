#include "template/PlayAreas.h"

#include "xmldom/BlockFrames.h"

namespace {

// A play area's frame: div align=center > table > tr > td > div align=center,
// which shows the name; the attributes in the order they are set.
const TBlockFraming kPlayAreaFraming{
    u"div",
    u"id",
    PlayAreaPrefix,
    {
        {u"div", {{u"align", u"center"}}},
        {u"table",
         {{u"width", u"100%"}, {u"height", u"100%"}, {u"border", u"1"}, {u"cellpadding", u"0"}, {u"cellspacing", u"0"}}},
        {u"tr", {}},
        {u"td", {}},
        {u"div", {{u"align", u"center"}}},
    },
};

}  // namespace

void ExpandPlayAreas(const IXMLNodePtr& node) { FrameBlocks(node, kPlayAreaFraming); }

std::vector<int> LinesOfDivsWithoutId(const IXMLNodePtr& node, std::size_t max) {
    return LinesOfBlocksWithoutKey(node, kPlayAreaFraming, max);
}

std::vector<TPlayAreaPlace> PlayAreasOf(const IXMLNodePtr& node) {
    std::vector<TPlayAreaPlace> areas;
    for (TBlockPlace& block : BlocksOf(node, kPlayAreaFraming))
        areas.push_back({AnsiString(block.key.substr(PlayAreaPrefix.size())), block.line});
    return areas;
}
