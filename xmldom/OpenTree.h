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
    OpenTree(std::unique_ptr<TreeMemory> memory, xmlDocPtr doc, bool hasDeclaration);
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
    // The size of the text or file the tree was read from; 0 for a tree
    // made in memory.
    void SetSourceSize(std::size_t bytes) { sourceSize_ = bytes; }

    // How many bytes the references to entities may stand for in what one
    // job makes of the tree (a page written from it): the larger of 10 MB
    // and five times the size of the source, as newer libxml2 versions
    // bound entity amplification. A small file could otherwise stand for
    // gigabytes.
    std::size_t EntityExpansionBound() const;
    // The error for a job that went beyond the bound through the references
    // to the entity named name.
    [[noreturn]] static void RaiseEntityExpansion(const xmlChar* name, std::size_t bound);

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
    // out. Raises EXMLDocError beyond a bounded number of copied nodes.
    const std::vector<xmlNodePtr>& EntityContent(xmlNodePtr reference);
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
    xmlNodePtr CopyEntityContent(xmlNodePtr original);
    void ChildrenChanged(xmlNodePtr parent);

    // Declared first, destroyed last: everything below lives in it.
    std::unique_ptr<TreeMemory> memory_;
    xmlDocPtr doc_;
    bool hasDeclaration_;
    OwnerLink owner_;
    std::unordered_map<xmlNodePtr, std::vector<xmlNodePtr>> entityContent_;
    std::size_t entityCopyCount_ = 0;
    static constexpr std::size_t kMaxEntityCopies = 100000;
    std::weak_ptr<NodeImpl> declaration_;
    std::size_t saveSizeHint_ = 0;
    std::size_t sourceSize_ = 0;
};

}  // namespace xmldom
