#include "app/HtmlView.h"

#include "rtl/CodePage.h"
#include "vcl/core/HtmlViewInterfaces.h"

void WriteHtmlToView(IDispatch& view, const AnsiString& markup, const std::string& file) {
    OleVariant document;
    ClearErrorInfo();
    OleCheck(view.GetProperty(DISPID_DOCUMENT, document));
    if (document.VarType() != varDispatch || !document.DispatchValue())
        throw Exception("The HTML view has no document to write to");

    IHTMLDocument2Ptr html;
    if (FAILED(QueryInterface(document.DispatchValue(), html))) throw EIntfCastError();
    std::shared_ptr<IHTMLDocumentFile> standsFor;
    if (SUCCEEDED(QueryInterface(document.DispatchValue(), standsFor))) OleCheck(standsFor->SetDocumentFile(file));

    // In a UTF-8 locale the markup's bytes are already what the engine
    // reads: a document that takes them so gets them as they are. Bytes that
    // are not UTF-8 go the wide way, which shows each of them as U+FFFD.
    std::shared_ptr<IHTMLDocumentUtf8> utf8;
    if (CodeSetIsUtf8() && SUCCEEDED(QueryInterface(document.DispatchValue(), utf8)) && IsUtf8(markup)) {
        OleCheck(utf8->WriteUtf8(markup));
        OleCheck(html->close());
        return;
    }

    SafeArrayPtr lines = SafeArrayCreateVector(0, 1);
    OleCheck(lines->PutElement(0, OleVariant(AnsiToWide(markup))));
    OleCheck(html->write(lines.get()));
    OleCheck(html->close());
}

std::function<void(const AnsiString& markup, const std::string& file)> HtmlViewWriter(IDispatch& view) {
    return [&view](const AnsiString& markup, const std::string& file) { WriteHtmlToView(view, markup, file); };
}
