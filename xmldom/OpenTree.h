// The open tree: one libxml2 document with its memory, from the moment the
// document object opens it until the last node object that refers to it
// goes away, and the node and child-list objects that hold it. Only xmldom/
// includes this header.
//
// The rule of the tree's memory: everything libxml2 allocates for a tree
// must come from the tree's TreeMemory, so every change to a tree runs
// inside an OpenTree::Change (or, where no node changes, a TreeMemory::Use
// of the tree's memory). A node made outside one comes from malloc, and
// since the tree's nodes are given back with its memory, not freed one by
// one, it would never be freed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <libxml/tree.h>

#include "xmldom/EntityBudget.h"
#include "xmldom/NodeRules.h"
#include "xmldom/TreeMemory.h"
#include "xmldom/XMLIntf.h"
#include "xmldom/XmlText.h"

namespace xmldom {

class NodeImpl;

// What the open tree needs to know of its document object. The object fills
// it in and clears `alive` when it closes the tree or is destroyed; nodes that
// outlive it still work, but their changes no longer reach the object.
struct OwnerLink {
    bool alive = true;
    TXMLDocOptions options = DefaultXMLDocOptions;
    const std::shared_ptr<const TNodeChangeEvent>* beforeNodeChange = nullptr;
    unsigned* changeCount = nullptr;
};

class OpenTree : public std::enable_shared_from_this<OpenTree> {
public:
    // Takes doc, which lives in memory, and memory. hasDeclaration: the tree
    // is presented with an XML declaration as its first top-level node.
    // sourceBytes: the size of what doc was parsed from (0 for a tree made
    // in memory), which bounds what its entity references may stand for
    // (EntityBudget).
    OpenTree(std::unique_ptr<TreeMemory> memory, xmlDocPtr doc, bool hasDeclaration, std::size_t sourceBytes);
    ~OpenTree();
    OpenTree(const OpenTree&) = delete;
    OpenTree& operator=(const OpenTree&) = delete;

    xmlDocPtr Doc() const { return doc_; }
    TreeMemory& Memory() { return *memory_; }
    bool HasDeclaration() const { return hasDeclaration_; }
    OwnerLink& Owner() { return owner_; }
    // About how many bytes the saved document takes, to make room at once.
    std::size_t SaveSizeHint() const { return saveSizeHint_; }
    void SetSaveSizeHint(std::size_t bytes) { saveSizeHint_ = bytes; }
    // The node object of node: the one alive, else a new one. A node object
    // lives as long as someone holds it; while it does, the same DOM node
    // gives the same object.
    IXMLNodePtr NodeFor(xmlNodePtr node);
    IXMLNodePtr DeclarationNode();
    // TXMLDocument::CreateNode: a node of the tree's document with no parent.
    IXMLNodePtr CreateNode(const WideString& nameOrData, TNodeType type, const WideString& additionalData);

    // What an entity reference lists: copies of its entity's content, made
    // on first use. Every node of the tree thus has one place in it, and the
    // entity's own nodes, which all its references share, are never handed
    // out. The copies spend EntityCopies(); beyond its bound EXMLDocError.
    const std::vector<xmlNodePtr>& EntityContent(xmlNodePtr reference);
    // The value of an attribute of the tree, its entity references expanded
    // as they spend EntityCopies().
    std::string AttributeText(xmlAttrPtr attr);
    // What the tree's entity references have stood for so far.
    EntityBudget& EntityCopies() { return entityCopies_; }
    std::size_t SourceBytes() const { return sourceBytes_; }
    // Whether any entity reference has listed its content yet: until one
    // has, no node of the tree stands for an entity.
    bool ListsEntityContent() const { return !entityContent_.empty(); }

    // One change of the tree, made while the object lives. It raises
    // BeforeNodeChange first (a handler that throws stops the change), then
    // puts the tree's memory in use for the change, and counts the change
    // with the document object when it ends without an exception.
    class Change {
    public:
        // A change of node. movedFrom: the old parent of a node that the
        // change moves, which is told first (ncRemoveChild).
        [[nodiscard]] Change(NodeImpl& node, TNodeChange kind, NodeImpl* movedFrom = nullptr);
        ~Change();
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;

        // The same change of the libxml2 node, made by work() while it runs,
        // for a walk that changes many nodes and makes node objects only for
        // the handler: when a handler is set, the node object is made into
        // object unless object holds it already, so that the handler is
        // given the same object for each change of the node while the caller
        // holds it. Returns what work returns; the change counts once work
        // returns, with no test of exceptions in flight.
        template <class Work>
        static decltype(auto) Run(OpenTree& tree, xmlNodePtr node, TNodeChange kind, IXMLNodePtr& object,
                                  Work&& work) {
            if (tree.AnnouncesChanges()) Announce(tree, node, kind, object);
            const TreeMemory::Use use(tree.Memory());
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                tree.Changed();
            } else {
                decltype(auto) result = work();
                tree.Changed();
                return result;
            }
        }

    private:
        static OpenTree& Announce(NodeImpl& node, TNodeChange kind, NodeImpl* movedFrom);
        static void Announce(OpenTree& tree, xmlNodePtr node, TNodeChange kind, IXMLNodePtr& object);

        OpenTree& tree_;
        const int exceptions_;
        const TreeMemory::Use use_;
    };

    // The namespace that prefix names at node, or EXMLDocError. Looking up
    // the prefix xml may declare its namespace on the document, in the
    // tree's memory.
    xmlNsPtr Namespace(xmlNodePtr node, const std::string& prefix);

    // Puts child into parent's children in front of before (nullptr: at the
    // end) without merging it into a neighbouring text, and tells the
    // parent's child list.
    void Link(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before);
    // Takes child out of its parent and tells the parent's child list.
    void Unlink(xmlNodePtr child);
    // How many times Link and Unlink changed a child list of the tree.
    std::size_t ListChanges() const { return listChanges_; }

    // Whether node stands for an entity: it hangs below an entity reference,
    // which lists copies of its entity's content.
    bool InEntityContent(xmlNodePtr node) const;

private:
    // Whether a change would call a BeforeNodeChange handler now.
    bool AnnouncesChanges() const {
        return owner_.alive && owner_.beforeNodeChange && *owner_.beforeNodeChange && **owner_.beforeNodeChange;
    }
    // Raises BeforeNodeChange for node, when a handler is set.
    void BeforeChange(NodeImpl& node, TNodeChange kind);
    // Counts one change of the tree with its document object.
    void Changed() {
        if (owner_.alive && owner_.changeCount) ++*owner_.changeCount;
    }

    // A copy of a node of an entity's content with all it holds, in the
    // tree's document but in no child list of libxml2's.
    xmlNodePtr CopyEntityContent(xmlNodePtr original, const xmlChar* entity);
    void ChildrenChanged(xmlNodePtr parent);

    // Declared first, destroyed last: everything below lives in it.
    std::unique_ptr<TreeMemory> memory_;
    xmlDocPtr doc_;
    bool hasDeclaration_;
    OwnerLink owner_;
    std::unordered_map<xmlNodePtr, std::vector<xmlNodePtr>> entityContent_;
    std::size_t sourceBytes_;
    EntityBudget entityCopies_;
    std::weak_ptr<NodeImpl> declaration_;
    std::size_t saveSizeHint_ = 0;
    std::size_t listChanges_ = 0;
};

// The node and child-list objects handed out through IXMLNode and
// IXMLNodeList, which hold the open tree alive.

// A position outside a child list: EXMLDocError with the message every list
// gives.
[[noreturn]] void RaiseIndexError(int index);

// The child list of a node; it lives inside its node object. A walk in
// order costs one step per position: the list keeps where the last look-up
// ended and the count, and makes an index of the children only when
// positions are read out of order.
class NodeListImpl : public IXMLNodeList {
public:
    explicit NodeListImpl(NodeImpl* owner) : owner_(owner) {}

    int Count() const override;
    IXMLNodePtr Nodes(int index) const override;
    TNodeType NodeTypeAt(int index) const override;
    int Add(const IXMLNodePtr& node) override;
    IXMLNodePtr FindNode(const WideString& name) const override;

    // The owner got child as its last child.
    void Appended(xmlNodePtr child);
    // The owner's children changed otherwise: what the list kept is dropped.
    void Forget();

    // The number of the owner's children, and the child at a position, as
    // libxml2 (or, for an entity reference, the open tree) lists them,
    // without the declaration.
    int ChildCount() const;
    xmlNodePtr ChildAt(int position) const;

private:
    NodeImpl* owner_;
    mutable int count_ = -1;  // -1: not counted yet
    mutable int cursorAt_ = 0;
    mutable xmlNodePtr cursor_ = nullptr;
    mutable std::vector<xmlNodePtr> index_;
};

// The object of one DOM node. It holds the open tree, so holding any node
// (or child list) keeps the tree alive. While it lives, its DOM node points
// to it (_private), and the same DOM node comes back as the same IXMLNode.
class NodeImpl final : public IXMLNode, public std::enable_shared_from_this<NodeImpl> {
public:
    // declaration: this object stands for the tree's XML declaration; node is
    // then the document.
    NodeImpl(std::shared_ptr<OpenTree> tree, xmlNodePtr node, bool declaration = false);
    ~NodeImpl() override;
    NodeImpl(const NodeImpl&) = delete;
    NodeImpl& operator=(const NodeImpl&) = delete;

    TNodeType NodeType() const override { return declaration_ ? ntProcessingInstr : TypeOf(node_); }
    // The DOM node type of a libxml2 node.
    static TNodeType TypeOf(xmlNodePtr node);
    WideString NodeName() const override;
    WideString LocalName() const override;
    WideString Prefix() const override;
    WideString NamespaceURI() const override;
    Variant NodeValue() const override;
    void SetNodeValue(const WideString& value) override;
    WideString Text() const override;
    void SetText(const WideString& text) override;
    Variant Attributes(const WideString& name) const override;
    void SetAttributes(const WideString& name, const WideString& value) override;
    IXMLNodeListPtr ChildNodes() override;
    bool HasChildNodes() const override;
    IXMLNodePtr AddChild(const WideString& tagName, int index) override;

    IXMLNodePtr Self() { return shared_from_this(); }
    OpenTree& Tree() const { return *tree_; }
    xmlNodePtr Node() const { return node_; }
    NodeListImpl& List() { return list_; }
    bool IsDeclaration() const { return declaration_; }
    // Nodes of an entity reference's content stand for the entity: they may
    // be read, not changed. So is the declaration.
    bool IsReadOnly() const;
    bool CanHoldChildren() const;
    // Number of entries in front of the DOM children in the child list: 1 for
    // a document presented with its XML declaration, else 0.
    int ListOffset() const;

private:
    void RequireWritable() const;

    std::shared_ptr<OpenTree> tree_;
    xmlNodePtr node_;
    bool declaration_;
    NodeListImpl list_;
};

inline void OpenTree::Change::Announce(OpenTree& tree, xmlNodePtr node, TNodeChange kind, IXMLNodePtr& object) {
    if (!object) object = tree.NodeFor(node);
    tree.BeforeChange(static_cast<NodeImpl&>(*object), kind);
}

// The libxml2 work of IXMLNode's changes, on libxml2's nodes: NodeImpl's
// operations (Node.cpp) make their changes through these, and so does a walk
// that changes many nodes without their node objects (xmldom/BlockFrames.h),
// so that both change a tree in the same way. They take arguments that the
// operation checked, and but for ChildNamespace they run inside the
// OpenTree::Change of the node. Inline, since a walk makes millions of them.

// The namespace of a new child element of parent: the one prefix names at
// parent (EXMLDocError when none does), or without a prefix the parent's
// own, declared on an ancestor, so that the child needs no declaration.
// Asked before the change, so that an undeclared prefix is refused before
// any handler hears of it.
inline xmlNsPtr ChildNamespace(OpenTree& tree, xmlNodePtr parent, std::string_view prefix) {
    if (!prefix.empty()) return tree.Namespace(parent, std::string(prefix));
    return parent->type == XML_ELEMENT_NODE ? parent->ns : nullptr;
}

// AddChild: a new element local in namespace ns, put into parent's children
// in front of before (nullptr: at the end); a document that has a document
// element already takes none (EXMLDocError).
inline xmlNodePtr AddElement(OpenTree& tree, xmlNodePtr parent, xmlNsPtr ns, const char* local, xmlNodePtr before) {
    xmlDocPtr doc = tree.Doc();
    if (IsDocument(parent) && xmlDocGetRootElement(doc))
        throw EXMLDocError("The document already has a document element; a document may hold only one");
    xmlNodePtr element = xmlNewDocNode(doc, ns, AsXmlChars(local), nullptr);
    if (!element) throw EXMLDocError(TreeMemory::OutOfMemory());
    tree.Link(parent, element, before);
    return element;
}

// SetAttributes of an attribute that is no namespace declaration: element
// gets attributes of its own first, when it shares them (OwnAttributes).
inline void SetAttribute(xmlNodePtr element, xmlNsPtr ns, const char* local, const char* value) {
    OwnAttributes(element);
    if (!xmlSetNsProp(element, ns, AsXmlChars(local), AsXmlChars(value)))
        throw EXMLDocError("The attribute could not be set");
}

// SetText of an element: a text holding utf8 when it has no children, else
// its one text or CDATA section holds utf8; EXMLDocError when it holds
// anything else.
inline void SetElementText(OpenTree& tree, xmlNodePtr element, const char* utf8) {
    xmlNodePtr child = element->children;
    if (!child) {
        xmlNodePtr text = xmlNewDocText(tree.Doc(), AsXmlChars(utf8));
        if (!text) throw EXMLDocError(TreeMemory::OutOfMemory());
        tree.Link(element, text, nullptr);
    } else if (!child->next && (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)) {
        xmlNodeSetContent(child, AsXmlChars(utf8));
    } else {
        throw EXMLDocError("The element does not hold a single text node");
    }
}

}  // namespace xmldom
