// Node and child-list objects over libxml2's tree.
#include "xmldom/XMLNodes.h"

#include <algorithm>
#include <string_view>

#include <libxml/entities.h>
#include <libxml/parser.h>

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"

namespace xmldom {

namespace {

// libxml2 leaves optional strings null, such as the prefix of a default namespace or the content
// of an empty comment. Turning null into "" here lets View, FromXml and the name functions go
// without checks of their own.
const char* Chars(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

std::string_view View(const xmlChar* text) { return std::string_view(Chars(text)); }

// The result points into text, so the string must outlive the libxml2 call it is passed to.
// libxml2 reads up to the first zero byte, which is one reason RequireXmlChars rejects U+0000
// before text gets here.
const xmlChar* X(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

bool IsDocument(xmlNodePtr node) {
    return node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE;
}

// The first of the node's children as the DOM counts them. An entity
// reference shows the content of its entity; a document type and the
// character-data kinds have no children.
xmlNodePtr FirstDomChild(xmlNodePtr node) {
    // A switch on the kind is needed because node->children does not mean the same for each kind:
    // on an entity reference it points at the entity's declaration, whose own children are the
    // content. A reference to an undeclared entity has no declaration there and so counts as
    // childless.
    switch (node->type) {
        case XML_ELEMENT_NODE:
        case XML_DOCUMENT_NODE:
        case XML_HTML_DOCUMENT_NODE:
        case XML_DOCUMENT_FRAG_NODE:
            return node->children;
        case XML_ENTITY_REF_NODE:
            if (node->children && node->children->type == XML_ENTITY_DECL) return node->children->children;
            return nullptr;
        default:
            return nullptr;
    }
}

// The qualified name of an element as written: prefix, colon, local name.
std::string QualifiedName(xmlNodePtr node) {
    std::string name;
    if (node->ns && node->ns->prefix) {
        name = Chars(node->ns->prefix);
        name += ':';
    }
    name += Chars(node->name);
    return name;
}

// The DOM name of a node, in UTF-8.
std::string DomName(xmlNodePtr node) {
    switch (node->type) {
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE:
            // xmlAttr keeps its name and ns fields at the same place as xmlNode, so an attribute
            // can go through QualifiedName as if it were an element.
            return QualifiedName(node);
        case XML_TEXT_NODE:
            return "#text";
        case XML_CDATA_SECTION_NODE:
            return "#cdata-section";
        case XML_COMMENT_NODE:
            return "#comment";
        case XML_DOCUMENT_NODE:
        case XML_HTML_DOCUMENT_NODE:
            return "#document";
        case XML_DOCUMENT_FRAG_NODE:
            return "#document-fragment";
        default:  // processing instruction, document type, entity reference
            return Chars(node->name);
    }
}

std::pair<std::string, std::string> SplitQName(const std::string& name) {
    // Splits at the first colon: "p:item" gives {"p", "item"} and "item" gives {"", "item"}.
    // Callers that create or set nodes pass names that RequireName has accepted, so there is at
    // most one colon and neither side of it is empty.
    const auto colon = name.find(':');
    if (colon == std::string::npos) return {std::string(), name};
    return {name.substr(0, colon), name.substr(colon + 1)};
}

// Folds A to Z only; bytes of multi-byte UTF-8 characters must match exactly. "XML" equals "xml",
// while "xml-stylesheet" already differs by length.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string AttributeValue(xmlAttrPtr attr) {
    // An attribute's value is a list of text and entity reference nodes. No list means an empty
    // value, and a single text node can be read directly. Anything longer goes through
    // xmlNodeListGetString, whose last argument 1 asks for references to be replaced by their
    // text; its result is a new buffer that has to be released with xmlFree.
    if (!attr->children) return std::string();
    if (attr->children->type == XML_TEXT_NODE && !attr->children->next) return Chars(attr->children->content);
    xmlChar* value = xmlNodeListGetString(attr->doc, attr->children, 1);
    std::string text = Chars(value);
    xmlFree(value);
    return text;
}

// Looks at the declarations written on this element alone, not at those inherited from ancestors.
// A null prefix asks for the default declaration, which libxml2 stores with a null prefix.
xmlNsPtr FindNamespaceDeclaration(xmlNodePtr element, const std::string* prefix) {
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) {
        if (!prefix ? ns->prefix == nullptr : (ns->prefix && *prefix == Chars(ns->prefix))) return ns;
    }
    return nullptr;
}

// The name in UTF-8, once it is known to be a valid qualified name.
std::string RequireName(const WideString& name, const char* what) {
    // The character check comes first because the validation below works on a zero-terminated
    // string: a name with an embedded U+0000 would be judged by its first part alone. The 0 passed
    // to xmlValidateQName means that blanks around the name are not accepted.
    RequireXmlChars(name, what);
    std::string utf8 = ToXml(name);
    if (name.empty() || xmlValidateQName(X(utf8), 0) != 0)
        throw EXMLDocError(Format("\"%s\" is not a valid %s", WideToAnsi(name).c_str(), what));
    return utf8;
}

// Resolves the prefix of a name given to AddChild, CreateNode or
// SetAttributes against the namespaces in scope at node.
xmlNsPtr ResolvePrefix(xmlDocPtr doc, xmlNodePtr node, const std::string& prefix) {
    // xmlSearchNs walks from node up through its ancestors and knows the prefix "xml" without any
    // declaration. The xmlNs it returns belongs to the element that declares it, so the caller
    // uses the pointer but must not free it.
    xmlNsPtr ns = xmlSearchNs(doc, node, X(prefix));
    if (!ns)
        throw EXMLDocError(Format("The namespace prefix \"%s\" is not declared",
                                  WideToAnsi(Utf8ToWide(prefix)).c_str()));
    return ns;
}

// Content rules that keep the serialised document well-formed.
void RequireValidContent(xmlElementType type, const WideString& value) {
    RequireXmlChars(value, "The text");
    // A trailing hyphen is refused as well as a double one, because it would run into the
    // comment's closing marker and form a double hyphen there.
    if (type == XML_COMMENT_NODE &&
        (value.find(u"--") != WideString::npos || (!value.empty() && value.back() == u'-')))
        throw EXMLDocError("A comment may not hold \"--\" or end with \"-\"");
    if (type == XML_PI_NODE && value.find(u"?>") != WideString::npos)
        throw EXMLDocError("A processing instruction may not hold \"?>\"");
}

[[noreturn]] void RaiseIndex(int index) { throw EXMLDocError(Format("List index out of bounds (%d)", index)); }

}  // namespace

std::string DeclarationText(xmlDocPtr doc, const char* encoding) {
    // An encoding passed in takes precedence over the one recorded in the document; null falls
    // back to the document's, and if that is missing too the encoding part is left out. A full
    // result reads version="1.0" encoding="UTF-8" standalone="yes".
    if (!encoding && doc->encoding) encoding = Chars(doc->encoding);
    std::string text = "version=\"";
    text += doc->version ? Chars(doc->version) : "1.0";
    text += '"';
    if (encoding) {
        text += " encoding=\"";
        text += encoding;
        text += '"';
    }
    // standalone has more states than yes and no: libxml2 uses negative values when the document
    // did not say, and then neither line adds anything.
    if (doc->standalone == 1) text += " standalone=\"yes\"";
    if (doc->standalone == 0) text += " standalone=\"no\"";
    return text;
}

WideString FromXml(const xmlChar* text) { return Utf8ToWide(View(text)); }

std::string ToXml(const WideString& text) { return WideToUtf8(text); }

void RequireXmlChars(const WideString& text, const char* what) {
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        // A well-formed surrogate pair stands for a character from U+10000 to U+10FFFF, all of
        // which XML allows, so both units are skipped together. For U+1F600 the units are D83D and
        // DE00. A surrogate without its partner falls through to the ranges below, which leave out
        // D800 to DFFF, and is rejected.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        const bool ok = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
        if (!ok)
            throw EXMLDocError(Format("%s holds a character that XML does not allow (U+%04X)", what,
                                      static_cast<unsigned>(c)));
    }
}

// ---------------------------------------------------------------------------
// Session

Session::Session(xmlDocPtr doc, bool hasDeclaration) : doc_(doc), hasDeclaration_(hasDeclaration) {}

Session::~Session() {
    // Nodes created with no parent and never put into a tree are ours to
    // free; the rest go with the document. Collect first: freeing one node
    // frees the detached nodes inside it too.
    std::vector<xmlNodePtr> roots;
    for (xmlNodePtr node : detached_)
        if (!node->parent) roots.push_back(node);
    // All nodes have to be released before xmlFreeDoc, since their names may live in the
    // document's dictionary, which xmlFreeNode consults to decide what to free.
    for (xmlNodePtr node : roots) xmlFreeNode(node);
    // Copies of entity content have a parent pointer but do not hang in the tree libxml2 sees, so
    // xmlFreeDoc would not reach them. The vector holds the top node of each copy; its descendants
    // go with it.
    for (xmlNodePtr node : entityCopies_) xmlFreeNode(node);
    xmlFreeDoc(doc_);
}

// Creates the state on first use and hangs it on libxml2's _private field, so a node keeps one
// NodeState and one NodeImpl for as long as the session lives. The stored address, and references
// held by callers such as Children, require that growing states_ does not move its elements.
NodeState& Session::StateOf(xmlNodePtr node) {
    if (!node->_private) {
        states_.emplace_back(this, node);
        node->_private = &states_.back();
    }
    return *static_cast<NodeState*>(node->_private);
}

// Builds the node's child list once and hands out the cached vector afterwards; Link and Unlink
// keep it in step with the tree. The reference refers to the live list, so positions and iterators
// taken from it do not survive an insertion or removal.
const std::vector<xmlNodePtr>& Session::Children(xmlNodePtr node) {
    NodeState& state = StateOf(node);
    if (!state.childrenListed) {
        const bool reference = node->type == XML_ENTITY_REF_NODE;
        // Read-only passes down one level at a time: children of a reference get the mark, and
        // when one of those is listed its children get it too. The reference itself is not marked
        // by this, so it can still be moved as a whole.
        const bool readOnly = state.readOnly || reference;
        std::size_t count = 0;
        for (xmlNodePtr child = FirstDomChild(node); child; child = child->next) ++count;
        // With the space reserved, the push_back below does not reallocate. A copy already handed
        // to entityCopies_ is owned there, whatever fails afterwards.
        state.children.reserve(count);
        try {
            for (xmlNodePtr child = FirstDomChild(node); child; child = child->next) {
                // The entity's own nodes are shared by all its references;
                // each reference lists a copy of them, so that every node
                // of the tree has one place in it.
                xmlNodePtr listed = child;
                if (reference) {
                    listed = CopyEntityContent(child);
                    try {
                        entityCopies_.push_back(listed);
                    } catch (...) {
                        xmlFreeNode(listed);
                        throw;
                    }
                    // The upward link lets a walk through the parents lead from the copy to the
                    // reference. The reference's own children field stays untouched, as it must go
                    // on pointing at the entity's declaration.
                    listed->parent = node;
                }
                state.children.push_back(listed);
                if (readOnly) StateOf(listed).readOnly = true;
            }
        } catch (...) {
            // A half-built list is dropped and childrenListed stays false, so the next call starts
            // over instead of appending to leftovers. Copies made so far remain in entityCopies_
            // until the session ends.
            state.children.clear();
            throw;
        }
        state.childrenListed = true;
    }
    return state.children;
}

// Copies one node of an entity's content, with its subtree, and returns it without a parent. The
// count runs over the whole session and rises by one per node: an element holding one text counts
// 2, so listing ten references to it counts 20. References that are not listed cost nothing.
xmlNodePtr Session::CopyEntityContent(xmlNodePtr original) {
    // A small entity referenced many times would otherwise take memory far
    // beyond the document's size; libxml2 allows that much expansion.
    if (++entityCopyCount_ > kMaxEntityCopies)
        throw EXMLDocError(Format("The document's entity references stand for more than %d nodes",
                                  static_cast<int>(kMaxEntityCopies)));
    xmlNodePtr copy = nullptr;
    switch (original->type) {
        case XML_ELEMENT_NODE:
            // The original's namespace, not one declared anew on the copy.
            copy = xmlNewDocNode(doc_, original->ns, original->name, nullptr);
            break;
        case XML_TEXT_NODE:
            copy = xmlNewDocText(doc_, original->content);
            break;
        case XML_CDATA_SECTION_NODE:
            copy = xmlNewCDataBlock(doc_, original->content, xmlStrlen(original->content));
            break;
        case XML_COMMENT_NODE:
            copy = xmlNewDocComment(doc_, original->content);
            break;
        case XML_PI_NODE:
            copy = xmlNewDocPI(doc_, original->name, original->content);
            break;
        case XML_ENTITY_REF_NODE:
            copy = xmlNewReference(doc_, original->name);  // lists its own copies in turn
            break;
        default:
            throw EXMLDocError("An entity holds a node of a kind that cannot be listed");
    }
    if (!copy) throw EXMLDocError("Out of memory");
    if (original->type != XML_ELEMENT_NODE) return copy;
    try {
        // The copied declarations make the copy answer for its xmlns attributes as the original
        // does. The copy's own name still uses the namespace object taken from the original.
        for (xmlNsPtr ns = original->nsDef; ns; ns = ns->next)
            if (!xmlNewNs(copy, ns->href, ns->prefix)) throw EXMLDocError("Out of memory");
        for (xmlAttrPtr attr = original->properties; attr; attr = attr->next)
            if (!xmlNewNsProp(copy, attr->ns, attr->name, X(AttributeValue(attr)))) throw EXMLDocError("Out of memory");
        // The depth of an entity's content is bounded by the parser's limit.
        for (xmlNodePtr child = original->children; child; child = child->next) Link(copy, CopyEntityContent(child), nullptr);
    } catch (...) {
        xmlFreeNode(copy);
        throw;
    }
    return copy;
}

// Repeated calls for one node give pointers to the same object, so two results can be compared to
// tell whether they mean the same node.
IXMLNodePtr Session::Wrap(xmlNodePtr node) { return StateOf(node).object.Self(); }

IXMLNodePtr Session::DeclarationNode() {
    // The declaration has no node in libxml2's tree; it is a second NodeImpl on the document
    // pointer, told apart by its flag. It lives outside StateOf because the document's _private
    // already serves the document node. NodeImpl methods therefore have to test declaration_
    // before they trust node_->type.
    if (!declaration_) declaration_ = std::make_unique<NodeImpl>(this, reinterpret_cast<xmlNodePtr>(doc_), true);
    return declaration_->Self();
}

// Runs the user's handler ahead of a change. Callers do this before they touch the tree, so an
// exception from the handler stops the change. Since the handler may itself edit the tree, callers
// must read child lists and neighbours after this call, not before it.
void Session::BeforeChange(NodeImpl& node, TNodeChange change) {
    if (!owner_.alive || !owner_.beforeNodeChange || !*owner_.beforeNodeChange) return;
    // A copy: the handler may replace itself or destroy the document object.
    const TXMLDocument::TNodeChangeEvent handler = *owner_.beforeNodeChange;
    handler(node.Self(), change);
}

// Counts a completed change. Callers reach it after the tree has been altered, so an operation
// that throws is not counted.
void Session::Changed() {
    if (owner_.alive && owner_.changeCount) ++*owner_.changeCount;
}

// Puts child in front of before, or at the end when before is null. The child must not be linked
// anywhere, as its sibling pointers are overwritten, and before must be a child of parent.
// xmlAddChild is no substitute: it merges adjacent text nodes and frees the added one, which would
// leave a NodeImpl pointing at released memory.
void Session::Link(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before) {
    child->parent = parent;
    if (before) {
        child->next = before;
        child->prev = before->prev;
        // With children A and C, linking B before C gives A, B, C: A's next and C's prev both
        // become B. If before was the first child, the parent's children pointer moves instead.
        // The parent's last pointer stays, since something still follows the new node.
        if (before->prev)
            before->prev->next = child;
        else
            parent->children = child;
        before->prev = child;
    } else {
        child->next = nullptr;
        child->prev = parent->last;
        if (parent->last)
            parent->last->next = child;
        else
            parent->children = child;
        parent->last = child;
    }
    // Only a list that has been built needs the update; otherwise Children will find the new node
    // when it first walks the tree.
    auto* state = static_cast<NodeState*>(parent->_private);
    if (state && state->childrenListed) {
        if (!before) {
            state->children.push_back(child);
        } else {
            auto at = std::find(state->children.begin(), state->children.end(), before);
            state->children.insert(at, child);
        }
    }
}

// Takes the node out of the cached list as well as the tree, without freeing it. The parent has to
// be read first because xmlUnlinkNode clears it.
void Session::Unlink(xmlNodePtr child) {
    xmlNodePtr parent = child->parent;
    if (parent) {
        auto* state = static_cast<NodeState*>(parent->_private);
        if (state && state->childrenListed) {
            auto at = std::find(state->children.begin(), state->children.end(), child);
            if (at != state->children.end()) state->children.erase(at);
        }
    }
    xmlUnlinkNode(child);
}

// Makes a node that has no parent yet; Add can place it later. No event is raised and no change is
// counted, because the document's tree is still the same. Until the node is placed, TrackDetached
// leaves it to the session to free.
IXMLNodePtr Session::CreateNode(const WideString& nameOrData, TNodeType type, const WideString& additionalData) {
    xmlNodePtr node = nullptr;
    switch (type) {
        case ntElement: {
            // additionalData, when given, is the element's namespace URI; the
            // element then declares it itself.
            const std::string name = RequireName(nameOrData, "element name");
            RequireXmlChars(additionalData, "The namespace URI");
            const auto [prefix, local] = SplitQName(name);
            xmlNsPtr ns = nullptr;
            // The search starts at the document node, which carries no declarations, so without a
            // namespace URI only the built-in prefix "xml" resolves here. Any other prefix needs
            // additionalData.
            if (additionalData.empty() && !prefix.empty()) ns = ResolvePrefix(doc_, reinterpret_cast<xmlNodePtr>(doc_), prefix);
            node = xmlNewDocNode(doc_, ns, X(local), nullptr);
            if (node && !additionalData.empty()) {
                const std::string uri = ToXml(additionalData);
                ns = xmlNewNs(node, X(uri), prefix.empty() ? nullptr : X(prefix));
                if (!ns) {
                    xmlFreeNode(node);
                    throw EXMLDocError("The namespace of the element cannot be declared");
                }
                xmlSetNs(node, ns);
            }
            break;
        }
        case ntText:
        case ntCData:
        case ntComment: {
            const xmlElementType kind =
                type == ntText ? XML_TEXT_NODE : type == ntCData ? XML_CDATA_SECTION_NODE : XML_COMMENT_NODE;
            RequireValidContent(kind, nameOrData);
            const std::string data = ToXml(nameOrData);
            // xmlNewCDataBlock takes a length in bytes, hence the size of the UTF-8 string and not
            // of the original: "é" is one UTF-16 unit but two bytes.
            if (type == ntText) node = xmlNewDocText(doc_, X(data));
            else if (type == ntCData) node = xmlNewCDataBlock(doc_, X(data), static_cast<int>(data.size()));
            else node = xmlNewDocComment(doc_, X(data));
            break;
        }
        case ntProcessingInstr: {
            RequireXmlChars(nameOrData, "The target");
            const std::string target = ToXml(nameOrData);
            // An NCName is a name without a colon, which is what namespaces in XML ask of a
            // processing instruction target.
            if (target.empty() || xmlValidateNCName(X(target), 0) != 0)
                throw EXMLDocError(Format("\"%s\" is not a valid processing instruction target",
                                          WideToAnsi(nameOrData).c_str()));
            if (SameIgnoringAsciiCase(target, "xml"))
                throw EXMLDocError("The target \"xml\" is reserved for the XML declaration");
            RequireValidContent(XML_PI_NODE, additionalData);
            // The temporary string lives until the end of this statement, which is enough because
            // libxml2 copies the content.
            node = xmlNewDocPI(doc_, X(target), X(ToXml(additionalData)));
            break;
        }
        default:
            throw EXMLDocError(Format("Nodes of type %d cannot be created", static_cast<int>(type)));
    }
    if (!node) throw EXMLDocError("Out of memory");
    TrackDetached(node);
    return Wrap(node);
}

// ---------------------------------------------------------------------------
// NodeImpl

bool NodeImpl::IsReadOnly() const {
    return declaration_ || (node_->_private && static_cast<NodeState*>(node_->_private)->readOnly);
}

void NodeImpl::RequireWritable() const {
    // Tested first because IsReadOnly is also true for the declaration, and the second message
    // would be wrong for it.
    if (declaration_) throw EXMLDocError("The XML declaration cannot be changed");
    if (IsReadOnly()) throw EXMLDocError("The node is part of an entity's content and cannot be changed");
}

// Narrower than FirstDomChild: an entity reference shows children but does not accept new ones.
bool NodeImpl::CanHoldChildren() const {
    if (declaration_) return false;
    switch (node_->type) {
        case XML_ELEMENT_NODE:
        case XML_DOCUMENT_NODE:
        case XML_HTML_DOCUMENT_NODE:
        case XML_DOCUMENT_FRAG_NODE:
            return true;
        default:
            return false;
    }
}

// The declaration takes position 0 of the document's list although it is not among
// Session::Children. For a document with a declaration, a comment and a root element the list has
// 3 entries, and index 2 means children[1].
int NodeImpl::ListOffset() const {
    return (!declaration_ && IsDocument(node_) && session_->HasDeclaration()) ? 1 : 0;
}

TNodeType NodeImpl::NodeType() const {
    if (declaration_) return ntProcessingInstr;
    switch (node_->type) {
        case XML_ELEMENT_NODE: return ntElement;
        case XML_ATTRIBUTE_NODE: return ntAttribute;
        case XML_TEXT_NODE: return ntText;
        case XML_CDATA_SECTION_NODE: return ntCData;
        case XML_ENTITY_REF_NODE: return ntEntityRef;
        case XML_ENTITY_NODE:
        case XML_ENTITY_DECL: return ntEntity;
        case XML_PI_NODE: return ntProcessingInstr;
        case XML_COMMENT_NODE: return ntComment;
        case XML_DOCUMENT_NODE:
        case XML_HTML_DOCUMENT_NODE: return ntDocument;
        // libxml2 keeps a document type declaration as its DTD node.
        case XML_DOCUMENT_TYPE_NODE:
        case XML_DTD_NODE: return ntDocType;
        case XML_DOCUMENT_FRAG_NODE: return ntDocFragment;
        case XML_NOTATION_NODE: return ntNotation;
        default: return ntReserved;
    }
}

WideString NodeImpl::NodeName() const {
    if (declaration_) return u"xml";
    // Shortcut for the common case of an element without a prefix; DomName would give the same
    // text by way of a temporary string.
    if (node_->type == XML_ELEMENT_NODE && !(node_->ns && node_->ns->prefix)) return FromXml(node_->name);
    return Utf8ToWide(DomName(node_));
}

WideString NodeImpl::LocalName() const {
    if (declaration_ || (node_->type != XML_ELEMENT_NODE && node_->type != XML_ATTRIBUTE_NODE)) return WideString();
    return FromXml(node_->name);
}

WideString NodeImpl::Prefix() const {
    if (declaration_ || node_->type != XML_ELEMENT_NODE || !node_->ns) return WideString();
    return FromXml(node_->ns->prefix);
}

WideString NodeImpl::NamespaceURI() const {
    if (declaration_ || node_->type != XML_ELEMENT_NODE || !node_->ns) return WideString();
    return FromXml(node_->ns->href);
}

Variant NodeImpl::NodeValue() const {
    if (declaration_) return Variant(Utf8ToWide(DeclarationText(session_->Doc(), nullptr)));
    switch (node_->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            return Variant(FromXml(node_->content));
        default:
            return Variant::Null();
    }
}

void NodeImpl::SetNodeValue(const WideString& value) {
    RequireWritable();
    switch (node_->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            break;
        default:
            throw EXMLDocError("A node of this kind has no value to set");
    }
    // Checked and converted before the event, so a refused value does not reach the handler.
    RequireValidContent(node_->type, value);
    const std::string utf8 = ToXml(value);
    session_->BeforeChange(*this, ncUpdateValue);
    // For these kinds xmlNodeSetContent stores the text as it stands, so "&" needs no escaping.
    xmlNodeSetContent(node_, X(utf8));
    session_->Changed();
}

WideString NodeImpl::Text() const {
    if (declaration_) return NodeValue().AsWideString();
    switch (node_->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            return FromXml(node_->content);
        case XML_ELEMENT_NODE:
        case XML_DOCUMENT_NODE:
        case XML_HTML_DOCUMENT_NODE:
        case XML_DOCUMENT_FRAG_NODE: {
            // The text is defined for no child, which gives "", and for a single text or CDATA
            // child. Mixed content such as text, comment, text raises an error instead of being
            // joined, and so does a lone entity reference.
            xmlNodePtr child = FirstDomChild(node_);
            if (!child) return WideString();
            if (!child->next && (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE))
                return FromXml(child->content);
            throw EXMLDocError("The element does not hold a single text node");
        }
        default:
            return WideString();
    }
}

void NodeImpl::SetText(const WideString& text) {
    // For anything but an element, the text is the node's own value, so the kind check and the
    // read-only check are left to SetNodeValue.
    if (node_->type != XML_ELEMENT_NODE || declaration_) {
        SetNodeValue(text);
        return;
    }
    RequireWritable();
    RequireValidContent(XML_TEXT_NODE, text);
    const std::string utf8 = ToXml(text);
    session_->BeforeChange(*this, ncUpdateValue);
    // Read after the event, since the handler may have added or removed children.
    xmlNodePtr child = node_->children;
    if (!child) {
        // The text goes in as a node of its own because xmlNodeSetContent on an element would
        // parse "&" as the start of a reference. Link also keeps the cached child list right. An
        // empty text still adds a node, after which HasChildNodes is true.
        xmlNodePtr textNode = xmlNewDocText(session_->Doc(), X(utf8));
        if (!textNode) throw EXMLDocError("Out of memory");
        session_->Link(node_, textNode, nullptr);
    } else if (!child->next && (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)) {
        xmlNodeSetContent(child, X(utf8));
    } else {
        throw EXMLDocError("The element does not hold a single text node");
    }
    session_->Changed();
}

Variant NodeImpl::Attributes(const WideString& name) const {
    // What a missing attribute yields depends on the doAttrNull option: Null, or an empty string
    // that looks the same as an attribute written with an empty value.
    const Variant absent = (session_->Owner().options & doAttrNull) ? Variant::Null() : Variant(WideString());
    if (declaration_ || node_->type != XML_ELEMENT_NODE) return absent;
    const std::string utf8 = ToXml(name);
    const std::string_view qname(utf8);
    const std::size_t colon = qname.find(':');
    const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
    const std::string_view local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
    // Namespace declarations read like the attributes they are written as.
    if (qname == "xmlns" || prefix == "xmlns") {
        // For "xmlns:p" the local part "p" is the prefix looked for; for plain "xmlns" a null
        // pointer asks for the default declaration.
        const std::string declared(local);
        const xmlNsPtr ns = FindNamespaceDeclaration(node_, qname == "xmlns" ? nullptr : &declared);
        return ns ? Variant(FromXml(ns->href)) : absent;
    }
    for (xmlAttrPtr attr = node_->properties; attr; attr = attr->next) {
        if (local != View(attr->name)) continue;
        // A name without a prefix matches only attributes in no namespace, as the default
        // namespace does not apply to attributes. With a prefix, the prefix as written is
        // compared, not the URI behind it.
        const bool match = prefix.empty() ? attr->ns == nullptr
                                          : (attr->ns && attr->ns->prefix && prefix == View(attr->ns->prefix));
        if (match) return Variant(Utf8ToWide(AttributeValue(attr)));
    }
    return absent;
}

void NodeImpl::SetAttributes(const WideString& name, const WideString& value) {
    if (declaration_ || node_->type != XML_ELEMENT_NODE) throw EXMLDocError("Only elements have attributes");
    RequireWritable();
    const std::string utf8 = RequireName(name, "attribute name");
    RequireXmlChars(value, "The attribute value");
    const std::string text = ToXml(value);
    const auto [prefix, local] = SplitQName(utf8);
    xmlDocPtr doc = session_->Doc();

    if (utf8 == "xmlns" || prefix == "xmlns") {
        // A namespace declaration: it may be added, not changed, since the
        // names of the nodes in its scope hang on it.
        const std::string* declared = utf8 == "xmlns" ? nullptr : &local;
        if (declared && text.empty()) throw EXMLDocError("A namespace prefix cannot be bound to the empty text");
        // Giving an existing declaration the URI it already has is accepted: the tree stays the
        // same, but the event is raised and a change is counted.
        const xmlNsPtr existing = FindNamespaceDeclaration(node_, declared);
        if (existing && text != Chars(existing->href))
            throw EXMLDocError(Format("The namespace declaration \"%s\" cannot be changed", WideToAnsi(name).c_str()));
        session_->BeforeChange(*this, ncAddAttribute);
        if (!existing && !xmlNewNs(node_, X(text), declared ? X(*declared) : nullptr))
            throw EXMLDocError(Format("The namespace declaration \"%s\" is not allowed", WideToAnsi(name).c_str()));
        session_->Changed();
        return;
    }

    // Resolved before the event, so an undeclared prefix fails without calling the handler.
    // xmlSetNsProp then replaces the value if the attribute exists and adds it otherwise; both are
    // reported as ncAddAttribute.
    xmlNsPtr ns = prefix.empty() ? nullptr : ResolvePrefix(doc, node_, prefix);
    session_->BeforeChange(*this, ncAddAttribute);
    if (!xmlSetNsProp(node_, ns, X(local), X(text))) throw EXMLDocError("The attribute could not be set");
    session_->Changed();
}

// The pointer shares ownership of the session but points at this object. Holding any node thus
// keeps the whole tree alive, and the session itself must be owned by a shared_ptr for
// shared_from_this to work.
IXMLNodePtr NodeImpl::Self() { return IXMLNodePtr(session_->shared_from_this(), this); }

IXMLNodeListPtr NodeImpl::ChildNodes() { return IXMLNodeListPtr(session_->shared_from_this(), &list_); }

// Counting builds the child list, so on an entity reference this makes the copies and can run into
// their limit. A document with a declaration answers true even if nothing else is in it.
bool NodeImpl::HasChildNodes() const { return list_.Count() > 0; }

IXMLNodePtr NodeImpl::AddChild(const WideString& tagName, int index) {
    if (!CanHoldChildren()) throw EXMLDocError("A node of this kind cannot hold child nodes");
    RequireWritable();
    const std::string utf8 = RequireName(tagName, "element name");
    const auto [prefix, local] = SplitQName(utf8);
    xmlDocPtr doc = session_->Doc();
    // Without a prefix of its own the child takes the parent's prefix and
    // namespace; the namespace is declared on an ancestor, so the child
    // needs no declaration.
    xmlNsPtr ns = nullptr;
    if (!prefix.empty())
        ns = ResolvePrefix(doc, node_, prefix);
    else if (node_->type == XML_ELEMENT_NODE)
        ns = node_->ns;

    session_->BeforeChange(*this, ncInsertChild);

    // Fetched after the event so that index is judged against the list as the handler left it.
    const auto& children = session_->Children(node_);
    const int offset = ListOffset();
    const int count = offset + static_cast<int>(children.size());
    xmlNodePtr before = nullptr;
    // -1 appends, and so does an index equal to count. With a declaration and two children, offset
    // is 1 and count is 3: index 1 goes before children[0], 3 appends, and 0 is refused because
    // nothing may precede the declaration.
    if (index != -1) {
        if (index < offset || index > count) RaiseIndex(index);
        if (index < count) before = children[static_cast<std::size_t>(index - offset)];
    }
    if (IsDocument(node_) && xmlDocGetRootElement(doc))
        throw EXMLDocError("The document already has a document element; a document may hold only one");

    // Created after the checks above, so a refused index or second root leaves no node to clean
    // up.
    xmlNodePtr element = xmlNewDocNode(doc, ns, X(local), nullptr);
    if (!element) throw EXMLDocError("Out of memory");
    session_->Link(node_, element, before);
    session_->Changed();
    return session_->Wrap(element);
}

// ---------------------------------------------------------------------------
// NodeListImpl

int NodeListImpl::Count() const {
    // The declaration stands for the document's fields; it has no children.
    if (owner_->IsDeclaration()) return 0;
    return owner_->ListOffset() + static_cast<int>(owner_->GetSession().Children(owner_->Node()).size());
}

IXMLNodePtr NodeListImpl::Nodes(int index) const {
    if (owner_->IsDeclaration()) RaiseIndex(index);
    Session& session = owner_->GetSession();
    const auto& children = session.Children(owner_->Node());
    const int offset = owner_->ListOffset();
    // Valid positions run from 0 to Count() - 1; here -1 has no special meaning, unlike in
    // AddChild.
    if (index < 0 || index >= offset + static_cast<int>(children.size())) RaiseIndex(index);
    if (index < offset) return session.DeclarationNode();
    return session.Wrap(children[static_cast<std::size_t>(index - offset)]);
}

// Appends the node, first taking it out of its present place if it has one, and returns its new
// index. The checks on kinds, root and ancestry follow the events because a handler may change the
// tree; a refused insertion can therefore already have been announced.
int NodeListImpl::Add(const IXMLNodePtr& node) {
    if (!node) throw EXMLDocError("There is no node to insert");
    auto* impl = dynamic_cast<NodeImpl*>(node.get());
    if (!impl) throw EXMLDocError("The node does not come from this document component");
    Session& session = owner_->GetSession();
    if (&impl->GetSession() != &session) throw EXMLDocError("The node belongs to another document");
    xmlNodePtr parent = owner_->Node();
    xmlNodePtr child = impl->Node();

    // Moving a node out of another parent changes that parent too.
    if (!impl->IsDeclaration() && child->parent) session.BeforeChange(session.StateOf(child->parent).object, ncRemoveChild);
    session.BeforeChange(*owner_, ncInsertChild);

    if (!owner_->CanHoldChildren()) throw EXMLDocError("A node of this kind cannot hold child nodes");
    if (owner_->IsReadOnly() || impl->IsReadOnly())
        throw EXMLDocError("The node is part of an entity's content and cannot be changed");
    switch (child->type) {
        case XML_ELEMENT_NODE:
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_PI_NODE:
        case XML_COMMENT_NODE:
        case XML_ENTITY_REF_NODE:
            break;
        default:
            throw EXMLDocError("A node of this kind cannot be inserted into a child list");
    }
    if (IsDocument(parent)) {
        if (child->type != XML_ELEMENT_NODE && child->type != XML_PI_NODE && child->type != XML_COMMENT_NODE)
            throw EXMLDocError("Only elements, comments and processing instructions may stand at the top level");
        const xmlNodePtr root = xmlDocGetRootElement(session.Doc());
        // The present root may be added again, which moves it to the end: root, comment becomes
        // comment, root.
        if (child->type == XML_ELEMENT_NODE && root && root != child)
            throw EXMLDocError("The document already has a document element; a document may hold only one");
    }
    // Walks from the new parent to the top. Linking a node below itself would cut a ring off the
    // tree, and later walks along the parents would not end.
    for (xmlNodePtr up = parent; up; up = up->parent)
        if (up == child) throw EXMLDocError("A node cannot be inserted into itself or its own descendants");

    const bool moved = child->parent != nullptr;
    // Must come before Link, which overwrites the sibling pointers that the old neighbours are
    // joined by. The reconciliation below has to follow Link, since it searches for namespaces
    // from the node's new place.
    if (moved) session.Unlink(child);
    session.Link(parent, child, nullptr);
    // A moved element may use namespaces declared above its old place.
    if (moved && child->type == XML_ELEMENT_NODE) xmlReconciliateNs(session.Doc(), child);
    session.Changed();
    return Count() - 1;
}

// Returns the first child that matches, or null. An owner with a namespace finds only children
// whose URI equals its own apart from ASCII case; text, comments and other non-elements have none
// and are passed over. An owner without a namespace accepts children from any, so "#text" can be
// found there.
IXMLNodePtr NodeListImpl::FindNode(const WideString& name) const {
    if (owner_->IsDeclaration()) return nullptr;
    Session& session = owner_->GetSession();
    const std::string wanted = ToXml(name);
    const std::string ownNamespace = ToXml(owner_->NamespaceURI());
    const int offset = owner_->ListOffset();
    // Tested ahead of the children because the declaration stands first in the list.
    if (offset && ownNamespace.empty() && wanted == "xml") return session.DeclarationNode();
    for (xmlNodePtr child : session.Children(owner_->Node())) {
        const bool element = child->type == XML_ELEMENT_NODE;
        if (!ownNamespace.empty()) {
            const std::string_view ns = element && child->ns ? View(child->ns->href) : std::string_view();
            if (!SameIgnoringAsciiCase(ns, ownNamespace)) continue;
        }
        // An element answers to its qualified and to its local name: "p:item" is found as "p:item"
        // and as "item". The comparison is case-sensitive, unlike that of the namespaces.
        if (DomName(child) == wanted || (element && wanted == Chars(child->name))) return session.Wrap(child);
    }
    return nullptr;
}

}  // namespace xmldom
