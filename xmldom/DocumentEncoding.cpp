/*
 * Two stages of one parse are served here. Before parsing, the head of the file is turned into
 * plain ASCII according to its byte-order mark, the declared encoding is read from that text, and
 * a name that does not fit the mark raises a parse error. Afterwards the parser context is asked
 * which encoding it was decoding with, or why it could not switch to the declared one. Names are
 * compared as reduced keys, so spelling variants of one encoding count as equal.
 */
#include "xmldom/DocumentEncoding.h"

#include <cstring>
#include <vector>

#include <libxml/encoding.h>

#include "rtl/SysUtils.h"
#include "xmldom/InputFile.h"
#include "xmldom/ParseError.h"
#include "xmldom/XmlText.h"

namespace xmldom {

namespace {

// The encoding's name as a key: its letters in lower case and its digits.
std::string EncodingKey(std::string_view name) {
    // "ISO-10646-UCS-4" becomes "iso10646ucs4" and "UTF-16LE" becomes "utf16le". The lists of
    // agreeing names must be written in this reduced form or they never match.
    std::string key;
    for (const char c : name) {
        const char lower = LowerAscii(c);
        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) key += lower;
    }
    return key;
}

// Whether libxml2 can decode text in the handler's encoding: some handlers
// only encode (HTML).
bool Reads(xmlCharEncodingHandlerPtr handler) {
    bool reads = handler->input != nullptr;
#ifdef LIBXML_ICONV_ENABLED
    // A handler that works through iconv can lack an input function and have only a conversion
    // descriptor, so testing input alone would call it unreadable.
    reads = reads || handler->iconv_in != nullptr;
#endif
#ifdef LIBXML_ICU_ENABLED
    reads = reads || handler->uconv_in != nullptr;
#endif
    return reads;
}

}  // namespace

std::optional<std::string> DeclaredEncoding(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // The white space behind "<?xml" keeps a processing instruction such as <?xml-stylesheet from
    // being taken for the declaration. The size is tested first because text[5] is read.
    if (text.substr(0, 5) != "<?xml" || text.size() < 6 || std::string_view(" \t\r\n").find(text[5]) == std::string_view::npos)
        return std::nullopt;
    const std::size_t end = text.find("?>");
    // Without "?>", end is npos and the whole text is searched, so a declaration cut off by the
    // caller's limit can still yield its name.
    const std::string_view decl = text.substr(0, end);
    std::size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return std::nullopt;
    at += 8;
    while (at < decl.size() && (decl[at] == ' ' || decl[at] == '\t' || decl[at] == '\r' || decl[at] == '\n' || decl[at] == '='))
        ++at;
    if (at >= decl.size() || (decl[at] != '"' && decl[at] != '\'')) return std::nullopt;
    const char quote = decl[at++];
    const std::size_t close = decl.find(quote, at);
    if (close == std::string_view::npos) return std::nullopt;
    // Only a name as XML writes one ([A-Za-z][A-Za-z0-9._-]*); the parser
    // itself refuses any other, and says where.
    const std::string_view name = decl.substr(at, close - at);
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (name.empty() || !letter(name.front())) return std::nullopt;
    for (const char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '_' && c != '-') return std::nullopt;
    return std::string(name);
}

void RequireMarkAgreesWithDeclaration(InputFile& file) {
    const std::string head = file.Head(1024);
    const char* mark = nullptr;
    std::vector<std::string_view> agreeing;
    std::string declarationText;  // the start of the file behind the mark, as ASCII
    // UTF-32 has to be tested before UTF-16: the little-endian mark FF FE 00 00 also begins with
    // FF FE.
    if (file.IsUtf32()) {
        // UTF-32, marked or not: behind a mark, the declaration's bytes one
        // character each.
        mark = file.Utf32Name();
        const bool big = file.Units() == InputFile::TUnits::Utf32BE;
        agreeing = {"utf32", big ? "utf32be" : "utf32le", "ucs4", "iso10646ucs4", "utf8"};
        for (std::size_t at = 0; at + 3 < head.size(); at += 4) {
            const auto low = static_cast<unsigned char>(head[big ? at + 3 : at]);
            const bool zero = big ? (head[at] == 0 && head[at + 1] == 0 && head[at + 2] == 0)
                                  : (head[at + 1] == 0 && head[at + 2] == 0 && head[at + 3] == 0);
            // Only a mark has a non-zero byte among the upper three of the first unit; an unmarked
            // file starts with its "<", which is kept.
            if (at == 0 && !zero) continue;  // the mark
            // Anything outside ASCII becomes 0x80, which no encoding name may contain, so it
            // cannot be mistaken for a letter of the declaration.
            declarationText += zero && low < 0x80 ? static_cast<char>(low) : '\x80';
        }
    } else if (head.starts_with("\xEF\xBB\xBF")) {
        mark = "UTF-8";
        agreeing = {"utf8"};
        declarationText = head.substr(3);
    } else if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
        const bool little = head[0] == '\xFF';
        mark = little ? "UTF-16LE" : "UTF-16BE";
        agreeing = {"utf16", little ? "utf16le" : "utf16be", "utf8"};
        if (little) agreeing.insert(agreeing.end(), {"ucs2", "iso10646ucs2"});
        // Starts behind the two bytes of the mark; a last odd byte is left out. In little-endian
        // order 3C 00 gives "<".
        for (std::size_t at = 2; at + 1 < head.size(); at += 2) {
            const auto low = static_cast<unsigned char>(head[little ? at : at + 1]);
            const auto high = static_cast<unsigned char>(head[little ? at + 1 : at]);
            declarationText += high == 0 && low < 0x80 ? static_cast<char>(low) : '\x80';
        }
    } else {
        return;
    }
    const std::optional<std::string> declared = DeclaredEncoding(declarationText);
    if (!declared) return;
    const std::string key = EncodingKey(*declared);
    for (const std::string_view agrees : agreeing)
        if (key == agrees) return;
    // A UTF-32 file may have been recognised without a mark, and the message then must not speak
    // of one. The explicit length 4 is needed because the marks contain zero bytes: without it the
    // big-endian one would be an empty view, which every head starts with.
    const std::string why = file.IsUtf32() && !head.starts_with(file.Units() == InputFile::TUnits::Utf32BE
                                                                     ? std::string_view("\0\0\xFE\xFF", 4)
                                                                     : std::string_view("\xFF\xFE\0\0", 4))
                                ? std::string(" but is written in ") + mark
                                : std::string(" but begins with a byte-order mark of ") + mark;
    RaiseParseErrorUtf8(file.FileName(), "The document is labelled " + *declared + why, 1,
                        file.SourceLineOf(std::strcmp(mark, "UTF-8") == 0 ? nullptr : mark, ErrorPosition::At(1)));
}

std::string CurrentEncoding(xmlParserCtxtPtr ctxt) {
    if (ctxt->input && ctxt->input->buf && ctxt->input->buf->encoder && ctxt->input->buf->encoder->name)
        return ctxt->input->buf->encoder->name;
    return std::string();
}

std::optional<std::string> EncodingSwitchFailure(xmlParserCtxtPtr ctxt) {
    if (ctxt->errNo != XML_ERR_UNSUPPORTED_ENCODING || !ctxt->input || !ctxt->input->encoding) return std::nullopt;
    const char* name = AsChars(ctxt->input->encoding);
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(name);
    if (!handler) return std::nullopt;
    const bool reads = Reads(handler);
    // The handler is closed only after Reads has looked into it, and on both outcomes, since
    // closing may release what it holds.
    xmlCharEncCloseFunc(handler);
    if (!reads) return "Unsupported encoding " + std::string(name);
    return "The document is labelled " + std::string(name) + " but cannot be read in that encoding";
}

}  // namespace xmldom
