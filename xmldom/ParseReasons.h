// libxml2's errors as a parse reports them: which of them are warnings, and
// libxml2's reasons in the program's words where it speaks of itself. Only
// xmldom/ includes this header.
#pragma once

#include <string>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

namespace xmldom {

// The codes that libxml2 gives its warnings. It raises some of them at the
// level of an error ("xmlns:my: 'my space' is not a valid URI" marks the
// document as breaking the rules of namespaces), but a warning never refuses
// a document.
bool IsWarningCode(int code);

// libxml2's reason in the program's words where libxml2 speaks of itself
// (its options, its functions) or misleads: a reference loop where the
// entities only expand too far, the end of the data where a NUL byte
// stands. Any other reason stays as libxml2 words it. ctxt is the
// document's parser, as it stands at the error.
std::string InOurWords(xmlParserCtxtPtr ctxt, const xmlError& error);

}  // namespace xmldom
