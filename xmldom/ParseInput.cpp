/*
 * Feeds a document's bytes to libxml2, past the attribute bound first. A text is checked whole
 * before the parser starts, while a file is checked piece by piece in the read callback, as the
 * parser asks for more. LineOf serves the error afterwards, asking the same input for the line a
 * second time when the parser's offset did not fit.
 */
#include "xmldom/ParseInput.h"

#include <cstddef>
#include <string_view>

namespace xmldom {

xmlDocPtr TextInput::Read(xmlParserCtxtPtr ctxt, int options) const {
    if (!bound_.Take(utf8_)) return nullptr;
    // The text is UTF-8 whatever its declaration says.
    return xmlCtxtReadMemory(ctxt, utf8_.data(), static_cast<int>(utf8_.size()), nullptr, "UTF-8",
                             options | XML_PARSE_IGNORE_ENC);
}

xmlDocPtr FileInput::Read(xmlParserCtxtPtr ctxt, int options) const {
    // This can live on the stack, as xmlCtxtReadIO parses the whole input before it returns.
    struct Reading {
        const FileInput& input;
        xmlParserCtxtPtr ctxt;
    } reading{*this, ctxt};
    const bool utf32 = file_.IsUtf32();
    return xmlCtxtReadIO(
        ctxt,
        [](void* context, char* buffer, int size) {
            auto& r = *static_cast<Reading*>(context);
            InputFile& file = r.input.file_;
            if (file.IsStream() && !r.ctxt->wellFormed) return 0;
            const int got = file.ReadForParser(buffer, size);
            // libxml2 takes a negative count as a failed read, so a refused piece never reaches
            // the parser.
            if (got > 0 && !r.input.bound_.Take(std::string_view(buffer, static_cast<std::size_t>(got))))
                return -1;
            return got;
        },
        nullptr, &reading, file_.IsStream() ? nullptr : file_.Path().c_str(), utf32 ? "UTF-8" : nullptr,
        utf32 ? options | XML_PARSE_IGNORE_ENC : options);
}

ErrorLine LineOf(const ParseInput& from, const std::string& encoding, ErrorPosition position) {
    ErrorLine line = from.Quote(encoding, position);
    if (!line.offsetMissed) return line;
    position.offset.reset();
    return from.Quote(encoding, position);
}

}  // namespace xmldom
