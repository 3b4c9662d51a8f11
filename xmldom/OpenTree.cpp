/*
 * Keeps one libxml2 document together with its memory, gives out the objects for its nodes and
 * frames the changes made to it. A change first tells the handler, then puts the tree's memory in
 * use, edits the child lists through Link and Unlink, and is counted when it ends without an
 * exception. Node objects are found again through _private, which the child-list updates use too.
 * Listing an entity's content and reading attributes spend from one shared budget, so the two
 * together are bounded by the size of the source.
 */
#include "xmldom/OpenTree.h"

#include <algorithm>
#include <exception>
#include <string>

#include <libxml/parser.h>

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "xmldom/NodeRules.h"
#include "xmldom/XmlText.h"

namespace xmldom {

namespace {

// Puts child into parent's children in front of before (nullptr: at the
// end), unlike xmlAddChild without merging it into a neighbouring text.
void Attach(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before) {
    // The child must be out of any list already, since its old neighbours are not mended. Putting
    // B before C in A, C sets B's links from C first, then points A's next and C's prev at B; the
    // parent's last stays C.
    child->parent = parent;
    if (before) {
        child->next = before;
        child->prev = before->prev;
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
}

}  // namespace

OpenTree::OpenTree(std::unique_ptr<TreeMemory> memory, xmlDocPtr doc, bool hasDeclaration, std::size_t sourceBytes)
    : memory_(std::move(memory)),
      doc_(doc),
      hasDeclaration_(hasDeclaration),
      sourceBytes_(sourceBytes),
      entityCopies_(sourceBytes) {}

OpenTree::~OpenTree() { memory_->FreeDocument(doc_); }

IXMLNodePtr OpenTree::NodeFor(xmlNodePtr node) {
    // _private is a plain pointer with no share in the object. The lock fails when the last holder
    // has let go but the object is still on its way out; a new object then takes its place.
    if (auto* object = static_cast<NodeImpl*>(node->_private)) {
        if (std::shared_ptr<NodeImpl> alive = object->weak_from_this().lock()) return alive;
    }
    auto made = std::make_shared<NodeImpl>(shared_from_this(), node);
    node->_private = made.get();
    return made;
}

IXMLNodePtr OpenTree::DeclarationNode() {
    if (std::shared_ptr<NodeImpl> alive = declaration_.lock()) return alive;
    // The declaration has the document as its node, whose _private serves the document's own
    // object, so this one is remembered in a weak pointer instead.
    auto made = std::make_shared<NodeImpl>(shared_from_this(), reinterpret_cast<xmlNodePtr>(doc_), true);
    declaration_ = made;
    return made;
}

const std::vector<xmlNodePtr>& OpenTree::EntityContent(xmlNodePtr reference) {
    const auto listed = entityContent_.find(reference);
    if (listed != entityContent_.end()) return listed->second;
    xmlNodePtr entity = reference->children;
    std::vector<xmlNodePtr> copies;
    // A reference without a declared entity gets an empty list, which is kept like any other.
    if (entity && entity->type == XML_ENTITY_DECL) {
        // What the copies stand for is spent before they are made.
        entityCopies_.Spend(EntityBudget::kReferenceCost + reinterpret_cast<xmlEntityPtr>(entity)->length,
                            reference->name);
        const TreeMemory::Use use(*memory_);
        for (xmlNodePtr original = entity->children; original; original = original->next) {
            xmlNodePtr copy = CopyEntityContent(original, reference->name);
            // Only the copy's parent is set. The reference's own children still lead to the
            // entity, so it is saved as a reference, and InEntityContent can climb from the copy
            // to it.
            copy->parent = reference;
            copies.push_back(copy);
        }
    }
    // Stored only once complete: after an exception the next call starts over and spends again.
    // References to the mapped vectors survive later insertions.
    return entityContent_.emplace(reference, std::move(copies)).first->second;
}

std::string OpenTree::AttributeText(xmlAttrPtr attr) { return AttributeValue(attr, entityCopies_); }

xmlNodePtr OpenTree::CopyEntityContent(xmlNodePtr original, const xmlChar* entity) {
    // A small entity referenced many times would otherwise take memory far
    // beyond the document's size; libxml2 allows that much expansion.
    entityCopies_.Spend(0, entity, 1);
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
        // libxml2 points the new reference at the entity it finds in doc_, which is where
        // EntityContent looks. Nested content is thus copied only when it is listed.
        case XML_ENTITY_REF_NODE:
            copy = xmlNewReference(doc_, original->name);  // lists its own copies in turn
            break;
        default:
            throw EXMLDocError("An entity holds a node of a kind that cannot be listed");
    }
    if (!copy) throw EXMLDocError(TreeMemory::OutOfMemory());
    // A reference must not reach the loops below: its children lead to the shared entity
    // declaration, not to nodes of its own.
    if (original->type != XML_ELEMENT_NODE) return copy;
    for (xmlNsPtr ns = original->nsDef; ns; ns = ns->next)
        if (!xmlNewNs(copy, ns->href, ns->prefix)) throw EXMLDocError(TreeMemory::OutOfMemory());
    // Values are copied with their references already expanded, and xmlNewNsProp takes them as
    // plain text, so an "&" needs no escaping.
    for (xmlAttrPtr attr = original->properties; attr; attr = attr->next)
        if (!xmlNewNsProp(copy, attr->ns, attr->name, AsXmlChars(AttributeValue(attr, entityCopies_))))
            throw EXMLDocError(TreeMemory::OutOfMemory());
    // The depth of an entity's content is bounded by the parser's limit.
    // The copies are never saved: libxml2's tree holds the reference.
    for (xmlNodePtr child = original->children; child; child = child->next)
        Attach(copy, CopyEntityContent(child, entity), nullptr);
    return copy;
}

// The members are set up in this order: the handler runs before the tree's memory is in use, and
// if it throws, no Change exists and nothing is counted.
OpenTree::Change::Change(NodeImpl& node, TNodeChange kind, NodeImpl* movedFrom)
    : tree_(Announce(node, kind, movedFrom)), exceptions_(std::uncaught_exceptions()), use_(tree_.Memory()) {}

OpenTree::Change::~Change() {
    // Comparing counts, not testing for zero, lets a change made while another exception unwinds
    // still count: 1 before and 1 after is a success, 2 after is not.
    if (std::uncaught_exceptions() == exceptions_) tree_.Changed();
}

OpenTree& OpenTree::Change::Announce(NodeImpl& node, TNodeChange kind, NodeImpl* movedFrom) {
    OpenTree& tree = node.Tree();
    if (movedFrom) tree.BeforeChange(*movedFrom, ncRemoveChild);
    tree.BeforeChange(node, kind);
    return tree;
}

void OpenTree::BeforeChange(NodeImpl& node, TNodeChange kind) {
    // alive is tested first because the pointer behind it leads into the document object, which
    // may be gone.
    if (!owner_.alive || !owner_.beforeNodeChange) return;
    // A reference of its own: the handler may replace itself or destroy the
    // document object. It runs with no tree memory in use.
    const std::shared_ptr<const TNodeChangeEvent> handler = *owner_.beforeNodeChange;
    if (!handler || !*handler) return;
    const TreeMemory::Suspend outside;
    (*handler)(node.Self(), kind);
}

xmlNsPtr OpenTree::Namespace(xmlNodePtr node, const std::string& prefix) {
    const TreeMemory::Use use(*memory_);
    return ResolvePrefix(doc_, node, prefix);
}

bool OpenTree::InEntityContent(xmlNodePtr node) const {
    if (!ListsEntityContent()) return false;
    // The copies an entity reference lists hang below it; nothing else of
    // the tree does.
    for (xmlNodePtr up = node->parent; up; up = up->parent)
        if (up->type == XML_ENTITY_REF_NODE) return true;
    return false;
}

void OpenTree::Link(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before) {
    Attach(parent, child, before);
    ++listChanges_;
    if (auto* object = static_cast<NodeImpl*>(parent->_private)) {
        // Appending leaves the earlier positions as they were; an insertion shifts those behind
        // it, so what the list remembers must go.
        if (before)
            object->List().Forget();
        else
            object->List().Appended(child);
    }
}

void OpenTree::Unlink(xmlNodePtr child) {
    ++listChanges_;
    // Read before xmlUnlinkNode, which clears it. The child is not freed and can be linked again.
    xmlNodePtr parent = child->parent;
    if (parent)
        if (auto* object = static_cast<NodeImpl*>(parent->_private)) object->List().Forget();
    xmlUnlinkNode(child);
}

IXMLNodePtr OpenTree::CreateNode(const WideString& nameOrData, TNodeType type, const WideString& additionalData) {
    const TreeMemory::Use use(*memory_);
    xmlNodePtr node = nullptr;
    switch (type) {
        case ntElement: {
            // additionalData, when given, is the element's namespace URI; the
            // element then declares it itself.
            const std::string name = RequireName(nameOrData, "element name");
            RequireXmlChars(additionalData, "The namespace URI");
            const auto [prefixView, local] = SplitQName(name);
            const std::string prefix(prefixView);
            xmlNsPtr ns = nullptr;
            // A new node has no ancestors to take a declaration from, so the look-up starts at the
            // document: xml resolves there, another prefix needs a URI in additionalData.
            if (additionalData.empty() && !prefix.empty())
                ns = Namespace(reinterpret_cast<xmlNodePtr>(doc_), prefix);
            // local ends where name ends: it may go to libxml2 as it is.
            node = xmlNewDocNode(doc_, ns, AsXmlChars(local.data()), nullptr);
            // The declaration hangs on the element, so the element is made first and put into the
            // namespace afterwards. Without a prefix it becomes the default namespace.
            if (node && !additionalData.empty()) {
                const std::string uri = ToXml(additionalData);
                ns = xmlNewNs(node, AsXmlChars(uri), prefix.empty() ? nullptr : AsXmlChars(prefix));
                if (!ns) throw EXMLDocError("The namespace of the element cannot be declared");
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
            // The check above refused U+0000, so the terminated string and the explicit length
            // given for CDATA agree.
            const std::string data = ToXml(nameOrData);
            if (type == ntText) node = xmlNewDocText(doc_, AsXmlChars(data));
            else if (type == ntCData) node = xmlNewCDataBlock(doc_, AsXmlChars(data), static_cast<int>(data.size()));
            else node = xmlNewDocComment(doc_, AsXmlChars(data));
            break;
        }
        case ntProcessingInstr: {
            RequireXmlChars(nameOrData, "The target");
            const std::string target = ToXml(nameOrData);
            if (target.empty() || xmlValidateNCName(AsXmlChars(target), 0) != 0)
                throw EXMLDocError(Format("\"%s\" is not a valid processing instruction target",
                                          WideToAnsi(nameOrData).c_str()));
            // "xml" passes the name test, but once saved it would read as a declaration.
            if (SameTextAscii(target, "xml"))
                throw EXMLDocError("The target \"xml\" is reserved for the XML declaration");
            RequireValidContent(XML_PI_NODE, additionalData);
            node = xmlNewDocPI(doc_, AsXmlChars(target), AsXmlChars(ToXml(additionalData)));
            break;
        }
        default:
            throw EXMLDocError(Format("Nodes of type %d cannot be created", static_cast<int>(type)));
    }
    if (!node) throw EXMLDocError(TreeMemory::OutOfMemory());
    // A node with no parent stays in the tree's memory until the tree goes.
    return NodeFor(node);
}

}  // namespace xmldom
