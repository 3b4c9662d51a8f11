// TXMLDocument over libxml2: opening and closing, parsing with its errors,
// the stored text and the file path.
#include "xmldom/XMLDoc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "xmldom/XMLNodes.h"

using xmldom::Session;

namespace {

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

void EnsureParserReady() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// libxml2 prints what it reports without a parser context (I/O, encoding,
// output) through its generic error function. While the layer calls into
// libxml2 that printing is switched off; the function in place before is put
// back afterwards.
void IgnoreGenericError(void*, const char*, ...) {}

class QuietLibxml {
public:
    QuietLibxml() : function_(xmlGenericError), context_(xmlGenericErrorContext) {
        xmlSetGenericErrorFunc(nullptr, &IgnoreGenericError);
    }
    ~QuietLibxml() { xmlSetGenericErrorFunc(context_, function_); }
    QuietLibxml(const QuietLibxml&) = delete;
    QuietLibxml& operator=(const QuietLibxml&) = delete;

private:
    xmlGenericErrorFunc function_;
    void* context_;
};

// ---------------------------------------------------------------------------
// Errors

struct ReportedError {
    std::string message;
    int line = 0;
};

// What the parser reported, kept from its structured errors: the first error
// that stopped the parse is its cause, later ones are consequences. That is
// the first fatal error, or an earlier one after which libxml2 gave up: it
// reports running out of memory, and a text node beyond its size limit, as
// mere errors and then fails with a consequence such as "Extra content at
// the end of the document".
struct ParseReport {
    std::optional<ReportedError> firstFatal;
    std::optional<ReportedError> firstNamespace;
};

void OnParseError(void* userData, xmlErrorPtr error) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
    if (!ctxt || !ctxt->_private || !error) return;
    auto* report = static_cast<ParseReport*>(ctxt->_private);
    ReportedError entry{error->message ? error->message : "", error->line};
    const bool stops = error->level == XML_ERR_FATAL || (error->level == XML_ERR_ERROR && error->code == XML_ERR_NO_MEMORY);
    if (stops && !report->firstFatal) report->firstFatal = entry;
    if (error->domain == XML_FROM_NAMESPACE && error->level >= XML_ERR_ERROR && !report->firstNamespace)
        report->firstNamespace = entry;
}

// External entities, the external subset of a document type and anything
// else the parser might want to fetch: nothing is ever read.
xmlParserInputPtr RefuseEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }

// The parser's sentence as one line: its trailing line break dropped, inner
// ones turned into spaces.
std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// The first 40 characters of one line of a UTF-8 text that comes in pieces,
// with lines counted as the parser counts them: from 1, one per line feed (a
// CR LF pair ends a line once; a carriage return alone does not). It keeps
// only what the quote needs, so the text before the line costs nothing.
class SourceLine {
public:
    explicit SourceLine(int line) : wanted_(line), done_(line < 1) {}

    // Takes the next piece; false once nothing more is needed.
    bool Take(std::string_view piece) {
        while (!done_ && !piece.empty()) {
            const std::size_t feed = piece.find('\n');
            if (line_ < wanted_) {
                if (feed == std::string_view::npos) return true;
                ++line_;
                piece.remove_prefix(feed + 1);
                continue;
            }
            // A byte-order mark, 40 characters of at most four bytes each,
            // and a carriage return that may end the line.
            constexpr std::size_t kEnough = 3 + 40 * 4 + 1;
            const std::size_t take = std::min({feed, piece.size(), kEnough - text_.size()});
            text_.append(piece.substr(0, take));
            piece.remove_prefix(take);
            ended_ = feed != std::string_view::npos && take == feed;
            done_ = ended_ || text_.size() == kEnough;
        }
        return !done_;
    }

    // The quote, in the locale's code page: empty when the text has no such
    // line.
    AnsiString Text() const {
        if (line_ < wanted_ || wanted_ < 1) return AnsiString();
        std::string_view line(text_);
        if (ended_ && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        WideString wide = Utf8ToWide(line);
        if (!wide.empty() && wide.front() == u'\uFEFF') wide.erase(0, 1);
        std::size_t cut = 0;
        for (int chars = 0; cut < wide.size() && chars < 40; ++chars) {
            const bool pair = wide[cut] >= 0xD800 && wide[cut] <= 0xDBFF && cut + 1 < wide.size() &&
                              wide[cut + 1] >= 0xDC00 && wide[cut + 1] <= 0xDFFF;
            cut += pair ? 2 : 1;
        }
        wide.resize(cut);
        for (char16_t& c : wide)
            if (c == u'\r') c = u' ';  // keeps the message's three lines
        return WideToAnsi(wide);
    }

private:
    int wanted_;
    int line_ = 1;
    bool done_;
    bool ended_ = false;
    std::string text_;
};

AnsiString SourceLineOf(std::string_view utf8, int line) {
    SourceLine source(line);
    source.Take(utf8);
    return source.Text();
}

[[noreturn]] void RaiseParseError(const AnsiString& reason, int line, const AnsiString& sourceText) {
    throw EDOMParseError(Format("%s%s%s: %d%s%s", reason.c_str(), "\r\n", "Line", line, "\r\n", sourceText.c_str()));
}

// ---------------------------------------------------------------------------
// The file

// An open file that opening may read: a regular file, or EDOMParseError
// naming the path and what is wrong with it.
class InputFile {
public:
    InputFile(const WideString& fileName, const std::string& path) {
        const AnsiString shown = WideToAnsi(fileName);
        const AnsiString mapped = WideToAnsi(Utf8ToWide(path));
        where_ = (shown == mapped) ? "\"" + shown + "\"" : "\"" + shown + "\" (" + mapped + ")";
        // O_NONBLOCK: opening a FIFO must not wait for a writer.
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) {
            const int error = errno;
            if (error == ENOENT || error == ENOTDIR)
                RaiseParseError("The system cannot find the file " + where_, 0, AnsiString());
            RaiseParseError("The file " + where_ + " cannot be opened: " + std::strerror(error), 0, AnsiString());
        }
        struct stat info {};
        if (fstat(fd_, &info) != 0) Fail("The file " + where_ + " cannot be read: " + std::strerror(errno));
        if (S_ISDIR(info.st_mode)) Fail(where_ + " is a directory, not a file");
        if (!S_ISREG(info.st_mode)) Fail(where_ + " is not a regular file");
        size_ = static_cast<std::size_t>(info.st_size);
    }
    ~InputFile() {
        if (fd_ >= 0) close(fd_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int Fd() const { return fd_; }
    std::size_t Size() const { return size_; }

    // The source line of a parse error: the file read again from its start,
    // decoded with the encoding the parser used (nullptr: UTF-8), only as
    // far as the line.
    AnsiString SourceLineOf(const char* encoding, int line) const {
        SourceLine source(line);
        if (line < 1) return source.Text();
        xmlCharEncodingHandlerPtr handler = nullptr;
        if (encoding && strcasecmp(encoding, "UTF-8") != 0 && strcasecmp(encoding, "UTF8") != 0) {
            handler = xmlFindCharEncodingHandler(encoding);
            if (!handler) return source.Text();
        }
        constexpr std::size_t kChunk = 65536;
        xmlBufferPtr in = handler ? xmlBufferCreateSize(kChunk) : nullptr;
        xmlBufferPtr out = handler ? xmlBufferCreateSize(kChunk * 2) : nullptr;
        std::vector<char> chunk(kChunk);
        off_t offset = 0;
        bool more = !handler || (in && out);
        while (more) {
            const ssize_t got = pread(fd_, chunk.data(), chunk.size(), offset);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            offset += got;
            const std::string_view bytes(chunk.data(), static_cast<std::size_t>(got));
            if (!handler) {
                more = source.Take(bytes);
                continue;
            }
            // What the converter leaves unread (a character cut by the end
            // of the chunk) stays in front of the next chunk.
            if (xmlBufferAdd(in, reinterpret_cast<const xmlChar*>(bytes.data()), static_cast<int>(bytes.size())) != 0)
                break;
            const int converted = xmlCharEncInFunc(handler, out, in);
            more = source.Take(std::string_view(reinterpret_cast<const char*>(xmlBufferContent(out)),
                                                static_cast<std::size_t>(xmlBufferLength(out))));
            xmlBufferEmpty(out);
            if (converted < 0) break;  // bytes the encoding does not allow: quote what came before
        }
        if (in) xmlBufferFree(in);
        if (out) xmlBufferFree(out);
        if (handler) xmlCharEncCloseFunc(handler);
        return source.Text();
    }

private:
    [[noreturn]] void Fail(const AnsiString& reason) {
        close(fd_);
        fd_ = -1;
        RaiseParseError(reason, 0, AnsiString());
    }

    AnsiString where_;
    int fd_ = -1;
    std::size_t size_ = 0;
};

// ---------------------------------------------------------------------------
// Parsing

// The encoding that the XML declaration at the start of text names, if any.
// Used for the stored text, which reaches the parser as UTF-8 whatever its
// declaration says; the name is kept so the document is saved as declared.
std::optional<std::string> DeclaredEncoding(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (text.substr(0, 5) != "<?xml") return std::nullopt;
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
    return std::string(decl.substr(at, close - at));
}

bool IsBlank(const xmlChar* text) {
    if (!text) return true;
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
    return true;
}

// xml:space on an element: 1 preserve, 0 default, -1 not given.
int SpaceAttribute(xmlNodePtr element) {
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
        if (!attr->ns || !xmlStrEqual(attr->ns->href, XML_XML_NAMESPACE) || !xmlStrEqual(attr->name, X("space")))
            continue;
        xmlChar* value = xmlNodeListGetString(element->doc, attr->children, 1);
        const int result = xmlStrEqual(value, X("preserve")) ? 1 : xmlStrEqual(value, X("default")) ? 0 : -1;
        xmlFree(value);
        return result;
    }
    return -1;
}

// Drops every text node that holds only white space, except inside
// xml:space="preserve". The parser's own option keeps those it cannot tell
// from content (next to other text, or without a DTD); the tree must hold
// none. Iterative: the depth of the tree costs no stack.
void StripBlankText(xmlDocPtr doc) {
    std::vector<char> preserve{0};  // one entry per element on the path
    xmlNodePtr node = doc->children;
    while (node) {
        xmlNodePtr next = nullptr;
        if (node->type == XML_ELEMENT_NODE) {
            const int space = SpaceAttribute(node);
            const char keep = space < 0 ? preserve.back() : static_cast<char>(space);
            if (node->children) {
                preserve.push_back(keep);
                node = node->children;
                continue;
            }
        } else if (node->type == XML_TEXT_NODE && !preserve.back() && IsBlank(node->content)) {
            next = node->next;
            xmlNodePtr parent = node->parent;
            xmlUnlinkNode(node);
            xmlFreeNode(node);
            if (next) {
                node = next;
                continue;
            }
            node = parent;  // climb from the emptied position below
            if (node == reinterpret_cast<xmlNodePtr>(doc)) break;
            preserve.pop_back();
        }
        while (node && !node->next) {
            node = node->parent;
            if (!node || node == reinterpret_cast<xmlNodePtr>(doc)) {
                node = nullptr;
                break;
            }
            preserve.pop_back();
        }
        if (node) node = node->next;
    }
}

// The encoding the parser was decoding its input with, nullptr for UTF-8.
const char* CurrentEncoding(xmlParserCtxtPtr ctxt) {
    if (ctxt->input && ctxt->input->buf && ctxt->input->buf->encoder) return ctxt->input->buf->encoder->name;
    return nullptr;
}

// Whether libxml2 can decode text in the encoding handler's encoding: some
// handlers only encode (HTML).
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
    const char* name = reinterpret_cast<const char*>(ctxt->input->encoding);
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(name);
    if (!handler) return std::nullopt;
    const bool reads = Reads(handler);
    xmlCharEncCloseFunc(handler);
    if (!reads) return "Unsupported encoding " + std::string(name);
    return "The document is labelled " + std::string(name) + " but cannot be read in that encoding";
}

// Parses a new document, or raises EDOMParseError: from text, the stored
// text converted to UTF-8, when it is given, else from the file.
xmlDocPtr ParseDocument(const std::string* text, const InputFile* file, const char* url, bool keepBlanks) {
    QuietLibxml quiet;
    const bool fromText = text != nullptr;
    if (fromText && text->size() > static_cast<std::size_t>(INT_MAX))
        RaiseParseError("The document is too large", 0, AnsiString());
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) throw EXMLDocError("Out of memory: no parser could be created");
    struct CtxtFree {
        xmlParserCtxtPtr ctxt;
        ~CtxtFree() { xmlFreeParserCtxt(ctxt); }
    } freeCtxt{ctxt};

    ParseReport report;
    ctxt->_private = &report;
    ctxt->sax->serror = &OnParseError;
    ctxt->sax->resolveEntity = &RefuseEntity;
    ctxt->sax->externalSubset = nullptr;

    // Never XML_PARSE_NOENT, DTDLOAD, DTDATTR, DTDVALID, XINCLUDE or HUGE:
    // nothing outside the bytes is read, nothing validated, and the parser's
    // limits on depth, entity expansion and sizes hold.
    int options = XML_PARSE_NONET;
    if (!keepBlanks) options |= XML_PARSE_NOBLANKS;
    if (fromText) options |= XML_PARSE_IGNORE_ENC;
    xmlDocPtr doc = fromText ? xmlCtxtReadMemory(ctxt, text->data(), static_cast<int>(text->size()), url, "UTF-8",
                                                 options)
                             : xmlCtxtReadFd(ctxt, file->Fd(), url, nullptr, options);
    // libxml2 takes a NUL byte behind the document element for the end of
    // the input and reports success; what follows it would be lost.
    const xmlParserInputPtr input = ctxt->input;
    if (doc && ctxt->wellFormed && input && input->cur && input->end && input->cur < input->end && *input->cur == 0) {
        const int line = input->line;
        xmlFreeDoc(doc);
        RaiseParseError("Char 0x0 out of allowed range", line,
                        fromText ? SourceLineOf(*text, line) : file->SourceLineOf(CurrentEncoding(ctxt), line));
    }
    if (doc && ctxt->wellFormed && ctxt->nsWellFormed) {
        if (!keepBlanks) StripBlankText(doc);
        if (fromText) {
            xmlFree(const_cast<xmlChar*>(doc->encoding));
            doc->encoding = nullptr;
            const auto declared = doc->standalone != -1 ? DeclaredEncoding(*text) : std::nullopt;
            if (declared) {
                // The tree is saved in the declared encoding, so it must be
                // one that libxml2 can write, as it must be for a file.
                xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(declared->c_str());
                if (!handler) {
                    xmlFreeDoc(doc);
                    RaiseParseError(WideToAnsi(Utf8ToWide("Unsupported encoding " + *declared)), 1,
                                    SourceLineOf(*text, 1));
                }
                xmlCharEncCloseFunc(handler);
                doc->encoding = xmlStrdup(X(declared->c_str()));
            }
        }
        return doc;
    }

    std::optional<ReportedError> cause;
    if (!ctxt->wellFormed || !doc) cause = report.firstFatal;
    else cause = report.firstNamespace;
    if (const auto failure = EncodingSwitchFailure(ctxt)) {
        // The declaration's line, read as the bytes before the switch were.
        const int line = ctxt->input->line;
        if (doc) xmlFreeDoc(doc);
        RaiseParseError(WideToAnsi(Utf8ToWide(*failure)), line,
                        fromText ? SourceLineOf(*text, line) : file->SourceLineOf(nullptr, line));
    }
    if (!cause) {
        if (const xmlError* last = xmlCtxtGetLastError(ctxt); last && last->code != XML_ERR_OK)
            cause = ReportedError{last->message ? last->message : "", last->line};
    }
    if (!cause) cause = ReportedError{"The document could not be parsed", 0};
    if (doc) xmlFreeDoc(doc);
    RaiseParseError(WideToAnsi(Utf8ToWide(OneLine(cause->message))), cause->line,
                    fromText ? SourceLineOf(*text, cause->line)
                             : file->SourceLineOf(CurrentEncoding(ctxt), cause->line));
}

// ---------------------------------------------------------------------------
// Saving

// Encodings with code units of 16 bits or more.
bool IsWideEncoding(const xmlChar* name) {
    std::string key;
    for (const xmlChar* p = name; *p; ++p)
        if (std::isalnum(*p)) key += static_cast<char>(std::toupper(*p));
    for (const char* wide : {"UTF16", "UTF32", "UCS2", "UCS4", "ISO10646UCS2", "ISO10646UCS4", "UNICODE"})
        if (key.rfind(wide, 0) == 0) return true;
    return false;
}

// Whether libxml2 writes the encoding through iconv or a converter of its
// own that also reads it. Some names it hands to another converter (ICU on
// Debian, e.g. "ISO8-859-1" or "x-mac-roman"), which drops characters and
// breaks the markup where a character is missing; "HTML" it can only write,
// as HTML entities.
bool WritesFaithfully(const xmlChar* name) {
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(reinterpret_cast<const char*>(name));
    if (!handler) return false;
    bool faithful = handler->input && handler->output;
#ifdef LIBXML_ICONV_ENABLED
    faithful = faithful || (handler->iconv_in && handler->iconv_out);
#endif
    xmlCharEncCloseFunc(handler);
    return faithful;
}

int AppendToString(void* context, const char* buffer, int length) {
    static_cast<std::string*>(context)->append(buffer, static_cast<std::size_t>(length));
    return length;
}

// For the time of a save, gives every empty element of an XHTML page that is
// not one of HTML's void elements an empty text child, so that it is written
// as <div></div> rather than <div/>: the HTML view's parser would read the
// short form as a start tag only, and a <script/> or <title/> would swallow
// the rest of the page. Void elements keep the short form (<br/>). The tree
// is as it was once the object is gone.
class HtmlEmptyElements {
public:
    explicit HtmlEmptyElements(xmlDocPtr doc) {
        xmlNodePtr root = xmlDocGetRootElement(doc);
        if (!root || !xmlStrEqual(root->name, BAD_CAST "html")) return;
        if (root->ns && !xmlStrEqual(root->ns->href, BAD_CAST "http://www.w3.org/1999/xhtml")) return;
        const xmlChar* const href = root->ns ? root->ns->href : nullptr;
        // Depth first without recursion, descending into elements only.
        for (xmlNodePtr node = root; node;) {
            if (node->type == XML_ELEMENT_NODE) {
                if (node->children) {
                    node = node->children;
                    continue;
                }
                const bool html = node->ns ? (href && !node->ns->prefix && xmlStrEqual(node->ns->href, href)) : !href;
                if (html && !IsVoid(node->name)) {
                    // Without memory for it the element keeps the short form.
                    if (xmlNodePtr text = xmlNewDocText(doc, BAD_CAST "")) {
                        text->parent = node;
                        node->children = node->last = text;
                        added_.push_back(text);
                    }
                }
            }
            while (node != root && !node->next) node = node->parent;
            node = node == root ? nullptr : node->next;
        }
    }
    ~HtmlEmptyElements() {
        for (xmlNodePtr text : added_) {
            text->parent->children = text->parent->last = nullptr;
            xmlFreeNode(text);
        }
    }
    HtmlEmptyElements(const HtmlEmptyElements&) = delete;
    HtmlEmptyElements& operator=(const HtmlEmptyElements&) = delete;

private:
    static bool IsVoid(const xmlChar* name) {
        static const char* const voids[] = {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr",
                                            "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr"};
        for (const char* v : voids)
            if (xmlStrEqual(name, BAD_CAST v)) return true;
        return false;
    }
    std::vector<xmlNodePtr> added_;
};

// Whether the document's own save (XML()) is UTF-8: it is when the tree has
// no declaration or its declaration names no encoding, UTF-8, or one that is
// saved in UTF-8 instead.
bool SavedInUtf8(const Session& session) {
    const xmlChar* declared = session.Doc()->encoding;
    if (!session.HasDeclaration() || !declared) return true;
    if (xmlParseCharEncoding(reinterpret_cast<const char*>(declared)) == XML_CHAR_ENCODING_UTF8) return true;
    return IsWideEncoding(declared) || !WritesFaithfully(declared);
}

// The document as libxml2 saves it: without its XHTML mode (which would
// add a meta element to head), with an XML declaration only when the tree has
// one, in the document's own encoding unless that is a 16-bit or wider one or
// one that libxml2 cannot write faithfully, which becomes UTF-8 with a
// declaration naming it. bareUtf8: in UTF-8 and without a declaration.
std::string SaveDocument(Session& session, bool bareUtf8 = false) {
    QuietLibxml quiet;
    xmlDocPtr doc = session.Doc();
    std::string out;
    out.reserve(session.SaveSizeHint());
    int options = XML_SAVE_NO_XHTML;
    if (!session.HasDeclaration() || bareUtf8) options |= XML_SAVE_NO_DECL;
    const char* encoding = nullptr;
    if (bareUtf8 || (session.HasDeclaration() && doc->encoding &&
                     (IsWideEncoding(doc->encoding) || !WritesFaithfully(doc->encoding))))
        encoding = "UTF-8";
    const HtmlEmptyElements htmlEmpty(doc);
    xmlSaveCtxtPtr save = xmlSaveToIO(&AppendToString, nullptr, &out, encoding, options);
    if (!save) throw EXMLDocError("The document cannot be saved in its encoding");
    const long written = xmlSaveDoc(save, doc);
    const int closed = xmlSaveClose(save);
    if (written < 0 || closed < 0) throw EXMLDocError("The document could not be saved");
    session.SetSaveSizeHint(out.size() + out.size() / 8);
    return out;
}

enum class Source { Nothing, File, Text };

}  // namespace

std::string XMLDocFilePath(const WideString& fileName) {
    const bool drive = fileName.size() >= 3 && fileName[1] == u':' && fileName[2] == u'\\' &&
                       ((fileName[0] >= u'A' && fileName[0] <= u'Z') || (fileName[0] >= u'a' && fileName[0] <= u'z'));
    if (!drive) return WideToUtf8(fileName);
    WideString path = u"/mnt/";
    path += static_cast<char16_t>(fileName[0] | 0x20);
    for (std::size_t i = 2; i < fileName.size(); ++i) path += fileName[i] == u'\\' ? u'/' : fileName[i];
    return WideToUtf8(path);
}

struct TXMLDocument::Impl {
    WideString fileName;
    WideString vendor = u"MSXML";
    TXMLDocOptions options = DefaultXMLDocOptions;
    TParseOptions parseOptions = 0;
    TNodeChangeEvent beforeNodeChange;
    TStringList xml;

    std::shared_ptr<Session> session;  // set while open
    Source source = Source::Nothing;
    unsigned changeCount = 0;
    std::optional<unsigned> producedAt;  // change count of the stored text

    void Detach() {
        if (!session) return;
        session->Owner().alive = false;
        session->Owner().beforeNodeChange = nullptr;
        session->Owner().changeCount = nullptr;
        session.reset();
    }
    Session& RequireOpen() {
        if (!session) throw EXMLDocError("No active document");
        return *session;
    }
};

TXMLDocument::TXMLDocument(TComponent* owner) : TComponent(owner), impl_(std::make_unique<Impl>()) {
    EnsureParserReady();
}

TXMLDocument::~TXMLDocument() { impl_->Detach(); }

const WideString& TXMLDocument::FileName() const { return impl_->fileName; }

void TXMLDocument::SetFileName(const WideString& fileName) {
    if (fileName == impl_->fileName) return;
    if (impl_->session && impl_->source == Source::File) {
        SetActive(false);
    } else {
        impl_->xml.Clear();
        // The emptied text no longer shows the open tree; the next reading
        // makes it anew.
        impl_->producedAt.reset();
    }
    impl_->fileName = fileName;
}

bool TXMLDocument::Active() const { return impl_->session != nullptr; }

void TXMLDocument::SetActive(bool active) {
    Impl& d = *impl_;
    if (!active) {
        if (!d.session) return;
        d.Detach();
        if (d.source == Source::File) d.xml.Clear();
        d.source = Source::Nothing;
        return;
    }
    if (d.session) return;
    if (d.vendor != u"MSXML")
        throw EXMLDocError(Format("No DOM vendor answers to the name \"%s\"; the one vendor is \"MSXML\"",
                                  WideToAnsi(d.vendor).c_str()));
    EnsureParserReady();
    const bool keepBlanks = (d.parseOptions & poPreserveWhiteSpace) != 0;

    xmlDocPtr doc = nullptr;
    Source source = Source::Nothing;
    std::size_t sizeHint = 0;
    if (d.xml.Count() > 0) {
        const std::string text = WideToUtf8(AnsiToWide(d.xml.Text()));
        doc = ParseDocument(&text, nullptr, nullptr, keepBlanks);
        sizeHint = text.size();
        source = Source::Text;
    } else if (!d.fileName.empty()) {
        const std::string path = XMLDocFilePath(d.fileName);
        const InputFile file(d.fileName, path);
        doc = ParseDocument(nullptr, &file, path.c_str(), keepBlanks);
        sizeHint = file.Size();
        source = Source::File;
    } else {
        doc = xmlNewDoc(X("1.0"));
        if (!doc) throw EXMLDocError("Out of memory: no document could be created");
    }
    // A parsed tree shows its XML declaration when the text had one; libxml2
    // marks its absence with standalone -1.
    const bool hasDeclaration = source != Source::Nothing && doc->standalone != -1;
    try {
        d.session = std::make_shared<Session>(doc, hasDeclaration);
    } catch (...) {
        xmlFreeDoc(doc);
        throw;
    }
    d.session->SetSaveSizeHint(sizeHint + sizeHint / 8);
    xmldom::OwnerLink& link = d.session->Owner();
    link.options = d.options;
    link.beforeNodeChange = &d.beforeNodeChange;
    link.changeCount = &d.changeCount;
    d.source = source;
    d.changeCount = 0;
    d.producedAt = source == Source::Text ? std::optional<unsigned>(0) : std::nullopt;
}

TStrings& TXMLDocument::XML() {
    Impl& d = *impl_;
    if (d.session && d.producedAt != d.changeCount) {
        d.xml.SetText(SaveDocument(*d.session));
        d.producedAt = d.changeCount;
    }
    return d.xml;
}

AnsiString TXMLDocument::AnsiXML() {
    const AnsiString listing = XML().Text();
    Impl& d = *impl_;
    if (!d.session || (CodeSetIsUtf8() && SavedInUtf8(*d.session))) return listing;
    // Saved in another encoding, or read in another code page: the tree goes
    // through UTF-16 into the locale's code page, and the declaration names
    // that code page.
    Session& session = *d.session;
    AnsiString text;
    if (session.HasDeclaration()) text = "<?xml " + xmldom::DeclarationText(session.Doc(), CurrentCodeSet()) + "?>\n";
    text += WideToAnsi(Utf8ToWide(SaveDocument(session, true)));
    TStringList lines;
    lines.SetText(text);
    return lines.Text();
}

TXMLDocOptions TXMLDocument::Options() const { return impl_->options; }

void TXMLDocument::SetOptions(TXMLDocOptions options) {
    impl_->options = options;
    if (impl_->session) impl_->session->Owner().options = options;
}

TParseOptions TXMLDocument::ParseOptions() const { return impl_->parseOptions; }
void TXMLDocument::SetParseOptions(TParseOptions options) { impl_->parseOptions = options; }
const WideString& TXMLDocument::DOMVendorDesc() const { return impl_->vendor; }
void TXMLDocument::SetDOMVendorDesc(const WideString& vendor) { impl_->vendor = vendor; }
const TXMLDocument::TNodeChangeEvent& TXMLDocument::BeforeNodeChange() const { return impl_->beforeNodeChange; }
void TXMLDocument::SetBeforeNodeChange(TNodeChangeEvent handler) { impl_->beforeNodeChange = std::move(handler); }

IXMLNodePtr TXMLDocument::DocumentNode() {
    Session& session = impl_->RequireOpen();
    return session.Wrap(reinterpret_cast<xmlNodePtr>(session.Doc()));
}

IXMLNodeListPtr TXMLDocument::ChildNodes() { return DocumentNode()->ChildNodes(); }

IXMLNodePtr TXMLDocument::DocumentElement() {
    Session& session = impl_->RequireOpen();
    xmlNodePtr root = xmlDocGetRootElement(session.Doc());
    return root ? session.Wrap(root) : nullptr;
}

IXMLNodePtr TXMLDocument::AddChild(const WideString& tagName) { return DocumentNode()->AddChild(tagName, -1); }

IXMLNodePtr TXMLDocument::CreateNode(const WideString& nameOrData, TNodeType type, const WideString& additionalData) {
    return impl_->RequireOpen().CreateNode(nameOrData, type, additionalData);
}
