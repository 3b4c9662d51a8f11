// Node objects over libxml2's nodes.
#include <string_view>

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "xmldom/NodeRules.h"
#include "xmldom/OpenTree.h"
#include "xmldom/XmlText.h"

namespace xmldom {

// Shares the tree, so that libxml2's nodes stay in place as long as an object refers to them.
NodeImpl::NodeImpl(std::shared_ptr<OpenTree> tree, xmlNodePtr node, bool declaration)
    : tree_(std::move(tree)), node_(node), declaration_(declaration), list_(this) {}

NodeImpl::~NodeImpl() {
    // The link from libxml2's node to its object is cleared only by the object it names; the
    // declaration's object leaves node_ alone.
    if (!declaration_ && node_->_private == this) node_->_private = nullptr;
}

bool NodeImpl::IsReadOnly() const {
    return declaration_ || tree_->InEntityContent(node_);
}

void NodeImpl::RequireWritable() const {
    // Tested first, because IsReadOnly is true for the declaration as well and would give it the
    // other message.
    if (declaration_) throw EXMLDocError("The XML declaration cannot be changed");
    if (IsReadOnly()) throw EXMLDocError("The node is part of an entity's content and cannot be changed");
}

bool NodeImpl::CanHoldChildren() const { return !declaration_ && HoldsChildren(node_); }

int NodeImpl::ListOffset() const {
    // The declaration is no node of libxml2's, yet it takes place 0 in the document's list, so
    // libxml2's first child stands at index 1 there.
    return (!declaration_ && IsDocument(node_) && tree_->HasDeclaration()) ? 1 : 0;
}

TNodeType NodeImpl::TypeOf(xmlNodePtr node) {
    switch (node->type) {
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
    if (node_->type == XML_ELEMENT_NODE && !(node_->ns && node_->ns->prefix)) return FromXml(node_->name);
    return Utf8ToWide(DomName(node_));
}

WideString NodeImpl::LocalName() const {
    if (declaration_ || (node_->type != XML_ELEMENT_NODE && node_->type != XML_ATTRIBUTE_NODE)) return WideString();
    return FromXml(node_->name);
}

WideString NodeImpl::Prefix() const {
    // The type is tested before ns is read: a document is an xmlDoc, which has other fields at
    // that place.
    if (declaration_ || node_->type != XML_ELEMENT_NODE || !node_->ns) return WideString();
    return FromXml(node_->ns->prefix);
}

WideString NodeImpl::NamespaceURI() const {
    if (declaration_ || node_->type != XML_ELEMENT_NODE || !node_->ns) return WideString();
    return FromXml(node_->ns->href);
}

Variant NodeImpl::NodeValue() const {
    if (declaration_) return Variant(Utf8ToWide(DeclarationText(tree_->Doc(), nullptr)));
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
    // What can refuse the value comes before Change, so a refused value leaves the node as it was.
    // The switch above also matters to xmlNodeSetContent, which stores the text as it is for these
    // kinds but would read entity references in an element's.
    RequireValidContent(node_->type, value);
    const std::string utf8 = ToXml(value);
    const OpenTree::Change change(*this, ncUpdateValue);
    xmlNodeSetContent(node_, AsXmlChars(utf8));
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
            xmlNodePtr child = node_->children;
            if (!child) return WideString();
            // A node without children gives the empty text, one with a single text or CDATA child
            // gives that child's. Two children raise below, even if both are text.
            if (!child->next && (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE))
                return FromXml(child->content);
            throw EXMLDocError("The element does not hold a single text node");
        }
        default:
            return WideString();
    }
}

void NodeImpl::SetText(const WideString& text) {
    if (node_->type != XML_ELEMENT_NODE || declaration_) {
        // SetNodeValue makes its own checks. A document ends up there too and is refused, although
        // Text can read one.
        SetNodeValue(text);
        return;
    }
    RequireWritable();
    RequireValidContent(XML_TEXT_NODE, text);
    const std::string utf8 = ToXml(text);
    const OpenTree::Change change(*this, ncUpdateValue);
    SetElementText(*tree_, node_, utf8.c_str());
}

Variant NodeImpl::Attributes(const WideString& name) const {
    // An attribute that is present but empty gives the empty text in either case, so only with
    // doAttrNull can a caller tell it from a missing one.
    const Variant absent = (tree_->Owner().options & doAttrNull) ? Variant::Null() : Variant(WideString());
    if (declaration_ || node_->type != XML_ELEMENT_NODE) return absent;
    const std::string utf8 = ToXml(name);
    const std::string_view qname(utf8);
    const auto [prefix, local] = SplitQName(qname);
    // Namespace declarations read like the attributes they are written as.
    if (qname == "xmlns" || prefix == "xmlns") {
        const std::string declared(local);
        // "xmlns:x" splits into xmlns and x and looks for the declaration of x; nullptr asks for
        // the default namespace, which "xmlns" alone declares.
        const xmlNsPtr ns = FindNamespaceDeclaration(node_, qname == "xmlns" ? nullptr : &declared);
        return ns ? Variant(FromXml(ns->href)) : absent;
    }
    const xmlAttrPtr attr = FindAttribute(node_, prefix, local);
    return attr ? Variant(Utf8ToWide(tree_->AttributeText(attr))) : absent;
}

void NodeImpl::SetAttributes(const WideString& name, const WideString& value) {
    if (declaration_ || node_->type != XML_ELEMENT_NODE) throw EXMLDocError("Only elements have attributes");
    RequireWritable();
    const std::string utf8 = RequireName(name, "attribute name");
    RequireXmlChars(value, "The attribute value");
    const std::string text = ToXml(value);
    // local ends where utf8 ends: it may go to libxml2 as it is.
    const auto [prefix, local] = SplitQName(utf8);

    if (utf8 == "xmlns" || prefix == "xmlns") {
        // A namespace declaration: it may be added, not changed, since the
        // names of the nodes in its scope hang on it.
        const std::string localName(local);
        const std::string* declared = utf8 == "xmlns" ? nullptr : &localName;
        // Namespaces in XML 1.0 forbids binding a prefix to the empty text; a plain xmlns with the
        // empty text is allowed and passes.
        if (declared && text.empty()) throw EXMLDocError("A namespace prefix cannot be bound to the empty text");
        const xmlNsPtr existing = FindNamespaceDeclaration(node_, declared);
        if (existing && text != AsChars(existing->href))
            throw EXMLDocError(Format("The namespace declaration \"%s\" cannot be changed", WideToAnsi(name).c_str()));
        const OpenTree::Change change(*this, ncAddAttribute);
        // Writing the declared value again comes here with existing set and adds nothing; xmlNewNs
        // would refuse a second declaration of the prefix by returning null.
        if (!existing && !xmlNewNs(node_, AsXmlChars(text), declared ? AsXmlChars(*declared) : nullptr))
            throw EXMLDocError(Format("The namespace declaration \"%s\" is not allowed", WideToAnsi(name).c_str()));
        return;
    }

    // An attribute without a prefix is in no namespace, even where a default one is in scope, so
    // none is looked up.
    xmlNsPtr ns = prefix.empty() ? nullptr : tree_->Namespace(node_, std::string(prefix));
    const OpenTree::Change change(*this, ncAddAttribute);
    SetAttribute(node_, ns, local.data(), text.c_str());
}

// list_ is part of this object, so the pointer is made with a share in the object's ownership.
// shared_from_this needs the object to be held by a shared_ptr already.
IXMLNodeListPtr NodeImpl::ChildNodes() { return IXMLNodeListPtr(shared_from_this(), &list_); }

// By the one rule of the child list, so that the two never disagree.
bool NodeImpl::HasChildNodes() const { return list_.Count() > 0; }

IXMLNodePtr NodeImpl::AddChild(const WideString& tagName, int index) {
    if (!CanHoldChildren()) throw EXMLDocError("A node of this kind cannot hold child nodes");
    RequireWritable();
    const std::string utf8 = RequireName(tagName, "element name");
    // local ends where utf8 ends: it may go to libxml2 as it is.
    const auto [prefix, local] = SplitQName(utf8);
    xmlNsPtr ns = ChildNamespace(*tree_, node_, prefix);
    xmlNodePtr element = nullptr;
    {
        const OpenTree::Change change(*this, ncInsertChild);
        xmlNodePtr before = nullptr;
        if (index != -1) {
            const int offset = ListOffset();
            const int count = list_.Count();
            // index counts places in the list, where the declaration is place 0. In a document
            // with the declaration and one comment, offset is 1 and count is 2: index 1 inserts
            // before the comment, which is ChildAt(0), index 2 appends since before stays null,
            // and 0 and 3 raise.
            if (index < offset || index > count) RaiseIndexError(index);
            if (index < count) before = list_.ChildAt(index - offset);
        }
        element = AddElement(*tree_, node_, ns, local.data(), before);
    }
    // The block has ended Change by now; the object is fetched only once the node is in its place.
    return tree_->NodeFor(element);
}

}  // namespace xmldom
