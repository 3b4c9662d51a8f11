#include "app/PageProblems.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

#include "rtl/CodePage.h"
#include "template/RenderReport.h"

namespace {

std::vector<std::string> LinesOf(const std::string& text) {
    std::istringstream in(text);
    return TextLines(in);
}

// The characters of UTF-8 bytes: each byte that begins one.
int Characters(std::string_view bytes) {
    int count = 0;
    for (const char c : bytes)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

// Text as a message shows it: UTF-8 throughout, on one line.
std::string Shown(std::string_view text) {
    std::string shown = IsUtf8(text) ? std::string(text) : WideToUtf8(Utf8ToWide(text));
    for (char& c : shown)
        if (c == '\n' || c == '\r') c = ' ';
    return shown;
}

// The scripts written out in a text of markup, in order: the line their
// text begins on, how many lines it takes, and the text.
std::vector<TPageProblems::TScript> ScriptsOf(const std::vector<std::string>& lines) {
    std::vector<TPageProblems::TScript> scripts;
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    int lineAt = 1;
    std::size_t counted = 0;
    auto lineOf = [&](std::size_t offset) {
        for (; counted < offset; ++counted)
            if (text[counted] == '\n') ++lineAt;
        return lineAt;
    };
    for (std::size_t at = text.find("<script"); at != std::string::npos; at = text.find("<script", at + 1)) {
        const std::size_t open = text.find('>', at);
        if (open == std::string::npos) break;
        const std::string tag = text.substr(at, open - at);
        if (tag.find(" src=") != std::string::npos || tag.find("\tsrc=") != std::string::npos) continue;
        if (tag.size() > 7 && std::string_view(" \t\r\n/").find(tag[7]) == std::string_view::npos) continue;
        const std::size_t close = text.find("</script", open);
        const std::size_t end = close == std::string::npos ? text.size() : close;
        TPageProblems::TScript script;
        script.line = lineOf(open + 1);
        script.text = text.substr(open + 1, end - open - 1);
        script.lines = static_cast<int>(std::count(script.text.begin(), script.text.end(), '\n')) + 1;
        scripts.push_back(std::move(script));
    }
    return scripts;
}

// The longest word of text, letters, digits and '_', of three characters
// or more.
std::string LongestWord(std::string_view text) {
    std::string best, word;
    for (const char c : std::string(text) + ' ') {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            word += c;
            continue;
        }
        if (word.size() > best.size() && word.size() >= 3) best = word;
        word.clear();
    }
    return best;
}

}  // namespace

void TPageProblems::NewPage(const TTemplateFile& file, std::string page) {
    name_ = WideToUtf8(file.Name());
    std::ifstream in(file.Path(), std::ios::binary);
    templateLines_ = LinesOf(std::string(std::istreambuf_iterator<char>(in), {}));
    pageLines_ = LinesOf(page);
    pageScripts_ = ScriptsOf(pageLines_);
    templateScripts_ = ScriptsOf(templateLines_);
    lines_.clear();
    told_.clear();
}

std::optional<TPageProblems::TPlace> TPageProblems::Find(std::string_view text) const {
    if (text.empty()) return std::nullopt;
    for (std::size_t i = 0; i < templateLines_.size(); ++i) {
        const std::size_t at = templateLines_[i].find(text);
        if (at != std::string::npos)
            return TPlace{static_cast<int>(i + 1), Characters(std::string_view(templateLines_[i]).substr(0, at)) + 1};
    }
    return std::nullopt;
}

TPageProblems::TWhere TPageProblems::PlaceOf(std::string_view text) const {
    const std::optional<TPlace> place = Find(text);
    if (!place) return {name_};
    return {name_, place->line, place->column};
}

std::optional<std::string> TPageProblems::Tell(const TWhere& where, bool error, const std::string& what) {
    std::string line = DiagnosticLine(Shown(where.file), where.line, where.column, error ? "error" : "warning", what);
    if (!told_.insert(line).second) return std::nullopt;
    lines_.push_back(line);
    return line;
}

std::optional<std::string> TPageProblems::FileUsed(const TPageFileUse& use) {
    if (use.outcome == TPageFileUse::Served) return std::nullopt;
    // Named as the template names it: by the path, or else by the name alone.
    const std::size_t slash = use.path.find_last_of('/');
    TWhere where = PlaceOf(use.path);
    if (where.line == 0 && slash != std::string::npos) where = PlaceOf(use.path.substr(slash + 1));
    return Tell(where, false,
                Shown(use.path) + (use.outcome == TPageFileUse::Missing
                                       ? ": no such file in the template's folder"
                                       : ": not served: the template's folder never serves it"));
}

std::optional<std::string> TPageProblems::ScriptMessage(const TPageScriptMessage& message) {
    TWhere where;
    if (message.page) {
        // A script of the page's own is written out as it stands in the
        // template, the page's scripts in the template's order: the line
        // within the script that the page names is the same line within the
        // template's. Of several scripts on the page's line, the one that
        // names the message's longest word.
        int line = 0;
        std::size_t chosen = pageScripts_.size();
        const std::string word = LongestWord(message.text);
        for (std::size_t i = 0; i < pageScripts_.size(); ++i) {
            const TScript& script = pageScripts_[i];
            if (message.line < script.line || message.line >= script.line + script.lines) continue;
            if (chosen == pageScripts_.size() || (!word.empty() && script.text.find(word) != std::string::npos &&
                                                  pageScripts_[chosen].text.find(word) == std::string::npos))
                chosen = i;
        }
        if (chosen < pageScripts_.size() && chosen < templateScripts_.size())
            line = templateScripts_[chosen].line + (message.line - pageScripts_[chosen].line);
        where = {name_, line};
    } else {
        where = {message.path.empty() ? name_ : message.path, message.line};
    }
    return Tell(where, message.error, Shown(message.text));
}

std::optional<std::string> TPageProblems::NetworkRefused(const std::string& url) {
    return Tell(PlaceOf(url), false, Shown(url) + ": not loaded; start with --network to allow the network");
}

std::optional<std::string> TPageProblems::MissingLink(const std::string& path) {
    return Tell(PlaceOf(path), false, Shown(path) + ": no such file in the template's folder");
}
