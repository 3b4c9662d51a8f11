// The encodings of a document being parsed: the one its XML declaration
// names, and a byte-order mark that must agree with it; the one libxml2
// decodes the input with, and why it could not switch to the declared one.
// Only xmldom/ includes this header.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <libxml/parser.h>

namespace xmldom {

class InputFile;

// The encoding that the XML declaration at the start of text names, if any.
std::optional<std::string> DeclaredEncoding(std::string_view text);

// A file that begins with a byte-order mark is in the encoding the mark
// tells, whatever its declaration says; libxml2 would switch to the
// declared one behind the mark and read the rest in it, or fail with a
// reason that names neither. A declaration that names another encoding
// than the mark's is an error naming both. A UTF-16 mark agrees with UTF-16
// of its byte order and (as libxml2 reads it) UTF-8, and a little-endian
// one also UCS-2.
void RequireMarkAgreesWithDeclaration(InputFile& file);

// The encoding the parser was decoding its input with, empty for UTF-8.
std::string CurrentEncoding(xmlParserCtxtPtr ctxt);

// When the parser stopped because it could not switch to the encoding that
// the declaration names, the reason naming that encoding; libxml2 says only
// "switching encoding: encoder error". A name it does not know at all it
// reports as "Unsupported encoding <name>" itself.
std::optional<std::string> EncodingSwitchFailure(xmlParserCtxtPtr ctxt);

}  // namespace xmldom
