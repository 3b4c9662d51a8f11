// Writes the manual page: the page's text with its table of options and
// commands made from the one that --help prints, so the two cannot drift.
//
//   workbench_manpage TEMPLATE OUTPUT
//
// TEMPLATE is roff in UTF-8 with @VERSION@ and @OPTIONS@ in it; the page is
// written in ASCII.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "app/CommandLine.h"

namespace {

// Text for roff: a backslash escaped, a minus that begins a word (an
// option's) written as a minus sign, and the help's line breaks joined.
std::string Roff(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '-' || text[i - 1] == '(')) {
            out += "\\-";
        } else if (c == '\n') {
            out += ' ';
        } else {
            out += c;
        }
    }
    // A line of roff must not begin with a control character.
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
    return out;
}

std::string OptionsSection() {
    std::string roff;
    bool inCommands = false;
    for (const HelpEntry& entry : HelpTable()) {
        if (entry.command && !inCommands) roff += ".RS\n";
        if (!entry.command && inCommands) roff += ".RE\n";
        inCommands = entry.command;
        roff += ".TP\n";
        if (entry.command) {
            roff += "\\fB" + Roff(entry.name) + "\\fR\n";
        } else {
            if (!entry.shortName.empty()) roff += "\\fB" + Roff(entry.shortName) + "\\fR, ";
            roff += "\\fB" + Roff(entry.name) + "\\fR";
            if (!entry.valueName.empty()) roff += " \\fI" + Roff(entry.valueName) + "\\fR";
            roff += "\n";
        }
        roff += Roff(entry.help) + "\n";
    }
    if (inCommands) roff += ".RE\n";
    return roff;
}

// The page in ASCII: each character outside it as groff's escape, \[u6A21],
// defined as "?" first for an output device that lacks it (troff's own
// check, groff -z, uses one), so that no device warns and a UTF-8 terminal
// shows the character itself.
std::string AsciiRoff(std::string_view utf8) {
    std::string body, fallbacks;
    std::set<char32_t> seen;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (length == 1 || i + length > utf8.size()) {
            body += utf8[i++];
            continue;
        }
        char32_t code = lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        char name[16];
        std::snprintf(name, sizeof name, "\\[u%04X]", static_cast<unsigned>(code));
        body += name;
        if (seen.insert(code).second) fallbacks += ".if !c" + std::string(name) + " .char " + name + " ?\n";
        i += length;
    }
    const std::size_t title = body.find("\n.TH ");
    if (title == std::string::npos) throw std::runtime_error("the page has no .TH line");
    body.insert(title + 1, fallbacks);
    return body;
}

void Replace(std::string& text, std::string_view name, const std::string& value) {
    const std::size_t at = text.find(name);
    if (at == std::string::npos) throw std::runtime_error("the page has no " + std::string(name));
    text.replace(at, name.size(), value);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: workbench_manpage TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream page;
    page << in.rdbuf();
    if (!in) {
        std::cerr << "workbench_manpage: cannot read " << argv[1] << '\n';
        return 1;
    }
    std::string text = page.str();
    try {
        Replace(text, "@VERSION@", VersionText());
        std::string options = OptionsSection();
        options.pop_back();  // the template's line break follows
        Replace(text, "@OPTIONS@", options);
        text = AsciiRoff(text);
    } catch (const std::exception& e) {
        std::cerr << "workbench_manpage: " << argv[1] << ": " << e.what() << '\n';
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "workbench_manpage: cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
