// TXMLDocument over libxml2. First cut: the object's properties; the tree
// follows.
#include "xmldom/XMLDoc.h"

#include <libxml/parser.h>

struct TXMLDocument::Impl {
    WideString fileName;
    WideString vendor = u"MSXML";
    TXMLDocOptions options = DefaultXMLDocOptions;
    TParseOptions parseOptions = 0;
    TNodeChangeEvent beforeNodeChange;
    TStringList xml;
    bool active = false;
};

TXMLDocument::TXMLDocument(TComponent* owner) : TComponent(owner), impl_(std::make_unique<Impl>()) { xmlInitParser(); }
TXMLDocument::~TXMLDocument() = default;

const WideString& TXMLDocument::FileName() const { return impl_->fileName; }
void TXMLDocument::SetFileName(const WideString& fileName) { impl_->fileName = fileName; }
bool TXMLDocument::Active() const { return impl_->active; }
void TXMLDocument::SetActive(bool active) {
    if (active) throw EXMLDocError("Opening is not available yet");
    impl_->active = false;
}
TStrings& TXMLDocument::XML() { return impl_->xml; }
TXMLDocOptions TXMLDocument::Options() const { return impl_->options; }
void TXMLDocument::SetOptions(TXMLDocOptions options) { impl_->options = options; }
TParseOptions TXMLDocument::ParseOptions() const { return impl_->parseOptions; }
void TXMLDocument::SetParseOptions(TParseOptions options) { impl_->parseOptions = options; }
const WideString& TXMLDocument::DOMVendorDesc() const { return impl_->vendor; }
void TXMLDocument::SetDOMVendorDesc(const WideString& vendor) { impl_->vendor = vendor; }
const TXMLDocument::TNodeChangeEvent& TXMLDocument::BeforeNodeChange() const { return impl_->beforeNodeChange; }
void TXMLDocument::SetBeforeNodeChange(TNodeChangeEvent handler) { impl_->beforeNodeChange = std::move(handler); }

static void RaiseInactive() { throw EXMLDocError("No active document"); }
IXMLNodePtr TXMLDocument::DocumentNode() { RaiseInactive(); return nullptr; }
IXMLNodeListPtr TXMLDocument::ChildNodes() { RaiseInactive(); return nullptr; }
IXMLNodePtr TXMLDocument::DocumentElement() { RaiseInactive(); return nullptr; }
IXMLNodePtr TXMLDocument::AddChild(const WideString&) { RaiseInactive(); return nullptr; }
IXMLNodePtr TXMLDocument::CreateNode(const WideString&, TNodeType, const WideString&) { RaiseInactive(); return nullptr; }
