// Inner workings of the document component: the open tree (Session), the
// per-node bookkeeping kept beside libxml2's nodes, and the node and list
// objects handed out through IXMLNode and IXMLNodeList. Only xmldom/ includes
// this header.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <libxml/tree.h>

#include "xmldom/XMLDoc.h"

namespace xmldom {

class Session;
class NodeImpl;

// The child list of a node; it lives inside its node object.
class NodeListImpl : public IXMLNodeList {
public:
    explicit NodeListImpl(NodeImpl* owner) : owner_(owner) {}

    int Count() const override;
    IXMLNodePtr Nodes(int index) const override;
    int Add(const IXMLNodePtr& node) override;
    IXMLNodePtr FindNode(const WideString& name) const override;

private:
    NodeImpl* owner_;
};

// The one node object of a DOM node. It lives as long as its tree: handed
// out, it shares the ownership of the whole session, so holding any node (or
// child list) keeps the tree alive, and the same DOM node always comes back
// as the same IXMLNode.
class NodeImpl : public IXMLNode {
public:
    // declaration: this object stands for the tree's XML declaration; node is
    // then the document.
    NodeImpl(Session* session, xmlNodePtr node, bool declaration = false)
        : session_(session), node_(node), declaration_(declaration), list_(this) {}
    NodeImpl(const NodeImpl&) = delete;
    NodeImpl& operator=(const NodeImpl&) = delete;

    TNodeType NodeType() const override;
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

    IXMLNodePtr Self();
    Session& GetSession() const { return *session_; }
    xmlNodePtr Node() const { return node_; }
    bool IsDeclaration() const { return declaration_; }
    bool IsReadOnly() const;
    // Elements, documents and fragments hold children; other kinds do not.
    bool CanHoldChildren() const;
    // Number of entries in front of the DOM children in the child list: 1 for
    // a document presented with its XML declaration, else 0.
    int ListOffset() const;

private:
    void RequireWritable() const;

    Session* session_;
    xmlNodePtr node_;
    bool declaration_;
    NodeListImpl list_;
};

// Kept for every node that the layer has handed out or listed, reached
// through the node's _private pointer. It lives as long as the tree.
struct NodeState {
    NodeState(Session* session, xmlNodePtr node) : object(session, node) {}

    NodeImpl object;
    // The node's children in order, filled on first use and kept in step with
    // every insertion made through the layer: item access by position is an
    // index into this vector.
    std::vector<xmlNodePtr> children;
    bool childrenListed = false;
    // Nodes under an entity reference stand for the entity's content (each
    // reference lists copies of its own): they may be read, not changed.
    bool readOnly = false;
};

// What the open tree needs to know of its document object. The object fills
// it in and clears `alive` when it closes the tree or is destroyed; nodes that
// outlive it still work, but their changes no longer reach the object.
struct OwnerLink {
    bool alive = true;
    TXMLDocOptions options = DefaultXMLDocOptions;
    TXMLDocument::TNodeChangeEvent* beforeNodeChange = nullptr;
    unsigned* changeCount = nullptr;
};

// One tree, from the moment the document object opens it until the last node
// object that refers to it goes away.
class Session : public std::enable_shared_from_this<Session> {
public:
    // Takes ownership of doc. hasDeclaration: the tree is presented with an
    // XML declaration as its first top-level node.
    Session(xmlDocPtr doc, bool hasDeclaration);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    xmlDocPtr Doc() const { return doc_; }
    bool HasDeclaration() const { return hasDeclaration_; }
    OwnerLink& Owner() { return owner_; }
    // About how many bytes the saved document takes, to make room at once.
    std::size_t SaveSizeHint() const { return saveSizeHint_; }
    void SetSaveSizeHint(std::size_t bytes) { saveSizeHint_ = bytes; }

    NodeState& StateOf(xmlNodePtr node);
    // The children of node as the DOM lists them, in order.
    const std::vector<xmlNodePtr>& Children(xmlNodePtr node);

    IXMLNodePtr Wrap(xmlNodePtr node);
    IXMLNodePtr DeclarationNode();
    // TXMLDocument::CreateNode: a node of the tree's document with no parent.
    IXMLNodePtr CreateNode(const WideString& nameOrData, TNodeType type, const WideString& additionalData);

    // Raises BeforeNodeChange for node; a handler that throws stops the change.
    void BeforeChange(NodeImpl& node, TNodeChange change);
    // Counts a change that has been made.
    void Changed();

    // Remembers a node created with no parent; it is freed with the session
    // unless it has been put into a tree by then.
    void TrackDetached(xmlNodePtr node) { detached_.push_back(node); }

    // Puts child into parent's children in front of before (nullptr: at the
    // end) without merging it into a neighbouring text, and updates the lists.
    void Link(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before);
    // Takes child out of its parent and updates the parent's list.
    void Unlink(xmlNodePtr child);

private:
    // A copy of a node of an entity's content with all it holds, in the
    // tree's document but in no child list of libxml2's.
    xmlNodePtr CopyEntityContent(xmlNodePtr original);

    xmlDocPtr doc_;
    bool hasDeclaration_;
    OwnerLink owner_;
    std::deque<NodeState> states_;
    std::vector<xmlNodePtr> detached_;
    // What entity references list: copies of their entities' content, freed
    // with the session, and how many nodes they hold, up to a limit.
    std::vector<xmlNodePtr> entityCopies_;
    std::size_t entityCopyCount_ = 0;
    static constexpr std::size_t kMaxEntityCopies = 100000;
    std::unique_ptr<NodeImpl> declaration_;
    std::size_t saveSizeHint_ = 0;
};

// The text of the document's XML declaration as a processing instruction
// holds it: version, encoding (the document's own, or encoding when given)
// and standalone.
std::string DeclarationText(xmlDocPtr doc, const char* encoding);

// UTF-8 of libxml2 <-> UTF-16 of the DOM interface.
WideString FromXml(const xmlChar* text);
std::string ToXml(const WideString& text);

// Raises EXMLDocError unless every character of text may stand in an XML
// document (no lone surrogates, no control characters besides tab, line
// feed and carriage return, no U+FFFE/U+FFFF).
void RequireXmlChars(const WideString& text, const char* what);

}  // namespace xmldom
