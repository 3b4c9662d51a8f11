// The open tree: one libxml2 document with its memory, from the moment the
// document object opens it until the last node object that refers to it
// goes away. Only xmldom/ includes this header.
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
#include <unordered_map>
#include <vector>

#include <libxml/tree.h>

#include "xmldom/TreeMemory.h"
#include "xmldom/XMLDoc.h"

namespace xmldom {

class NodeImpl;

// The bound on what a tree's entity references may stand for. libxml2 keeps
// a reference to an internal entity as a reference; the layer expands it
// where the DOM shows its content: the copies that a reference lists, and
// an attribute's value read through it. A small entity referenced many times
// would otherwise take memory and time far beyond the document's size. As
// newer libxml2 versions bound their own expansion of entities, what the
// references of one tree stand for is bounded by the size of its source
// (the file, or the stored text in UTF-8): five times that size, at least
// 1,000,000 bytes whatever the size and at most 1 GiB. Counted is, as
// libxml2 counts it, each reference expanded: its entity's content as the
// document declares it (in bytes, its own references not expanded) and a
// fixed cost of 20 bytes; in an attribute's value, the bytes its references
// stand for and 20 bytes each. Besides, the copies of one tree are at most
// 100,000 nodes. Beyond the bound the expansion fails with EXMLDocError,
// naming the entity.
//
// The tree's own budget (OpenTree::EntityCopies) counts what stays with the
// tree as long as it lives (copies, and values read). Whatever writes
// references as their content into a text of its own, such as the page of
// a save, spends a budget of its own of the same bound, one per text:
// EntityBudget(tree.SourceBytes()).
class EntityBudget {
public:
    static constexpr std::size_t kAmplification = 5;
    static constexpr std::size_t kAllowance = 1000000;
    static constexpr std::size_t kCeiling = std::size_t(1) << 30;
    static constexpr std::size_t kReferenceCost = 20;
    static constexpr std::size_t kMaxNodes = 100000;

    // The most that the references of a source of sourceBytes may stand for.
    static std::size_t LimitFor(std::size_t sourceBytes);

    explicit EntityBudget(std::size_t sourceBytes)
        : sourceBytes_(sourceBytes), limit_(LimitFor(sourceBytes)) {}

    // Counts bytes (and nodes) made in expanding entity, the entity named
    // that (UTF-8); raises EXMLDocError naming it once the bound is passed.
    void Spend(std::size_t bytes, const xmlChar* entity, std::size_t nodes = 0);
    std::size_t Spent() const { return spent_; }
    std::size_t Limit() const { return limit_; }

private:
    std::size_t sourceBytes_;
    std::size_t limit_;
    std::size_t spent_ = 0;
    std::size_t nodes_ = 0;
};

// What the open tree needs to know of its document object. The object fills
// it in and clears `alive` when it closes the tree or is destroyed; nodes that
// outlive it still work, but their changes no longer reach the object.
struct OwnerLink {
    bool alive = true;
    TXMLDocOptions options = DefaultXMLDocOptions;
    const std::shared_ptr<const TXMLDocument::TNodeChangeEvent>* beforeNodeChange = nullptr;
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
    // when it ends without an exception. movedFrom: the old parent of a node
    // that the change moves, which is told first (ncRemoveChild).
    class Change {
    public:
        [[nodiscard]] Change(NodeImpl& node, TNodeChange kind, NodeImpl* movedFrom = nullptr);
        ~Change();
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;

    private:
        static OpenTree& Announce(NodeImpl& node, TNodeChange kind, NodeImpl* movedFrom);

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

private:
    void BeforeChange(NodeImpl& node, TNodeChange kind);
    void Changed();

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
};

}  // namespace xmldom
