// Child-list objects: positions, insertion and the search by name.
#include <cstdlib>

#include "rtl/SysUtils.h"
#include "xmldom/NodeRules.h"
#include "xmldom/OpenTree.h"
#include "xmldom/XmlText.h"

namespace xmldom {

namespace {

// Positions this far from the last one read are reached by stepping; a
// jump further away makes the index.
constexpr int kSteps = 16;

}  // namespace

void RaiseIndexError(int index) { throw EXMLDocError(ListIndexErrorMessage(index)); }

// The number is counted once and kept in count_ until Forget sets it back to -1. For an entity
// reference it comes from the open tree's list of copies, which this call makes if they are not
// there yet; count_ stays unused then.
int NodeListImpl::ChildCount() const {
    const xmlNodePtr owner = owner_->Node();
    // The declaration stands for the document's fields; it has no children.
    if (owner_->IsDeclaration()) return 0;
    if (owner->type == XML_ENTITY_REF_NODE) return static_cast<int>(owner_->Tree().EntityContent(owner).size());
    if (count_ < 0) {
        int count = 0;
        if (HoldsChildren(owner))
            for (xmlNodePtr child = owner->children; child; child = child->next) ++count;
        count_ = count;
    }
    return count_;
}

// Checks no range: position must lie from 0 to ChildCount() - 1, which the callers see to. A list
// with an index answers from it; otherwise the walk starts at a known point close by, the cursor
// or one of the two ends, and only a far jump into the middle makes the index. With 1000 children
// and no cursor, 16 is reached from the front, 983 from the back, and 500 makes the index.
xmlNodePtr NodeListImpl::ChildAt(int position) const {
    const xmlNodePtr owner = owner_->Node();
    if (owner->type == XML_ENTITY_REF_NODE) return owner_->Tree().EntityContent(owner)[static_cast<std::size_t>(position)];
    if (!index_.empty()) return index_[static_cast<std::size_t>(position)];
    xmlNodePtr child = nullptr;
    const int last = ChildCount() - 1;
    if (cursor_ && std::abs(position - cursorAt_) <= kSteps) {
        child = cursor_;
        for (int at = cursorAt_; at < position; ++at) child = child->next;
        for (int at = cursorAt_; at > position; --at) child = child->prev;
    } else if (position <= kSteps) {
        child = owner->children;
        for (int at = 0; at < position; ++at) child = child->next;
    } else if (position >= last - kSteps) {
        child = owner->last;
        for (int at = last; at > position; --at) child = child->prev;
    } else {
        // The cursor is left as it is, because the index answers each later look-up until Forget
        // drops both.
        index_.reserve(static_cast<std::size_t>(last) + 1);
        for (xmlNodePtr each = owner->children; each; each = each->next) index_.push_back(each);
        return index_[static_cast<std::size_t>(position)];
    }
    cursor_ = child;
    cursorAt_ = position;
    return child;
}

void NodeListImpl::Appended(xmlNodePtr child) {
    // An unknown count stays unknown: adding to -1 would give 0, which reads as a finished count.
    // The cursor stays right, since a new last child moves no other position.
    if (count_ >= 0) ++count_;
    if (!index_.empty()) index_.push_back(child);
}

void NodeListImpl::Forget() {
    count_ = -1;
    // After an insertion or removal the cursor may stand at another position or in another
    // parent's list, so stepping from it would give wrong children. cursorAt_ may keep its value:
    // it is read only while cursor_ is set.
    cursor_ = nullptr;
    index_.clear();
    index_.shrink_to_fit();
}

int NodeListImpl::Count() const { return owner_->IsDeclaration() ? 0 : owner_->ListOffset() + ChildCount(); }

IXMLNodePtr NodeListImpl::Nodes(int index) const {
    if (owner_->IsDeclaration()) RaiseIndexError(index);
    OpenTree& tree = owner_->Tree();
    const int offset = owner_->ListOffset();
    if (index < 0 || index >= offset + ChildCount()) RaiseIndexError(index);
    if (index < offset) return tree.DeclarationNode();
    return tree.NodeFor(ChildAt(index - offset));
}

TNodeType NodeListImpl::NodeTypeAt(int index) const {
    if (owner_->IsDeclaration()) RaiseIndexError(index);
    const int offset = owner_->ListOffset();
    if (index < 0 || index >= offset + ChildCount()) RaiseIndexError(index);
    if (index < offset) return ntProcessingInstr;  // the declaration
    return NodeImpl::TypeOf(ChildAt(index - offset));
}

int NodeListImpl::Add(const IXMLNodePtr& node) {
    if (!node) throw EXMLDocError("There is no node to insert");
    auto* impl = dynamic_cast<NodeImpl*>(node.get());
    if (!impl) throw EXMLDocError("The node does not come from this document component");
    OpenTree& tree = owner_->Tree();
    if (&impl->Tree() != &tree) throw EXMLDocError("The node belongs to another document");
    xmlNodePtr parent = owner_->Node();
    xmlNodePtr child = impl->Node();

    // Moving a node out of another parent changes that parent too.
    const IXMLNodePtr oldParent = !impl->IsDeclaration() && child->parent ? tree.NodeFor(child->parent) : nullptr;
    // The event handler runs in this constructor, so the checks below judge the tree as the
    // handler left it. When one of them throws, the change is not counted.
    const OpenTree::Change change(*owner_, ncInsertChild, static_cast<NodeImpl*>(oldParent.get()));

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
        // The root itself may be added again, which moves it behind the document's other children.
        const xmlNodePtr root = xmlDocGetRootElement(tree.Doc());
        if (child->type == XML_ELEMENT_NODE && root && root != child)
            throw EXMLDocError("The document already has a document element; a document may hold only one");
    }
    // Starts at the parent itself, so that adding a node to itself is refused too. Linking it
    // below itself would make a ring cut off from the document.
    for (xmlNodePtr up = parent; up; up = up->parent)
        if (up == child) throw EXMLDocError("A node cannot be inserted into itself or its own descendants");

    const bool moved = child->parent != nullptr;
    if (moved) tree.Unlink(child);
    tree.Link(parent, child, nullptr);
    // A moved element may use namespaces declared above its old place.
    if (moved && child->type == XML_ELEMENT_NODE) xmlReconciliateNs(tree.Doc(), child);
    return Count() - 1;
}

// Returns the first match in list order, or nullptr. When the owner has a namespace, only elements
// of that namespace can match, since other kinds are compared with an empty one.
IXMLNodePtr NodeListImpl::FindNode(const WideString& name) const {
    if (owner_->IsDeclaration()) return nullptr;
    OpenTree& tree = owner_->Tree();
    const std::string wanted = ToXml(name);
    const std::string ownNamespace = ToXml(owner_->NamespaceURI());
    const int offset = owner_->ListOffset();
    if (offset && ownNamespace.empty() && wanted == "xml") return tree.DeclarationNode();
    const int count = ChildCount();
    for (int position = 0; position < count; ++position) {
        const xmlNodePtr child = ChildAt(position);
        const bool element = child->type == XML_ELEMENT_NODE;
        if (!ownNamespace.empty()) {
            const std::string_view ns = element && child->ns ? ViewOf(child->ns->href) : std::string_view();
            if (!SameTextAscii(ns, ownNamespace)) continue;
        }
        // An element a:item is found as "a:item" and as "item"; a text node only as "#text".
        if (DomName(child) == wanted || (element && wanted == AsChars(child->name))) return tree.NodeFor(child);
    }
    return nullptr;
}

}  // namespace xmldom
