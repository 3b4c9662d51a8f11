// Parsing a new tree with the document object's parse settings: nothing
// outside the bytes is read, nothing validated, white-space-only text is
// dropped unless keepBlanks (poPreserveWhiteSpace) or xml:space="preserve"
// keep it. The tree is allocated in memory. A source that does not parse
// raises EDOMParseError. Only xmldom/ includes this header.
#pragma once

#include <string>

#include <libxml/tree.h>

namespace xmldom {

class InputFile;
class TreeMemory;

struct ParsedDocument {
    xmlDocPtr doc = nullptr;
};

// The stored text, converted to UTF-8, whatever its declaration says; the
// encoding it declares is kept as the document's, for saving, and must be
// one that libxml2 knows.
ParsedDocument ParseText(const std::string& utf8, bool keepBlanks, TreeMemory& memory);
// The file, decoded as its bytes and declaration say; a stream as it
// arrives.
ParsedDocument ParseFile(InputFile& file, bool keepBlanks, TreeMemory& memory);

}  // namespace xmldom
