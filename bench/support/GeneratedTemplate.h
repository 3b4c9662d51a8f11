// The generated templates of the benchmarks: ordinary XHTML content in rows,
// with a play area in each row, to a given size.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

// A template of about megabytes MB: prologue (from the leading comment to
// the body's start tag and whatever follows it), then rows until the size is
// reached, then the body's and the document's end tags.
inline std::string GeneratedTemplate(int megabytes, std::string prologue) {
    std::string text = std::move(prologue);
    const std::size_t target = static_cast<std::size_t>(megabytes) << 20;
    for (int row = 0; text.size() < target; ++row) {
        const std::string n = std::to_string(row);
        text += "  <div id=\"row" + n + "\" class=\"row\">\n"
                "    <h2>Row " + n + "</h2>\n"
                "    <p class=\"note\">Ordinary content of row " + n + " with <b>bold</b> and <i>italic</i> text.</p>\n"
                "    <div id=\"TSPLAYAREAArea" + n + "\" style=\"height: 40px\"><span>placeholder</span></div>\n"
                "    <table><tr><td>cell</td><td>" + n + "</td></tr></table>\n"
                "  </div>\n";
    }
    text += "</body>\n</html>\n";
    return text;
}
