/*
 * Finds the play areas of a rendered page and ties them to the places in the template they came
 * from. The text that the box script returns goes through ReadAreaBoxes, and the boxes then go to
 * AreaLines with the template's places and lines. AreaLines pairs boxes and places by name and
 * order, and takes columns from the start tags that AreaTags finds. The two outline scripts work
 * apart from this path and share one object in the page, window.workbenchOutlines, which the first
 * makes and the second removes. On the C++ side nothing is kept between calls but the script
 * texts, each built on first use.
 */
#include "app/PlayAreaBoxes.h"

#include <cmath>
#include <map>
#include <string_view>

#include "rtl/CodePage.h"

namespace {

// The selection both scripts share: the play areas as the render frames
// them, none inside another.
constexpr char SelectAreas[] = R"(
  function areas() {
    var found = [];
    document.querySelectorAll('div[id^="TSPLAYAREA"]').forEach(function (div) {
      for (var up = div.parentElement; up; up = up.parentElement)
        if (up.localName === 'div' && up.id.indexOf('TSPLAYAREA') === 0) return;
      found.push(div);
    });
    return found;
  }
)";

}  // namespace

// getBoundingClientRect measures from the visible part of the page, so the scroll offsets are
// added to count from the document's corner: a top of -50 in a page scrolled down by 200 gives
// 150. The 10 cut off the id is the length of the prefix TSPLAYAREA. Line breaks in an id would
// split a record, hence the replacement.
const std::string& AreaBoxesScript() {
    static const std::string script = std::string("(function () {") + SelectAreas + R"(
  return areas().map(function (div) {
    var box = div.getBoundingClientRect();
    return [box.left + window.scrollX, box.top + window.scrollY, box.width, box.height,
            div.id.substring(10).replace(/[\r\n]/g, ' ')].join('\t');
  }).join('\n');
})())";
    return script;
}

// Takes the text apart line by line; "10\t20\t300\t40\tScore" gives a box at 10, 20 of 300 by 40
// named Score. A line with fewer than four tabs is dropped without a word, and an empty text gives
// no boxes.
std::vector<TAreaBox> ReadAreaBoxes(const std::string& text) {
    std::vector<TAreaBox> boxes;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        // For a last line without a line break, end is the text's size, so start passes it and the
        // loop ends.
        start = end + 1;
        TAreaBox box;
        double* numbers[] = {&box.x, &box.y, &box.width, &box.height};
        std::size_t at = 0;
        bool whole = true;
        for (double* number : numbers) {
            const std::size_t tab = line.find('\t', at);
            if (tab == std::string_view::npos) {
                whole = false;
                break;
            }
            *number = std::strtod(std::string(line.substr(at, tab - at)).c_str(), nullptr);
            at = tab + 1;
        }
        if (!whole) continue;
        // The name is all that follows the fourth tab, so a tab within it is kept. This is why the
        // script puts the name last.
        box.name = std::string(line.substr(at));
        boxes.push_back(std::move(box));
    }
    return boxes;
}

// Run again in a page that has its outlines, the script only refreshes them. Boxes are placed by
// the difference of two client rectangles, so scrolling cancels out: an area at 300 with the host
// at -200 gets 500px. The boxes live in a shadow root, which the mutation observer on the document
// does not look into; drawn straight into the page, each redraw would set off the next. The
// pending flag folds many changes into one redraw per frame.
const std::string& AreaOutlinesScript() {
    static const std::string script = std::string("(function () {") + SelectAreas + R"(
  if (window.workbenchOutlines) { window.workbenchOutlines.update(); return; }
  var host = document.createElement('workbench-outlines');
  host.style.cssText = 'all: initial !important; position: absolute !important; left: 0 !important;' +
    ' top: 0 !important; width: 0 !important; height: 0 !important; overflow: visible !important;' +
    ' pointer-events: none !important; z-index: 2147483647 !important; display: block !important;';
  var root = host.attachShadow({mode: 'closed'});
  var style = document.createElement('style');
  style.textContent =
    '.box { position: absolute; box-sizing: border-box; overflow: hidden; pointer-events: none;' +
    '  border: 2px solid #e0218a; box-shadow: 0 0 0 1px rgba(255, 255, 255, 0.85); }' +
    '.label { position: absolute; left: 0; top: 0; padding: 1px 6px 2px 4px; white-space: nowrap;' +
    '  font: bold 13px/16px sans-serif; color: #fff; background: #e0218a; }';
  root.appendChild(style);
  var layer = document.createElement('div');
  root.appendChild(layer);
  var pending = false;
  function update() {
    pending = false;
    var origin = host.getBoundingClientRect();
    layer.textContent = '';
    areas().forEach(function (div) {
      var at = div.getBoundingClientRect();
      var box = document.createElement('div');
      box.className = 'box';
      box.style.left = (at.left - origin.left) + 'px';
      box.style.top = (at.top - origin.top) + 'px';
      box.style.width = at.width + 'px';
      box.style.height = at.height + 'px';
      var label = document.createElement('div');
      label.className = 'label';
      label.textContent = div.id.substring(10) + ' ' + Math.round(at.width) + '\u00D7' + Math.round(at.height);
      box.appendChild(label);
      layer.appendChild(box);
    });
  }
  function later() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(update);
  }
  var resized = new ResizeObserver(later);
  var changed = new MutationObserver(later);
  function watch() {
    resized.disconnect();
    resized.observe(document.documentElement);
    areas().forEach(function (div) { resized.observe(div); });
  }
  changed.observe(document.documentElement, {subtree: true, childList: true, attributes: true,
                                            characterData: true});
  window.addEventListener('resize', later);
  document.documentElement.appendChild(host);
  watch();
  update();
  window.workbenchOutlines = {
    update: function () { watch(); update(); },
    remove: function () {
      resized.disconnect();
      changed.disconnect();
      window.removeEventListener('resize', later);
      host.remove();
    }
  };
})())";
    return script;
}

// Does nothing in a page without outlines. Clearing the object afterwards lets the outlines script
// build them afresh, where it would otherwise call update on a removed host.
const std::string& AreaOutlinesOffScript() {
    static const std::string script = R"((function () {
  if (!window.workbenchOutlines) return;
  window.workbenchOutlines.remove();
  window.workbenchOutlines = null;
})())";
    return script;
}

namespace {

// Where a div start tag with a play area's id stands in the text: the line
// it begins on and ends on, and the column of its '<', from 1.
struct TAreaTag {
    int firstLine = 0, lastLine = 0, column = 0;
};

// Every such tag of the text, in order. Comments, CDATA sections and
// processing instructions are passed over.
std::vector<TAreaTag> AreaTags(const std::vector<std::string>& text) {
    // The lines are joined so that a tag spread over several of them can be searched in one piece.
    // The lines "ab" and "<div" become "ab\n<div\n", with 0 and 3 in lineStart.
    std::string all;
    std::vector<std::size_t> lineStart;
    for (const std::string& line : text) {
        lineStart.push_back(all.size());
        all += line;
        all += '\n';
    }
    auto lineOf = [&](std::size_t at) {
        std::size_t line = 0;
        while (line + 1 < lineStart.size() && lineStart[line + 1] <= at) ++line;
        return line;
    };
    std::vector<TAreaTag> tags;
    for (std::size_t at = all.find('<'); at != std::string::npos; at = all.find('<', at + 1)) {
        for (const auto& [open, close] : {std::pair<std::string_view, std::string_view>{"<!--", "-->"},
                                         {"<![CDATA[", "]]>"},
                                         {"<?", "?>"}}) {
            if (std::string_view(all).substr(at, open.size()) == open) {
                const std::size_t end = all.find(close, at + open.size());
                // Moves to the closing mark, which is no "<div", so the search goes on behind it
                // and tags inside are not seen. Without a closing mark the rest of the text is
                // skipped and the loop ends.
                at = end == std::string::npos ? all.size() : end;
                break;
            }
        }
        if (at >= all.size()) break;
        if (all.compare(at, 4, "<div") != 0 || at + 4 >= all.size()) continue;
        // White space must follow the name, which rules out longer names such as "<divider" as
        // well as a bare "<div>", which has no id.
        if (std::string_view(" \t\r\n").find(all[at + 4]) == std::string_view::npos) continue;
        const std::size_t end = all.find('>', at);
        const std::string tag = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        bool area = false;
        for (std::size_t id = tag.find("id"); id != std::string::npos && !area; id = tag.find("id", id + 2)) {
            // Only an "id" after white space counts, so the one in "width" or "data-id" is passed
            // over. The index id - 1 is in range because the tag starts with '<'.
            if (std::string_view(" \t\r\n").find(tag[id - 1]) == std::string_view::npos) continue;
            std::size_t eq = id + 2;
            while (eq < tag.size() && std::string_view(" \t\r\n").find(tag[eq]) != std::string_view::npos) ++eq;
            if (eq >= tag.size() || tag[eq] != '=') continue;
            std::size_t value = eq + 1;
            while (value < tag.size() && std::string_view(" \t\r\n").find(tag[value]) != std::string_view::npos)
                ++value;
            // A value shorter than the prefix compares as unequal, and the prefix must match in
            // case.
            if (value < tag.size() && (tag[value] == '"' || tag[value] == '\''))
                area = tag.compare(value + 1, 10, "TSPLAYAREA") == 0;
        }
        if (!area) continue;
        TAreaTag found;
        const std::size_t first = lineOf(at);
        found.firstLine = static_cast<int>(first) + 1;
        found.lastLine = static_cast<int>(lineOf(end == std::string::npos ? all.size() - 1 : end)) + 1;
        found.column = 1;
        // Counts characters, not bytes: UTF-8 continuation bytes have 10 as their top bits and are
        // left out. With "é " before the tag, three bytes count as two characters and the column
        // is 3.
        for (std::size_t i = lineStart[first]; i < at; ++i)
            if ((static_cast<unsigned char>(all[i]) & 0xC0) != 0x80) ++found.column;
        tags.push_back(found);
    }
    return tags;
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
long Rounded(double value) { return std::lround(value); }

}  // namespace

std::string AreaLines(const std::vector<TPlayAreaPlace>& places, const std::vector<std::string>& text,
                      const std::vector<TAreaBox>& boxes) {
    const std::vector<TAreaTag> tags = AreaTags(text);
    // How many areas of each name, and below how many on each template line, have been handled so
    // far. Both counts rely on places coming in document order.
    std::map<std::string, int> seen;
    std::map<int, int> onLine;
    std::string lines;
    for (const TPlayAreaPlace& place : places) {
        // Brought to UTF-8, as the boxes' names are, or names beyond ASCII would not compare
        // equal.
        const std::string name = WideToUtf8(AnsiToWide(place.name));
        int line = place.line, column = 0;
        if (place.line > 0) {
            int index = onLine[place.line]++;
            for (const TAreaTag& tag : tags) {
                if (tag.firstLine > place.line || tag.lastLine < place.line) continue;
                if (index-- > 0) continue;
                line = tag.firstLine;
                column = tag.column;
                break;
            }
        }
        lines += name + "\t" + std::to_string(line) + "\t" + std::to_string(column);
        // Counts down only on boxes whose name matches, since && tests the name first. For the
        // second Score nth is 1: the first Score box lowers it to 0 and the next one is taken.
        int nth = seen[name]++;
        const TAreaBox* box = nullptr;
        for (const TAreaBox& b : boxes)
            if (b.name == name && nth-- == 0) {
                box = &b;
                break;
            }
        // Four tabs are written either way, so a line has seven fields even when the page has no
        // such box.
        if (box)
            lines += "\t" + std::to_string(Rounded(box->x)) + "\t" + std::to_string(Rounded(box->y)) + "\t" +
                     std::to_string(Rounded(box->width)) + "\t" + std::to_string(Rounded(box->height));
        else
            lines += "\t\t\t\t";
        lines += '\n';
    }
    return lines;
}
