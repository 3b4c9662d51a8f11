// libxml2 set up for the layer: initialised once, and quiet while the layer
// calls it. Only xmldom/ includes this header.
#pragma once

#include <mutex>

#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

namespace xmldom {

// libxml2's global state, made once before any tree's memory is in use
// (TreeMemory's first object calls this). libxml2 makes some of it lazily,
// in the first call that needs it; made while a tree's memory is in use it
// would live in that memory and outlive the tree, and the next tree would
// overwrite it. That is the parser's own state (encoding handlers,
// dictionaries, input and output callbacks, the thread state) and the
// catalog. Documents may not add catalogs of their own (the
// oasis-xml-catalog processing instruction is ignored): the layer resolves
// nothing through a catalog. The system's catalogs stay as they are for
// libxml2's other users in the process. The thread state of each further
// thread libxml2 makes with malloc, never in a tree.
inline void EnsureParserReady() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
#ifdef LIBXML_CATALOG_ENABLED
        xmlInitializeCatalog();
        const xmlCatalogAllow allow = xmlCatalogGetDefaults();
        if (allow == XML_CATA_ALLOW_ALL) xmlCatalogSetDefaults(XML_CATA_ALLOW_GLOBAL);
        if (allow == XML_CATA_ALLOW_DOCUMENT) xmlCatalogSetDefaults(XML_CATA_ALLOW_NONE);
#endif
    });
}

// libxml2 prints what it reports without a parser context (I/O, encoding,
// output) through its generic error function. While an object of this class
// lives that printing is off; the function in place before is put back
// afterwards.
class QuietLibxml {
public:
    QuietLibxml() : function_(xmlGenericError), context_(xmlGenericErrorContext) {
        xmlSetGenericErrorFunc(nullptr, &Ignore);
    }
    ~QuietLibxml() { xmlSetGenericErrorFunc(context_, function_); }
    QuietLibxml(const QuietLibxml&) = delete;
    QuietLibxml& operator=(const QuietLibxml&) = delete;

private:
    static void Ignore(void*, const char*, ...) {}

    xmlGenericErrorFunc function_;
    void* context_;
};

}  // namespace xmldom
