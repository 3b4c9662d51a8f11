// TXMLDocument, the component: opening and closing, the stored text and the
// page, the file path.
#include "xmldom/XMLDoc.h"

#include <optional>

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "xmldom/CrLfText.h"
#include "xmldom/InputFile.h"
#include "xmldom/LibxmlSetup.h"
#include "xmldom/OpenTree.h"
#include "xmldom/Parse.h"
#include "xmldom/Save.h"
#include "xmldom/XmlText.h"

using xmldom::OpenTree;

namespace {

// Where the open tree came from.
enum class TreeOrigin { Nothing, File, StoredText };

}  // namespace

struct TXMLDocument::Impl {
    WideString fileName;
    WideString vendor = u"MSXML";
    TXMLDocOptions options = DefaultXMLDocOptions;
    TParseOptions parseOptions = 0;
    // Shared with the open tree's changes, which take a reference of their
    // own before they call it.
    std::shared_ptr<const TNodeChangeEvent> beforeNodeChange = std::make_shared<const TNodeChangeEvent>();
    TStringList xml;

    std::shared_ptr<OpenTree> tree;  // set while open
    TreeOrigin origin = TreeOrigin::Nothing;
    unsigned changeCount = 0;
    std::optional<unsigned> producedAt;  // change count of the stored text
    bool linesFromTree = false;  // the stored text was last made from the tree

    void Detach() {
        if (!tree) return;
        tree->Owner().alive = false;
        tree->Owner().beforeNodeChange = nullptr;
        tree->Owner().changeCount = nullptr;
        tree.reset();
    }
    // Opens a new tree: from the stream that *stream reads, named shownAs,
    // when there is one; else from the stored text, the file or nothing.
    void Open(const int* stream, const WideString& shownAs) {
        if (vendor != u"MSXML")
            throw EXMLDocError(Format("No DOM vendor answers to the name \"%s\"; the one vendor is \"MSXML\"",
                                      WideToAnsi(vendor).c_str()));
        xmldom::EnsureParserReady();
        const bool keepBlanks = (parseOptions & poPreserveWhiteSpace) != 0;

        auto memory = std::make_unique<xmldom::TreeMemory>();
        xmldom::ParsedDocument parsed;
        TreeOrigin from = TreeOrigin::Nothing;
        std::size_t sourceBytes = 0;
        if (stream || (xml.Count() == 0 && !fileName.empty())) {
            std::optional<xmldom::InputFile> file;
            if (stream)
                file.emplace(shownAs, *stream);
            else
                file.emplace(fileName, DriveMappedPath(fileName));
            parsed = xmldom::ParseFile(*file, keepBlanks, *memory);
            sourceBytes = file->Size();
            from = TreeOrigin::File;
        } else if (xml.Count() > 0) {
            const std::string text = WideToUtf8(AnsiToWide(xml.Text()));
            parsed = xmldom::ParseText(text, keepBlanks, *memory);
            sourceBytes = text.size();
            from = TreeOrigin::StoredText;
        } else {
            const xmldom::TreeMemory::Use use(*memory);
            parsed.doc = xmlNewDoc(xmldom::AsXmlChars("1.0"));
            if (!parsed.doc) throw EXMLDocError("Out of memory: no document could be created");
        }
        xmlDocPtr doc = parsed.doc;
        // A parsed tree shows its XML declaration when the text had one;
        // libxml2 marks its absence with standalone -1.
        const bool hasDeclaration = from != TreeOrigin::Nothing && doc->standalone != -1;
        try {
            tree = std::make_shared<OpenTree>(std::move(memory), doc, hasDeclaration, sourceBytes);
        } catch (...) {
            if (memory) memory->FreeDocument(doc);
            throw;
        }
        // Room for the page at once: frames and line breaks make it larger
        // than the source. Untouched room costs no memory.
        tree->SetSaveSizeHint(2 * sourceBytes + 4096);
        xmldom::OwnerLink& link = tree->Owner();
        link.options = options;
        link.beforeNodeChange = &beforeNodeChange;
        link.changeCount = &changeCount;
        origin = from;
        changeCount = 0;
        producedAt = from == TreeOrigin::StoredText ? std::optional<unsigned>(0) : std::nullopt;
        linesFromTree = false;
    }

    OpenTree& RequireOpen() {
        if (!tree) throw EXMLDocError("No active document");
        return *tree;
    }
};

TXMLDocument::TXMLDocument(TComponent* owner) : TComponent(owner), impl_(std::make_unique<Impl>()) {
    xmldom::EnsureParserReady();
}

TXMLDocument::~TXMLDocument() { impl_->Detach(); }

const WideString& TXMLDocument::FileName() const { return impl_->fileName; }

void TXMLDocument::SetFileName(const WideString& fileName) {
    if (fileName == impl_->fileName) return;
    if (impl_->tree && impl_->origin == TreeOrigin::File) {
        SetActive(false);
    } else {
        impl_->xml.Clear();
        // The emptied text no longer shows the open tree; the next reading
        // makes it anew.
        impl_->producedAt.reset();
    }
    impl_->fileName = fileName;
}

bool TXMLDocument::Active() const { return impl_->tree != nullptr; }

void TXMLDocument::SetActive(bool active) {
    Impl& d = *impl_;
    if (!active) {
        if (!d.tree) return;
        d.Detach();
        if (d.origin == TreeOrigin::File) d.xml.Clear();
        d.origin = TreeOrigin::Nothing;
        return;
    }
    if (d.tree) return;
    d.Open(nullptr, WideString());
}

void TXMLDocument::LoadFromStream(int fd, const WideString& shownAs) {
    SetActive(false);
    impl_->Open(&fd, shownAs);
}

TStrings& TXMLDocument::XML() {
    Impl& d = *impl_;
    if (d.tree && d.producedAt != d.changeCount) {
        d.xml.SetText(xmldom::SaveDocument(*d.tree, xmldom::SaveFormat{}));
        d.producedAt = d.changeCount;
        d.linesFromTree = true;
    }
    return d.xml;
}

AnsiString TXMLDocument::AnsiXML(TXMLSaveOptions options) {
    Impl& d = *impl_;
    if (!d.tree) return d.xml.Text();
    // The stored text outlives a tree that did not come from the file, so it
    // is made as ever. A tree from the file empties it on closing: its page
    // is made straight from the tree, and the lines when someone reads them.
    if (d.origin != TreeOrigin::File) XML();
    OpenTree& tree = *d.tree;
    const bool html = (options & soHtmlPage) && xmldom::IsHtmlPage(tree);
    if (CodeSetIsUtf8() && xmldom::SavedInUtf8(tree)) {
        // The stored text shows the tree as it is, in the form of the lines:
        // the text the tree was read from, or the lines the tree gave.
        if (d.producedAt == d.changeCount && !html) return d.xml.Text();
        xmldom::SaveFormat format;
        format.crLf = true;
        format.htmlPage = html;
        return xmldom::SaveDocument(tree, format);
    }
    // Saved in another encoding, or read in another code page: the tree goes
    // through UTF-16 into the locale's code page, and the declaration names
    // that code page.
    AnsiString text;
    if (tree.HasDeclaration()) text = "<?xml " + xmldom::DeclarationText(tree.Doc(), CurrentCodeSet()) + "?>\n";
    xmldom::SaveFormat format;
    format.bareUtf8 = true;
    format.htmlPage = html;
    text += WideToAnsi(Utf8ToWide(xmldom::SaveDocument(tree, format)));
    AnsiString page;
    page.reserve(text.size() + text.size() / 16 + 2);
    xmldom::CrLfText lines(page);
    lines.Append(text);
    lines.Finish();
    return page;
}

TXMLDocOptions TXMLDocument::Options() const { return impl_->options; }

void TXMLDocument::SetOptions(TXMLDocOptions options) {
    impl_->options = options;
    if (impl_->tree) impl_->tree->Owner().options = options;
}

TParseOptions TXMLDocument::ParseOptions() const { return impl_->parseOptions; }
void TXMLDocument::SetParseOptions(TParseOptions options) { impl_->parseOptions = options; }
const WideString& TXMLDocument::DOMVendorDesc() const { return impl_->vendor; }
void TXMLDocument::SetDOMVendorDesc(const WideString& vendor) { impl_->vendor = vendor; }
const TXMLDocument::TNodeChangeEvent& TXMLDocument::BeforeNodeChange() const { return *impl_->beforeNodeChange; }

void TXMLDocument::SetBeforeNodeChange(TNodeChangeEvent handler) {
    impl_->beforeNodeChange = std::make_shared<const TNodeChangeEvent>(std::move(handler));
}

IXMLNodePtr TXMLDocument::DocumentNode() {
    OpenTree& tree = impl_->RequireOpen();
    return tree.NodeFor(reinterpret_cast<xmlNodePtr>(tree.Doc()));
}

IXMLNodeListPtr TXMLDocument::ChildNodes() { return DocumentNode()->ChildNodes(); }

IXMLNodePtr TXMLDocument::DocumentElement() {
    OpenTree& tree = impl_->RequireOpen();
    xmlNodePtr root = xmlDocGetRootElement(tree.Doc());
    return root ? tree.NodeFor(root) : nullptr;
}

IXMLNodePtr TXMLDocument::AddChild(const WideString& tagName) { return DocumentNode()->AddChild(tagName, -1); }

IXMLNodePtr TXMLDocument::CreateNode(const WideString& nameOrData, TNodeType type, const WideString& additionalData) {
    return impl_->RequireOpen().CreateNode(nameOrData, type, additionalData);
}
