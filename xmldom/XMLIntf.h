// The interfaces of the XML document component that its nodes, lists and
// errors are handed out through: node types, kinds of change, the options,
// the errors, IXMLNode and IXMLNodeList. TXMLDocument, the component itself,
// is in xmldom/XMLDoc.h, which includes this header; the component's inner
// units include this one only.
//
// Nodes and lists are reference counted: a node stays valid while anyone
// holds it, even after its document object was closed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "rtl/Classes.h"
#include "rtl/System.h"
#include "rtl/Variants.h"

// DOM node types, numbered as the DOM standard numbers them.
enum TNodeType {
    ntReserved = 0,
    ntElement = 1,
    ntAttribute = 2,
    ntText = 3,
    ntCData = 4,
    ntEntityRef = 5,
    ntEntity = 6,
    ntProcessingInstr = 7,
    ntComment = 8,
    ntDocument = 9,
    ntDocType = 10,
    ntDocFragment = 11,
    ntNotation = 12,
};

// The kinds of change that BeforeNodeChange names.
enum TNodeChange {
    ncUpdateValue,  // SetNodeValue, SetText
    ncInsertChild,  // AddChild, IXMLNodeList::Add
    ncRemoveChild,  // IXMLNodeList::Add moving a node out of its parent
    ncAddAttribute,  // SetAttributes
    ncRemoveAttribute,  // never raised: no node here removes an attribute
};

// Document options; the default set is doNodeAutoCreate, doAttrNull,
// doAutoPrefix and doNamespaceDecl.
enum TXMLDocOption : unsigned {
    // Has no effect: child lists are read by position only, and FindNode
    // creates nothing.
    doNodeAutoCreate = 1u << 0,
    // Has no effect: adding a node never inserts white-space text around it.
    doNodeAutoIndent = 1u << 1,
    // An attribute the element does not have reads as Null; without it, as
    // the empty text.
    doAttrNull = 1u << 2,
    // Has no effect: AddChild takes no namespace, so it never makes up a
    // prefix; the child takes its parent's prefix and namespace.
    doAutoPrefix = 1u << 3,
    // Has no effect: AddChild's child is in its parent's namespace, declared
    // above it, and an element CreateNode makes with a namespace always
    // declares it itself.
    doNamespaceDecl = 1u << 4,
    // Has no effect: closing never writes the document back; a file is only
    // ever read.
    doAutoSave = 1u << 5,
};
using TXMLDocOptions = unsigned;
inline constexpr TXMLDocOptions DefaultXMLDocOptions = doNodeAutoCreate | doAttrNull | doAutoPrefix | doNamespaceDecl;

// Parse options; the default set is empty.
enum TParseOption : unsigned {
    // Has no effect: the parser never reads an external document type or
    // entity, nor anything else outside the document's own bytes.
    poResolveExternals = 1u << 0,
    // Has no effect: nothing is validated.
    poValidateOnParse = 1u << 1,
    // White space between elements is kept as text nodes; without it, text
    // nodes of white space alone are dropped (unless xml:space="preserve").
    poPreserveWhiteSpace = 1u << 2,
    // Has no effect: a load has always finished when SetActive returns.
    poAsyncLoad = 1u << 3,
};
using TParseOptions = unsigned;

// Formats of the page that AnsiXML makes; the default set is empty. The
// caller picks the format its reader needs.
enum TXMLSaveOption : unsigned {
    // For an XHTML page (root element html, in the XHTML namespace or in
    // none), the page as an HTML parser reads it, meaning what the tree
    // means. An HTML parser reads some of XML's markup in another way than
    // the tree means it, so those parts are written for it:
    // - an empty element gets an end tag (<div></div>), since the parser
    //   reads <div/> as a start tag only; HTML's void elements (<br/>) and
    //   the elements of SVG and MathML, where the parser honours the short
    //   form, keep it;
    // - a CDATA section is written as the text it holds, escaped: the parser
    //   reads <![CDATA[ as the start of a comment;
    // - inside script and style, whose content the parser reads as raw
    //   text, text and CDATA sections are written as they are, without
    //   markers or escapes; content that would end the element early, or
    //   keep its end tag from ending it, raises EXMLDocError; so are they
    //   inside xmp, iframe, noembed, noframes and noscript (raw text too,
    //   the view running scripts), where a carriage return, which the
    //   parser would read as a line feed, raises EXMLDocError as well;
    // - a plaintext element, whose start tag makes the parser read the
    //   rest of the page as its text, is written with its text and nothing
    //   behind it (no end tag, no line break) where it is the last node of
    //   the document; where anything follows it, EXMLDocError;
    // - a line feed that begins the text of pre, textarea or listing gets
    //   another one before it, since the parser drops a line feed right
    //   behind their start tag;
    // - inside the elements whose content the parser reads as text only
    //   (script, style, title, textarea, ...), comments and processing
    //   instructions are left out: the tree's text is their text;
    // - elements and attributes of SVG and MathML are written without
    //   their prefix (<svg> for <s:svg>), since the parser knows them by
    //   their names; of their elements, an attribute of XLink is written
    //   with the prefix xlink, whatever the tree's, as the parser reads
    //   xlink:href there (xml:lang and xml:space it reads as written);
    // - an HTML element with xml:lang and no lang gets a lang of the same
    //   value beside it, since the parser leaves xml:lang a plain
    //   attribute of an HTML element (of SVG and MathML it reads it);
    // - the document type keeps its name and identifiers but not its
    //   internal subset, which the parser would show as text; a document
    //   without one gets <!DOCTYPE html> before its root element, since the
    //   parser lays out a page without one in quirks mode, in which XHTML
    //   is never laid out;
    // - each processing instruction xml-stylesheet of the prolog that links
    //   a style sheet of type text/css (or of no type, which browsers read
    //   as CSS) is also written as a <link rel="stylesheet"> (alternate
    //   stylesheet for alternate="yes") with its href, media and title, at
    //   the start of the head, in the prolog's order: the parser applies no
    //   such instruction. Where the root's first element is no head, the
    //   links follow the root's start tag, where the parser makes one;
    // - a reference to an entity of the internal subset is written as the
    //   entity's content, text and markup, since the parser knows no
    //   internal subset; a reference to any other entity (&nbsp; of an
    //   external DTD that is not read) is written as it stands, since HTML
    //   knows those names. What is written for the references counts
    //   against the tree's bound on what its entity references stand for,
    //   in a count of the page's own, and beyond it raises EXMLDocError.
    // - the nodes behind the root are written without line breaks between
    //   them, but for the last: the parser would put them into the body;
    //   a processing instruction without data is written without the
    //   space behind its target, which the parser would keep in the
    //   comment it reads it as;
    // - the parser reads a processing instruction as a comment that ends at
    //   its first '>': one whose data holds a '>' is written as that
    //   comment, <!--?target data?-->, or left out where its data holds
    //   "-->" or "--!>", which would end that too; a comment that begins
    //   with '>' or "->", which the parser would end at once, gets a blank
    //   before its text;
    // Everything else is written as AnsiXML without this option writes it,
    // byte for byte, but that a character U+0080..U+009F is never written as
    // a character reference, which an HTML parser would read as another
    // character. The tree does not change.
    soHtmlPage = 1u << 0,
};
using TXMLSaveOptions = unsigned;

class IXMLNode;
class IXMLNodeList;
using IXMLNodePtr = std::shared_ptr<IXMLNode>;
using IXMLNodeListPtr = std::shared_ptr<IXMLNodeList>;

// The document could not be loaded or parsed. Its message is
// "<reason>\r\nLine: <n>\r\n<first 40 characters of that line>", as the
// error box shows it. The same facts are also at hand one by one, for a
// caller that shows them in another form ("file:line:column: reason", or the
// line with a mark under the column).
class EDOMParseError : public Exception {
public:
    struct TDetails {
        // The document object's FileName of the file it read; empty for the
        // stored text.
        WideString URL;
        // Why, in one line: the first line of the message.
        WideString Reason;
        // The line, counted from 1 as the message counts it; 0 when the
        // error has no place in the text (a file that cannot be opened).
        int Line = 0;
        // The column where the parser stopped, in characters (code points)
        // of the line, from 1: a tab is one character, so is a character
        // outside the BMP. 0 when it is not known.
        int LinePos = 0;
        // The line's text without its line break; of a long line, the 200
        // characters before LinePos and the 200 from it (without a LinePos,
        // its first 400).
        WideString SrcText;
        // The LinePos of SrcText's first character: 1 unless the line was
        // cut.
        int SrcTextLinePos = 1;
    };

    // An error whose details are the reason (the message's first line) alone.
    explicit EDOMParseError(const AnsiString& message);
    EDOMParseError(const AnsiString& message, TDetails details);

    const TDetails& Details() const noexcept { return details_; }
    const WideString& URL() const noexcept { return details_.URL; }
    const WideString& Reason() const noexcept { return details_.Reason; }
    int Line() const noexcept { return details_.Line; }
    int LinePos() const noexcept { return details_.LinePos; }
    const WideString& SrcText() const noexcept { return details_.SrcText; }
    int SrcTextLinePos() const noexcept { return details_.SrcTextLinePos; }

private:
    TDetails details_;
};

// Errors of the document component itself (no active document, a refused
// change, an unknown DOM vendor, ...).
class EXMLDocError : public Exception {
public:
    using Exception::Exception;
};

class IXMLNode {
public:
    virtual ~IXMLNode() = default;

    virtual TNodeType NodeType() const = 0;
    // For an element its qualified name as written; for other kinds the
    // standard fixed names ("#text", "#cdata-section", "#comment",
    // "#document", the target of a processing instruction, the name of a
    // document type).
    virtual WideString NodeName() const = 0;
    virtual WideString LocalName() const = 0;
    virtual WideString Prefix() const = 0;
    virtual WideString NamespaceURI() const = 0;

    // The DOM node value: the content of a text, CDATA section, comment or
    // processing instruction; Null for elements and documents.
    virtual Variant NodeValue() const = 0;
    virtual void SetNodeValue(const WideString& value) = 0;
    // Text of the node: for a comment, text, CDATA section or processing
    // instruction its value; for an element the text of its one text child
    // (an element holding other nodes raises EXMLDocError).
    virtual WideString Text() const = 0;
    // Gives an element one text child holding text (also when it is empty);
    // for the other kinds sets the value. Raises BeforeNodeChange
    // (ncUpdateValue) first.
    virtual void SetText(const WideString& text) = 0;

    // The attribute's text, or Null when the element has no such attribute
    // (doAttrNull; without it the empty text).
    virtual Variant Attributes(const WideString& name) const = 0;
    // Sets the attribute, appended behind the existing ones when new. Raises
    // BeforeNodeChange (ncAddAttribute) first.
    virtual void SetAttributes(const WideString& name, const WideString& value) = 0;

    virtual IXMLNodeListPtr ChildNodes() = 0;
    virtual bool HasChildNodes() const = 0;
    // Creates an element with that tag name and the node's prefix and
    // namespace (a name with a prefix of its own keeps it) and inserts it at
    // index (-1: at the end). Raises BeforeNodeChange (ncInsertChild) with
    // this node first.
    virtual IXMLNodePtr AddChild(const WideString& tagName, int index = -1) = 0;
};

class IXMLNodeList {
public:
    virtual ~IXMLNodeList() = default;

    virtual int Count() const = 0;
    // The node at index, counted from 0; an index out of range raises
    // EXMLDocError. O(1) for a walk in either direction and for the first
    // and the last node; the first jump elsewhere costs one pass over the
    // children, after which every position is O(1).
    virtual IXMLNodePtr Nodes(int index) const = 0;
    // Nodes(index)->NodeType(), without a node object for the node: a walk
    // asks for the nodes it works on only. The same errors as Nodes.
    virtual TNodeType NodeTypeAt(int index) const = 0;
    // Inserts node at the end: raises BeforeNodeChange (ncInsertChild) with
    // the owner, attaches it in the DOM, then changes the list. Returns the
    // node's index. A refused insertion leaves the list unchanged.
    virtual int Add(const IXMLNodePtr& node) = 0;
    // The first node whose DOM name, or else whose local name, equals name,
    // among the nodes in the owner's namespace (compared without regard to
    // case; every node counts when it is empty). Creates nothing; nullptr
    // when none matches.
    virtual IXMLNodePtr FindNode(const WideString& name) const = 0;
};

// The handler that a document object calls before every change of its tree:
// the node concerned (for an insertion, the parent) and the kind of change.
using TNodeChangeEvent = std::function<void(const IXMLNodePtr& node, TNodeChange change)>;
