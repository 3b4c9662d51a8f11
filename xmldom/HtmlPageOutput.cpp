#include "xmldom/HtmlPageOutput.h"

#include "rtl/CodePage.h"

namespace xmldom {

namespace {

// For text, or for an attribute value (which escapes quotes, tabs and line
// feeds too), as libxml2 escapes them; ascii: characters outside ASCII as
// references.
constexpr EscapeTable MakeTable(bool attribute, bool ascii) {
    EscapeTable table{};
    for (int c = 1; c < 256; ++c) table.plain[c] = c < 0x80 || !ascii;
    for (unsigned char c : {'<', '>', '&', '\r'}) table.plain[c] = false;
    if (attribute)
        for (unsigned char c : {'"', '\t', '\n'}) table.plain[c] = false;
    return table;
}

constexpr EscapeTable kText = MakeTable(false, false);
constexpr EscapeTable kAsciiText = MakeTable(false, true);
constexpr EscapeTable kAttribute = MakeTable(true, false);
constexpr EscapeTable kAsciiAttribute = MakeTable(true, true);

}  // namespace

PageOutput::PageOutput(std::string& out, bool crLf, bool asciiText, bool asciiAttributes)
    : text_(asciiText ? kAsciiText : kText),
      // libxml2 writes a CR in hexadecimal where it writes the other
      // characters of a text as references too.
      textCr_(asciiText ? "&#xD;" : "&#13;"),
      attribute_(asciiAttributes ? kAsciiAttribute : kAttribute),
      out_(out) {
    if (crLf) {
        lines_.emplace(out);
        buffer_ = &chunk_;
        chunk_.reserve(kChunk + kChunk / 4);
    } else {
        buffer_ = &out;
    }
}

void PageOutput::Watch(std::string_view text) {
    if (text.empty()) return;
    if (afterStartTag_) {
        afterStartTag_ = false;
        watch_ = raw_;
        if (text.front() == '\n') buffer_->push_back('\n');
    }
    if (raw_) rawEnd_.Feed(text);
}

void PageOutput::Flush() {
    if (!lines_) return;
    written_ += chunk_.size();
    lines_->Append(chunk_);
    chunk_.clear();
}

void PageOutput::Escaped(const xmlChar* text, const EscapeTable& table, std::string_view cr) {
    if (!text) return;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (;;) {
        const unsigned char* run = p;
        while (table.plain[*p]) ++p;
        if (p != run) Put(std::string_view(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run)));
        switch (*p) {
            case 0:
                return;
            case '<': Put("&lt;"); break;
            case '>': Put("&gt;"); break;
            case '&': Put("&amp;"); break;
            case '"': Put("&quot;"); break;
            case '\t': Put("&#9;"); break;
            case '\n': Put("&#10;"); break;
            case '\r': Put(cr); break;
            default: {
                // A character outside ASCII, as a reference. Its
                // sequence ends where the bytes that continue one end,
                // at the latest at the text's NUL. The tree holds UTF-8
                // throughout; a byte that began no character would be
                // written as it is.
                const unsigned char* end = p + 1;
                while (end - p < 4 && (*end & 0xC0) == 0x80) ++end;
                char32_t code;
                const int length = Utf8SequenceAt(p, end, code);
                // An HTML parser reads a reference to U+0080..U+009F as
                // the character of windows-1252 at that place, so those
                // stay as they are.
                const std::size_t bytes = length > 0 ? static_cast<std::size_t>(length) : 1;
                if (length > 0 && (code < 0x80 || code > 0x9F))
                    HexReference(code);
                else
                    Put(std::string_view(reinterpret_cast<const char*>(p), bytes));
                p += bytes - 1;
                break;
            }
        }
        ++p;
    }
}

void PageOutput::HexReference(char32_t code) {
    char text[16] = "&#x";
    int digits = 1;
    while (digits < 8 && (code >> (4 * digits))) ++digits;
    for (int i = 0; i < digits; ++i) text[3 + i] = "0123456789ABCDEF"[(code >> (4 * (digits - 1 - i))) & 0xF];
    text[3 + digits] = ';';
    Put(std::string_view(text, static_cast<std::size_t>(4 + digits)));
}

void PageOutput::Quoted(const xmlChar* text) {
    const std::string_view value = ViewOf(text);
    if (value.find('"') == std::string_view::npos) {
        Put("\"");
        Put(value);
        Put("\"");
    } else if (value.find('\'') == std::string_view::npos) {
        Put("'");
        Put(value);
        Put("'");
    } else {
        Put("\"");
        for (char c : value) Put(c == '"' ? std::string_view("&quot;") : std::string_view(&c, 1));
        Put("\"");
    }
}

}  // namespace xmldom
