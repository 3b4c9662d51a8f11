/*
 * Reads the text once from left to right, one name and quoted value per turn, and gives up at the
 * first departure from that form. Values found before a failure stay in link, so link counts only
 * when the result is true. Empty text is valid and gives nothing.
 */
#include "xmldom/StyleSheetLink.h"

#include <cstddef>

namespace xmldom {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

bool ReadStyleSheetLink(std::string_view text, StyleSheetLink& link) {
    static constexpr std::string_view names[] = {"href", "type", "media", "title", "alternate"};
    // In the order of names and of link.given, as one index serves all three.
    std::string_view* const values[] = {&link.href, &link.type, &link.media, &link.title, &link.alternate};
    std::size_t at = 0;
    for (;;) {
        while (at < text.size() && IsSpace(text[at])) ++at;
        if (at == text.size()) return true;
        const std::size_t nameStart = at;
        while (at < text.size() && !IsSpace(text[at]) && text[at] != '=') ++at;
        const std::string_view name = text.substr(nameStart, at - nameStart);
        while (at < text.size() && IsSpace(text[at])) ++at;
        if (name.empty() || at == text.size() || text[at] != '=') return false;
        ++at;
        while (at < text.size() && IsSpace(text[at])) ++at;
        if (at == text.size() || (text[at] != '"' && text[at] != '\'')) return false;
        // Only the same kind of quote closes the value, so "it's" is read whole.
        const std::size_t end = text.find(text[at], at + 1);
        if (end == std::string_view::npos) return false;
        const std::string_view value = text.substr(at + 1, end - at - 1);
        if (value.find('<') != std::string_view::npos) return false;
        for (std::size_t i = 0; i < 5; ++i) {
            if (name != names[i]) continue;
            *values[i] = value;
            // Tells an empty value from an absent one. A repeated name overwrites the earlier
            // value, and unknown names are passed over.
            link.given[i] = true;
        }
        at = end + 1;
    }
}

}  // namespace xmldom
