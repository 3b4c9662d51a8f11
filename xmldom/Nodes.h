// The node and child-list objects handed out through IXMLNode and
// IXMLNodeList. Only xmldom/ includes this header.
//
// Every change they make to the tree runs inside an OpenTree::Change, which
// raises BeforeNodeChange, puts the tree's memory in use and counts the
// change: a node libxml2 makes outside the tree's memory is never freed
// (see OpenTree.h).
#pragma once

#include <memory>
#include <vector>

#include <libxml/tree.h>

#include "xmldom/XMLDoc.h"

namespace xmldom {

class OpenTree;
class NodeImpl;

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

}  // namespace xmldom
