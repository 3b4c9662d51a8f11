// The play areas of a laid-out page: the scripts that find their boxes in
// the HTML view's page and draw their outlines over it (F2 in the preview),
// and the lines of --run areas made of those boxes and of the template's
// play areas. No window: the scripts are texts the view runs.
#pragma once

#include <string>
#include <vector>

#include "template/PlayAreas.h"

// A play area's box in the page, in CSS pixels from the document's top
// left corner, and its name (the id after the prefix, UTF-8).
struct TAreaBox {
    std::string name;
    double x = 0, y = 0, width = 0, height = 0;
};

// A script for the view's page whose result is a text of one line per play
// area of the page (a div whose id begins with the prefix, not inside
// another one, as the render frames them), in document order:
// "x\ty\twidth\theight\tname", a line break of the name as a space.
const std::string& AreaBoxesScript();
// Reads that text.
std::vector<TAreaBox> ReadAreaBoxes(const std::string& text);

// Scripts that outline every play area of the page with its name and its
// size in CSS pixels ("ScoreBoard 1114×90"), drawn in a layer of their own
// over the page that takes no room in it and no mouse, kept on the areas as
// the page changes; and that take the outlines away again.
const std::string& AreaOutlinesScript();
const std::string& AreaOutlinesOffScript();

// The lines of --run areas, each ending in '\n': for each play area of the
// template (places, in document order), tab-separated, its name, its line
// and column in the template, and its box in the page rounded to whole
// pixels. The box is the page's area of that name, the nth of them for the
// template's nth area of the name; where the page has none, the box is
// left empty. The column is that of the '<' of the div's start tag, which
// is looked for in text (the template's lines, UTF-8) among the div start
// tags with a play area's id that reach the line the tree names: the
// first for the first area on that line, and so on; 0 where it is not
// found. A start tag over several lines names the line it begins on.
std::string AreaLines(const std::vector<TPlayAreaPlace>& places, const std::vector<std::string>& text,
                      const std::vector<TAreaBox>& boxes);
