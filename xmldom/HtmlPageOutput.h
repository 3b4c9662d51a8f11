// The text of the page for an HTML parser as its writer (xmldom/HtmlPage.cpp)
// puts it out: gathered in chunks that go on to the page, through CR LF lines
// where the page asks for them; watched on its way where the writer asks, for
// the raw text that the HTML tokenizer checks and for the line feed that the
// parser drops behind the start tag of pre, listing or textarea; and texts
// and literals escaped as libxml2 escapes them. Only xmldom/ includes this
// header.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <libxml/tree.h>

#include "xmldom/CrLfText.h"
#include "xmldom/HtmlTokenizer.h"
#include "xmldom/XmlText.h"

namespace xmldom {

// The bytes of a text that are written as they are; the others are escaped.
struct EscapeTable {
    bool plain[256];
};

// The writer's base: what it writes goes through Put.
class PageOutput {
protected:
    // crLf: every line break written as CR LF; asciiText, asciiAttributes:
    // characters outside ASCII escaped as references in text and in
    // attribute values.
    PageOutput(std::string& out, bool crLf, bool asciiText, bool asciiAttributes);

    void Put(std::string_view text) {
        if (watch_) [[unlikely]] Watch(text);
        buffer_->append(text);
        if (lines_ && chunk_.size() >= kChunk) Flush();
    }
    void Put(const xmlChar* text) { Put(ViewOf(text)); }

    // Passes the chunk on to the CR LF text, whenever it has grown.
    void Flush();
    std::size_t Written() const { return lines_ ? written_ + chunk_.size() : out_.size(); }

    // text escaped by table, a CR as cr.
    void Escaped(const xmlChar* text, const EscapeTable& table, std::string_view cr);

    // A literal as libxml2 quotes it: in double quotes, or in single ones
    // when it holds a double quote, or with &quot; when it holds both.
    void Quoted(const xmlChar* text);

    // How text and attribute values are escaped, and what a CR in text is
    // written as.
    const EscapeTable& text_;
    const std::string_view textCr_;
    const EscapeTable& attribute_;
    std::optional<CrLfText> lines_;  // where the chunks go when the page asks for CR LF

    bool watch_ = false;          // Put watches what it writes
    bool afterStartTag_ = false;  // the start tag of pre, listing or textarea was the last thing written
    bool raw_ = false;            // inside the raw text of a script, style, xmp, ...
    RawTextTokenizer rawEnd_;

private:
    static constexpr std::size_t kChunk = 64 * 1024;

    // What Put watches, text about to be written: the raw text that the
    // tokenizer reads, and the first character behind the start tag of pre,
    // listing or textarea, where the parser drops a line feed: one of the
    // tree's is written behind another.
    void Watch(std::string_view text);
    void HexReference(char32_t code);

    std::string& out_;
    std::string chunk_;
    std::string* buffer_;
    std::size_t written_ = 0;  // passed on to lines_
};

}  // namespace xmldom
