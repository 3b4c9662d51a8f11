#include "xmldom/Parse.h"

#include <climits>
#include <optional>
#include <vector>

#include <libxml/encoding.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/xmlerror.h>

#include "xmldom/AttributeBound.h"
#include "xmldom/DocumentEncoding.h"
#include "xmldom/InputFile.h"
#include "xmldom/LibxmlSetup.h"
#include "xmldom/NodeRules.h"
#include "xmldom/ParseError.h"
#include "xmldom/ParseInput.h"
#include "xmldom/ParseReasons.h"
#include "xmldom/TreeMemory.h"
#include "xmldom/XMLIntf.h"
#include "xmldom/XmlText.h"
#include "xmldom/StopSignal.h"

namespace xmldom {

namespace {

struct ReportedError {
    std::string message;
    ErrorPosition position;
};

// What a parse keeps beside libxml2's own state, reached through the
// context's _private.
//
// From the parser's structured errors: the first error that stopped the
// parse is its cause, later ones are consequences. That is the first fatal
// error, or an earlier one after which libxml2 gave up: it reports running
// out of memory, and a text node beyond its size limit, as mere errors and
// then fails with a consequence such as "Extra content at the end of the
// document".
//
// While the tree grows, each element is finished as it ends, while its nodes
// are still at hand: text that holds only white space is dropped unless
// blanks are kept (poPreserveWhiteSpace) or xml:space="preserve" holds; the
// parser's own option keeps such text where it cannot tell it from content
// (next to other text, or without a DTD).
//
// Positions: the document's start, as the parser saw it (behind the XML
// declaration), is the anchor of the positions of later errors.
struct ParseState {
    xmlParserCtxtPtr ctxt = nullptr;  // the document's parser; an entity's content has its own
    bool keepBlanks = false;
    std::optional<ErrorPosition> anchor;
    std::optional<ReportedError> firstFatal;
    // The first namespace error, which leaves a well-formed document that
    // breaks the rules of namespaces; a warning is no such error, whatever
    // level libxml2 gives it.
    std::optional<ReportedError> firstNamespace;
    bool namespaceWarning = false;
    struct Open {
        xmlNodePtr element;
        bool preserve;  // xml:space="preserve" holds
    };
    std::vector<Open> path;
    // No exception may cross libxml2: a callback that runs out of memory
    // stops the parser and says so here.
    bool outOfMemory = false;
    // The tree's memory, which stops the parse once it is over its bound.
    const TreeMemory* memory = nullptr;
};

ParseState* StateOf(void* userData) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
    return ctxt ? static_cast<ParseState*>(ctxt->_private) : nullptr;
}

// The state of the document's own parser, not of the one for an entity's
// content, which shares the handlers.
ParseState* DocumentStateOf(void* userData) {
    ParseState* state = StateOf(userData);
    return state && state->ctxt == userData ? state : nullptr;
}

// The input whose place an error names: as libxml2 reports it, an
// entity's text pushed as an input of its own names the input it was
// referenced from.
xmlParserInputPtr InputOfErrors(xmlParserCtxtPtr ctxt) {
    xmlParserInputPtr input = ctxt->input;
    if (input && !input->filename && ctxt->inputNr > 1) input = ctxt->inputTab[ctxt->inputNr - 2];
    return input;
}

// Where the document's parser stands. Its offset into the decoded text is
// known once the anchor is, and only in the document's own input.
ErrorPosition PositionOf(const ParseState& state) {
    ErrorPosition position;
    const xmlParserCtxtPtr ctxt = state.ctxt;
    const xmlParserInputPtr input = InputOfErrors(ctxt);
    if (!input) return position;
    position.line = input->line;
    position.column = input->col;
    if (state.anchor && ctxt->inputNr >= 1 && input == ctxt->inputTab[0] && input->cur && input->base) {
        position.offset = input->consumed + static_cast<std::size_t>(input->cur - input->base);
        position.anchorLine = state.anchor->line;
        position.anchorColumn = state.anchor->column;
        position.anchorOffset = *state.anchor->offset;
    }
    return position;
}

void OnStartDocument(void* userData) {
    xmlSAX2StartDocument(userData);
    ParseState* state = DocumentStateOf(userData);
    const xmlParserInputPtr input = state ? state->ctxt->input : nullptr;
    if (!input || !input->cur || !input->base) return;
    ErrorPosition anchor;
    anchor.line = input->line;
    anchor.column = input->col;
    anchor.offset = input->consumed + static_cast<std::size_t>(input->cur - input->base);
    state->anchor = anchor;
}

void OnParseError(void* userData, xmlErrorPtr error) {
    ParseState* state = StateOf(userData);
    if (!state || !error) return;
    const bool stops = error->level == XML_ERR_FATAL || (error->level == XML_ERR_ERROR && error->code == XML_ERR_NO_MEMORY);
    const bool inNamespaces = error->domain == XML_FROM_NAMESPACE && error->level >= XML_ERR_ERROR;
    if (inNamespaces && IsWarningCode(error->code)) state->namespaceWarning = true;
    const bool namespaceError = inNamespaces && !IsWarningCode(error->code);
    if ((!stops || state->firstFatal) && (!namespaceError || state->firstNamespace)) return;
    try {
        // An error in an entity's content, which has a parser of its own,
        // counts lines in that content: its place in the document is the
        // reference, where the document's parser stands.
        ErrorPosition position = PositionOf(*state);
        if (userData == state->ctxt) {
            position.line = error->line;
            position.column = error->int2;
        }
        const ReportedError entry{InOurWords(state->ctxt, *error), position};
        if (stops && !state->firstFatal) state->firstFatal = entry;
        if (namespaceError && !state->firstNamespace) state->firstNamespace = entry;
    } catch (...) {
        state->outOfMemory = true;
    }
}

// The entity a reference names. Once the parse has met an error that stops
// it, no entity is looked up any more: the parse fails with that error
// whatever follows, and libxml2 would otherwise go on checking each further
// reference against its entity's whole text (a long entity with '<'
// referenced in many attributes would cost the product of the two).
xmlEntityPtr GetEntity(void* userData, const xmlChar* name) {
    if (ParseState* state = StateOf(userData); state && state->firstFatal) return nullptr;
    return xmlSAX2GetEntity(userData, name);
}

// External entities, the external subset of a document type and anything
// else the parser might want to fetch: nothing is ever read.
xmlParserInputPtr RefuseEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }

bool IsBlank(const xmlChar* text) {
    if (!text) return true;
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
    return true;
}

// xml:space on an element: 1 preserve, 0 default, -1 not given.
int SpaceAttribute(xmlNodePtr element) {
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
        if (!attr->ns || !xmlStrEqual(attr->ns->href, XML_XML_NAMESPACE) || !xmlStrEqual(attr->name, AsXmlChars("space")))
            continue;
        // Its first bytes tell: an entity referenced many times in it is
        // never expanded as a whole.
        const std::string value = AttributeValueStart(attr, 9);
        return value == "preserve" ? 1 : value == "default" ? 0 : -1;
    }
    return -1;
}

// Whether xml:space="preserve" holds for element, from the element upwards.
bool Preserves(xmlNodePtr element) {
    for (xmlNodePtr node = element; node && node->type == XML_ELEMENT_NODE; node = node->parent)
        if (const int space = SpaceAttribute(node); space >= 0) return space == 1;
    return false;
}

// A namespace URI that holds '<' keeps it as the reference "&#60;", as
// libxml2 keeps '&' as "&#38;": libxml2 saves a URI as it stands, and a '<'
// would leave a listing that does not read again. Such a URI is not a valid
// one, which libxml2 only warns about. False when memory ran out.
bool KeepLtAsReference(xmlNodePtr element) {
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) {
        if (!ns->href || !xmlStrchr(ns->href, '<')) continue;
        std::string escaped;
        for (const xmlChar* p = ns->href; *p; ++p) {
            if (*p == '<')
                escaped += "&#60;";
            else
                escaped += static_cast<char>(*p);
        }
        xmlChar* copy = xmlStrdup(AsXmlChars(escaped));
        if (!copy) return false;
        xmlFree(const_cast<xmlChar*>(ns->href));
        ns->href = copy;
    }
    return true;
}

void OnStartElement(void* userData, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                    int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount,
                    const xmlChar** attributes) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
    const xmlNodePtr parent = ctxt->node;
    xmlSAX2StartElementNs(userData, localname, prefix, uri, namespaceCount, namespaces, attributeCount, defaultedCount,
                          attributes);
    // A tree over the bound on trees' memory goes no further.
    if (const ParseState* state = DocumentStateOf(userData); state && state->memory && state->memory->OverBound())
        xmlStopParser(ctxt);
    // Nor does one whose render was stopped.
    if (TStopSignalWatch::Raised()) xmlStopParser(ctxt);
    if (namespaceCount > 0 && ctxt->node && ctxt->node != parent) {
        bool kept = false;
        try {
            kept = KeepLtAsReference(ctxt->node);
        } catch (...) {
        }
        if (!kept) {
            if (ParseState* shared = StateOf(userData)) shared->outOfMemory = true;
            xmlStopParser(ctxt);
            return;
        }
    }
    ParseState* state = DocumentStateOf(userData);
    if (!state || !ctxt->node || ctxt->node == parent) return;
    const int space = SpaceAttribute(ctxt->node);
    const bool inherited = !state->path.empty() && state->path.back().preserve;
    try {
        state->path.push_back({ctxt->node, space < 0 ? inherited : space == 1});
    } catch (...) {
        state->outOfMemory = true;
        xmlStopParser(ctxt);
    }
}

void OnEndElement(void* userData, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    const xmlNodePtr element = static_cast<xmlParserCtxtPtr>(userData)->node;
    ParseState* state = DocumentStateOf(userData);
    if (state && element && element->type == XML_ELEMENT_NODE) {
        bool preserve = false;
        if (!state->path.empty() && state->path.back().element == element) {
            preserve = state->path.back().preserve;
            state->path.pop_back();
        } else {
            preserve = Preserves(element);
        }
        if (!state->keepBlanks && !preserve) {
            for (xmlNodePtr child = element->children; child;) {
                const xmlNodePtr next = child->next;
                if (child->type == XML_TEXT_NODE && IsBlank(child->content)) {
                    xmlUnlinkNode(child);
                    xmlFreeNode(child);
                }
                child = next;
            }
        }
    }
    xmlSAX2EndElementNs(userData, localname, prefix, uri);
}

struct Failure {
    std::string reason;  // UTF-8
    ErrorPosition position;
    std::string encoding;  // of the line to quote; empty: UTF-8
};

// The one libxml2 step of both inputs: a new document in memory, or the
// reason it could not be made.
ParsedDocument Parse(const ParseInput& from, bool keepBlanks, TreeMemory& memory) {
    QuietLibxml quiet;
    std::optional<Failure> failure;
    xmlDocPtr doc = nullptr;
    {
        const TreeMemory::Use use(memory);
        xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
        if (!ctxt) throw EXMLDocError("Out of memory: no parser could be created");
        struct CtxtFree {
            xmlParserCtxtPtr ctxt;
            ~CtxtFree() { xmlFreeParserCtxt(ctxt); }
        } freeCtxt{ctxt};

        ParseState state;
        state.ctxt = ctxt;
        state.keepBlanks = keepBlanks;
        state.memory = &memory;
        ctxt->_private = &state;
        ctxt->sax->serror = &OnParseError;
        ctxt->sax->resolveEntity = &RefuseEntity;
        ctxt->sax->getEntity = &GetEntity;
        ctxt->sax->externalSubset = nullptr;
        ctxt->sax->startElementNs = &OnStartElement;
        ctxt->sax->endElementNs = &OnEndElement;
        ctxt->sax->startDocument = &OnStartDocument;

        // Never XML_PARSE_NOENT, DTDLOAD, DTDATTR, DTDVALID, XINCLUDE or
        // HUGE: nothing outside the bytes is read, nothing validated, and the
        // parser's limits on depth, entity expansion and sizes hold. COMPACT
        // keeps short texts inside their nodes.
        int options = XML_PARSE_NONET | XML_PARSE_COMPACT;
        if (!keepBlanks) options |= XML_PARSE_NOBLANKS;
        doc = from.Read(ctxt, options);
        if (TStopSignalWatch::Raised()) {
            memory.FreeDocument(doc);
            ThrowIfStopSignalRaised();
        }
        if (state.outOfMemory || memory.OverBound()) {
            memory.FreeDocument(doc);
            throw EXMLDocError(TreeMemory::OutOfMemory("the document could not be parsed"));
        }
        if (const AnsiString unread = from.ReadFailure(); !unread.empty()) {
            memory.FreeDocument(doc);
            throw EXMLDocError(unread);
        }
        // libxml2 takes a NUL byte behind the document element for the end of
        // the input and reports success; what follows it would be lost.
        const xmlParserInputPtr input = ctxt->input;
        if (from.Bound().Exceeded()) {
            // Found before the parser read the start tag.
            failure = Failure{from.Bound().Reason(), ErrorPosition::At(from.Bound().Line()), CurrentEncoding(ctxt)};
        } else if (doc && ctxt->wellFormed && input && input->cur && input->end && input->cur < input->end && *input->cur == 0) {
            failure = Failure{"A NUL character (0x0), which no XML text may hold", PositionOf(state),
                              CurrentEncoding(ctxt)};
        } else if (doc && ctxt->wellFormed &&
                   (ctxt->nsWellFormed || (state.namespaceWarning && !state.firstNamespace))) {
            return ParsedDocument{doc};
        } else if (auto reason = EncodingSwitchFailure(ctxt)) {
            // The declaration's line, read as the bytes before the switch
            // were; the declaration is ASCII, so libxml2's column is exact.
            failure = Failure{*reason, ErrorPosition::At(ctxt->input->line, ctxt->input->col),
                              std::string()};
        } else {
            std::optional<ReportedError> cause;
            if (!ctxt->wellFormed || !doc) cause = state.firstFatal;
            else cause = state.firstNamespace;
            if (!cause) {
                if (const xmlError* last = xmlCtxtGetLastError(ctxt); last && last->code != XML_ERR_OK)
                    cause = ReportedError{last->message ? last->message : "",
                                          ErrorPosition::At(last->line, last->int2)};
            }
            if (!cause) cause = ReportedError{"The document could not be parsed", ErrorPosition()};
            failure = Failure{cause->message, cause->position, CurrentEncoding(ctxt)};
        }
    }
    memory.FreeDocument(doc);
    RaiseParseErrorUtf8(from.URL(), failure->reason, failure->position.line,
                        LineOf(from, failure->encoding, failure->position));
}

}  // namespace

ParsedDocument ParseText(const std::string& utf8, bool keepBlanks, TreeMemory& memory) {
    if (utf8.size() > static_cast<std::size_t>(INT_MAX)) RaiseParseError(WideString(), "The document is too large");
    ParsedDocument parsed = Parse(TextInput(utf8), keepBlanks, memory);
    xmlDocPtr doc = parsed.doc;
    // The document keeps the encoding its declaration names, to be saved as
    // declared; it must be one that libxml2 can write, as it must be for a
    // file.
    const TreeMemory::Use use(memory);
    xmlFree(const_cast<xmlChar*>(doc->encoding));
    doc->encoding = nullptr;
    const auto declared = doc->standalone != -1 ? DeclaredEncoding(utf8) : std::nullopt;
    if (!declared) return parsed;
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(declared->c_str());
    if (!handler) {
        memory.FreeDocument(doc);
        RaiseParseErrorUtf8(WideString(), "Unsupported encoding " + *declared, 1,
                            SourceLineOf(utf8, ErrorPosition::At(1)));
    }
    xmlCharEncCloseFunc(handler);
    doc->encoding = xmlStrdup(AsXmlChars(*declared));
    return parsed;
}

ParsedDocument ParseFile(InputFile& file, bool keepBlanks, TreeMemory& memory) {
    RequireMarkAgreesWithDeclaration(file);
    ParsedDocument parsed = Parse(FileInput(file), keepBlanks, memory);
    if (!file.IsUtf32()) return parsed;
    // Read as UTF-8, the document keeps the encoding it declares, which is
    // saved as a wide one is: in UTF-8 instead.
    xmlDocPtr doc = parsed.doc;
    const TreeMemory::Use use(memory);
    xmlFree(const_cast<xmlChar*>(doc->encoding));
    doc->encoding = nullptr;
    if (doc->standalone == -1) return parsed;
    if (const auto declared = DeclaredEncoding(file.DecodedHead(1024)))
        doc->encoding = xmlStrdup(AsXmlChars(*declared));
    return parsed;
}

}  // namespace xmldom
