// The XML document component: TXMLDocument with its nodes (IXMLNode) and
// child lists (IXMLNodeList), whose interfaces are in xmldom/XMLIntf.h. The
// DOM behind it is libxml2, which neither header exposes; the other headers
// of this folder are the component's inner workings.
#pragma once

#include <memory>
#include <string>

#include "rtl/Classes.h"
#include "rtl/System.h"
#include "xmldom/XMLIntf.h"

// The document object. Opening (SetActive(true)) fills a new tree from the
// stored text when it holds a line, else from the file FileName names when it
// is not empty, else leaves it empty; closing drops the tree and empties the
// stored text only when the tree came from the file. XML() serialises the
// tree anew whenever it changed since the text was last produced.
class TXMLDocument : public TComponent {
public:
    using TNodeChangeEvent = ::TNodeChangeEvent;

    explicit TXMLDocument(TComponent* owner = nullptr);
    ~TXMLDocument() override;

    const WideString& FileName() const;
    void SetFileName(const WideString& fileName);

    bool Active() const;
    void SetActive(bool active);
    // Opens the document from the bytes that fd reads (a pipe, a terminal,
    // a file), parsed as they arrive, at most 1 GiB of them: as opening
    // reads its file, but whatever the stored text and FileName hold, which
    // stay as they are; closing empties the stored text, as for a file. An
    // open document is closed first. A parse error names the source
    // shownAs and ends the read; fd stays the caller's.
    void LoadFromStream(int fd, const WideString& shownAs);

    // The stored text, as lines of 8-bit text; made anew from the tree while
    // the document is open and changed. Callers may fill it before opening.
    TStrings& XML();
    // The document as one 8-bit text in the code page of the thread's
    // locale, CR LF behind every line, for showing it: XML()'s lines joined,
    // saved straight from the tree while it is open. While the document is
    // open and saved in another encoding than the code page (or the code
    // page is not UTF-8), the tree is converted into the code page instead,
    // its declaration naming it; characters the code page lacks become '?'.
    // options pick the format of what is saved from the tree (TXMLSaveOption).
    // XML()'s lines are made as ever when the tree did not come from the
    // file; from the file, when XML() is next read.
    AnsiString AnsiXML(TXMLSaveOptions options = 0);

    TXMLDocOptions Options() const;
    void SetOptions(TXMLDocOptions options);
    TParseOptions ParseOptions() const;
    void SetParseOptions(TParseOptions options);
    // The DOM vendor; "MSXML" names the system DOM, libxml2. Opening
    // with a name that no vendor answers to fails and leaves the object closed.
    const WideString& DOMVendorDesc() const;
    void SetDOMVendorDesc(const WideString& vendor);

    const TNodeChangeEvent& BeforeNodeChange() const;
    void SetBeforeNodeChange(TNodeChangeEvent handler);

    // The following need an open document and raise EXMLDocError otherwise.
    IXMLNodePtr DocumentNode();
    IXMLNodeListPtr ChildNodes();  // the top-level nodes
    IXMLNodePtr DocumentElement();  // nullptr when there is none
    // DocumentNode()->AddChild(tagName, -1).
    IXMLNodePtr AddChild(const WideString& tagName);
    // Creates a node of that type attached to no parent: an element named
    // nameOrData, or a text, CDATA section or comment holding it, or a
    // processing instruction with that target and additionalData as content.
    // For an element a non-empty additionalData is its namespace URI, which
    // the element then declares itself.
    IXMLNodePtr CreateNode(const WideString& nameOrData, TNodeType type = ntElement,
                           const WideString& additionalData = WideString());

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
