#include "xmldom/Parse.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <libxml/encoding.h>
#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/xmlerror.h>

#include "rtl/SysUtils.h"
#include "xmldom/AttributeBound.h"
#include "xmldom/InputFile.h"
#include "xmldom/LibxmlSetup.h"
#include "xmldom/NodeRules.h"
#include "xmldom/ParseError.h"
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

// The codes that libxml2 gives its warnings. It raises some of them at the
// level of an error ("xmlns:my: 'my space' is not a valid URI" marks the
// document as breaking the rules of namespaces), but a warning never refuses
// a document.
bool IsWarningCode(int code) {
    switch (code) {
        case XML_WAR_UNDECLARED_ENTITY:
        case XML_WAR_CATALOG_PI:
        case XML_WAR_UNKNOWN_VERSION:
        case XML_WAR_LANG_VALUE:
        case XML_WAR_NS_URI:
        case XML_WAR_NS_URI_RELATIVE:
        case XML_WAR_SPACE_VALUE:
        case XML_WAR_NS_COLUMN:
        case XML_WAR_ENTITY_REDEFINED:
            return true;
        default:
            return false;
    }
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

// The name of an entity that refers to itself, by way of others or not, in
// the document's internal subset; empty when none does.
std::string EntityInALoop(xmlDocPtr doc) {
    if (!doc || !doc->intSubset || !doc->intSubset->entities) return std::string();
    auto* entities = static_cast<xmlHashTablePtr>(doc->intSubset->entities);
    // The entities a text refers to ("&name;"), character references left out.
    auto references = [](const xmlChar* content) {
        std::vector<std::string> names;
        for (const char* p = AsChars(content); p && *p; ++p) {
            if (*p != '&' || p[1] == '#') continue;
            const char* end = std::strchr(p, ';');
            if (!end) break;
            names.emplace_back(p + 1, end);
            p = end;
        }
        return names;
    };
    std::unordered_map<std::string, int> state;  // 1: on the path, 2: done
    std::string looped;
    std::function<void(const std::string&)> visit = [&](const std::string& name) {
        if (!looped.empty()) return;
        int& mark = state[name];
        if (mark == 1) {
            looped = name;
            return;
        }
        if (mark == 2) return;
        mark = 1;
        const auto* entity = static_cast<xmlEntityPtr>(xmlHashLookup(entities, AsXmlChars(name)));
        if (entity)
            for (const std::string& next : references(entity->content)) visit(next);
        state[name] = 2;
    };
    // In the order of their names, so that the same loop is named the same.
    std::vector<std::string> names;
    xmlHashScan(
        entities,
        [](void* payload, void* data, const xmlChar*) {
            static_cast<std::vector<std::string>*>(data)->emplace_back(AsChars(static_cast<xmlEntityPtr>(payload)->name));
        },
        &names);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) visit(name);
    return looped;
}

// libxml2's reason in the program's words where libxml2 speaks of itself
// (its options, its functions) or misleads: a reference loop where the
// entities only expand too far, the end of the data where a NUL byte
// stands. Any other reason stays as libxml2 words it.
std::string InOurWords(const ParseState& state, const xmlError& error) {
    const std::string message = error.message ? error.message : "";
    const xmlParserCtxtPtr ctxt = state.ctxt;
    const xmlParserInputPtr input = ctxt ? ctxt->input : nullptr;
    const bool atNul = input && input->cur && input->end && input->cur < input->end && *input->cur == 0;
    if (message.starts_with("Excessive depth in document"))
        return "Elements are nested to a depth of more than " + std::to_string(xmlParserMaxDepth) +
               ", the most a document may have";
    if (message.find("huge text node") != std::string::npos)
        return "A huge text node: a text longer than " + std::to_string(XML_MAX_TEXT_LENGTH) +
               " characters without markup";
    if (message.find("Huge input lookup") != std::string::npos)
        return "A piece of markup longer than " + std::to_string(XML_MAX_LOOKUP_LIMIT) + " characters";
    if (error.code == XML_ERR_ENTITY_LOOP) {
        const std::string looped = EntityInALoop(ctxt ? ctxt->myDoc : nullptr);
        if (!looped.empty()) return "The entity " + looped + " refers to itself, by way of other entities or not";
        return "The entity references expand to more than ten times the document's size, the most a document may hold";
    }
    if (message.starts_with("Char 0x0 out of allowed range") || (atNul && message.starts_with("Premature end of data")))
        return "A NUL character (0x0), which no XML text may hold";
    return message;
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
        const ReportedError entry{InOurWords(*state, *error), position};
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

// The encoding the parser was decoding its input with, empty for UTF-8.
std::string CurrentEncoding(xmlParserCtxtPtr ctxt) {
    if (ctxt->input && ctxt->input->buf && ctxt->input->buf->encoder && ctxt->input->buf->encoder->name)
        return ctxt->input->buf->encoder->name;
    return std::string();
}

// Whether libxml2 can decode text in the handler's encoding: some handlers
// only encode (HTML).
bool Reads(xmlCharEncodingHandlerPtr handler) {
    bool reads = handler->input != nullptr;
#ifdef LIBXML_ICONV_ENABLED
    reads = reads || handler->iconv_in != nullptr;
#endif
#ifdef LIBXML_ICU_ENABLED
    reads = reads || handler->uconv_in != nullptr;
#endif
    return reads;
}

// When the parser stopped because it could not switch to the encoding that
// the declaration names, the reason naming that encoding; libxml2 says only
// "switching encoding: encoder error". A name it does not know at all it
// reports as "Unsupported encoding <name>" itself.
std::optional<std::string> EncodingSwitchFailure(xmlParserCtxtPtr ctxt) {
    if (ctxt->errNo != XML_ERR_UNSUPPORTED_ENCODING || !ctxt->input || !ctxt->input->encoding) return std::nullopt;
    const char* name = AsChars(ctxt->input->encoding);
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(name);
    if (!handler) return std::nullopt;
    const bool reads = Reads(handler);
    xmlCharEncCloseFunc(handler);
    if (!reads) return "Unsupported encoding " + std::string(name);
    return "The document is labelled " + std::string(name) + " but cannot be read in that encoding";
}

// Where a parse reads its bytes from, and how it quotes a line of them.
class ParseInput {
public:
    virtual ~ParseInput() = default;
    virtual xmlDocPtr Read(xmlParserCtxtPtr ctxt, int options) const = 0;
    // The error's line as decoded with encoding (empty: UTF-8).
    virtual ErrorLine Quote(const std::string& encoding, const ErrorPosition& position) const = 0;
    // The file's name for the error, empty for the stored text.
    virtual WideString URL() const = 0;
    // Why the bytes could not all be read, when they could not, in the
    // locale's code page; empty otherwise.
    virtual AnsiString ReadFailure() const { return AnsiString(); }
    // The bound on attributes that the bytes passed on their way.
    virtual const AttributeBound& Bound() const = 0;
};

class TextInput : public ParseInput {
public:
    explicit TextInput(const std::string& utf8) : utf8_(utf8) {}
    xmlDocPtr Read(xmlParserCtxtPtr ctxt, int options) const override {
        if (!bound_.Take(utf8_)) return nullptr;
        // The text is UTF-8 whatever its declaration says.
        return xmlCtxtReadMemory(ctxt, utf8_.data(), static_cast<int>(utf8_.size()), nullptr, "UTF-8",
                                 options | XML_PARSE_IGNORE_ENC);
    }
    ErrorLine Quote(const std::string&, const ErrorPosition& position) const override {
        return SourceLineOf(utf8_, position);
    }
    WideString URL() const override { return WideString(); }
    const AttributeBound& Bound() const override { return bound_; }

private:
    const std::string& utf8_;
    mutable AttributeBound bound_;
};

class FileInput : public ParseInput {
public:
    explicit FileInput(InputFile& file) : file_(file) {}
    // The bytes go to the parser as they are read, each piece past the
    // bound on attributes first; a stream, once the parse has failed, is
    // read no further (libxml2 would read on to its end). UTF-32 comes
    // decoded into UTF-8, which the parser is told it is.
    xmlDocPtr Read(xmlParserCtxtPtr ctxt, int options) const override {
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
                if (got > 0 && !r.input.bound_.Take(std::string_view(buffer, static_cast<std::size_t>(got))))
                    return -1;
                return got;
            },
            nullptr, &reading, file_.IsStream() ? nullptr : file_.Path().c_str(), utf32 ? "UTF-8" : nullptr,
            utf32 ? options | XML_PARSE_IGNORE_ENC : options);
    }
    AnsiString ReadFailure() const override { return file_.ReadFailure(); }
    ErrorLine Quote(const std::string& encoding, const ErrorPosition& position) const override {
        return file_.SourceLineOf(encoding.empty() ? nullptr : encoding.c_str(), position);
    }
    WideString URL() const override { return file_.FileName(); }
    const AttributeBound& Bound() const override { return bound_; }

private:
    InputFile& file_;
    mutable AttributeBound bound_;
};

// The error's line from the input: where the parser's offset misses the
// line, by libxml2's own column instead.
ErrorLine LineOf(const ParseInput& from, const std::string& encoding, ErrorPosition position) {
    ErrorLine line = from.Quote(encoding, position);
    if (!line.offsetMissed) return line;
    position.offset.reset();
    return from.Quote(encoding, position);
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

// The encoding that the XML declaration at the start of text names, if any.
std::optional<std::string> DeclaredEncoding(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (text.substr(0, 5) != "<?xml" || text.size() < 6 || std::string_view(" \t\r\n").find(text[5]) == std::string_view::npos)
        return std::nullopt;
    const std::size_t end = text.find("?>");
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

// The encoding's name as a key: its letters in lower case and its digits.
std::string EncodingKey(std::string_view name) {
    std::string key;
    for (const char c : name) {
        const char lower = LowerAscii(c);
        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) key += lower;
    }
    return key;
}

// A file that begins with a byte-order mark is in the encoding the mark
// tells, whatever its declaration says; libxml2 would switch to the
// declared one behind the mark and read the rest in it, or fail with a
// reason that names neither. A declaration that names another encoding
// than the mark's is an error naming both. A UTF-16 mark agrees with UTF-16
// of its byte order and (as libxml2 reads it) UTF-8, and a little-endian
// one also UCS-2.
void RequireMarkAgreesWithDeclaration(InputFile& file) {
    const std::string head = file.Head(1024);
    const char* mark = nullptr;
    std::vector<std::string_view> agreeing;
    std::string declarationText;  // the start of the file behind the mark, as ASCII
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
            if (at == 0 && !zero) continue;  // the mark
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
    const std::string why = file.IsUtf32() && !head.starts_with(file.Units() == InputFile::TUnits::Utf32BE
                                                                     ? std::string_view("\0\0\xFE\xFF", 4)
                                                                     : std::string_view("\xFF\xFE\0\0", 4))
                                ? std::string(" but is written in ") + mark
                                : std::string(" but begins with a byte-order mark of ") + mark;
    RaiseParseErrorUtf8(file.FileName(), "The document is labelled " + *declared + why, 1,
                        file.SourceLineOf(std::strcmp(mark, "UTF-8") == 0 ? nullptr : mark, ErrorPosition::At(1)));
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
