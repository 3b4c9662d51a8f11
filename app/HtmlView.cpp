#include "app/HtmlView.h"

#include "rtl/CodePage.h"
#include "vcl/core/HtmlViewInterfaces.h"

void WriteHtmlToView(IDispatch& view, const AnsiString& markup) {
    SafeArrayPtr lines = SafeArrayCreateVector(0, 1);
    OleCheck(lines->PutElement(0, OleVariant(AnsiToWide(markup))));

    OleVariant document;
    ClearErrorInfo();
    OleCheck(view.GetProperty(DISPID_DOCUMENT, document));
    if (document.VarType() != varDispatch || !document.DispatchValue())
        throw Exception("The HTML view has no document to write to");

    IHTMLDocument2Ptr html;
    if (FAILED(QueryInterface(document.DispatchValue(), html))) throw EIntfCastError();

    OleCheck(html->write(lines.get()));
    OleCheck(html->close());
}

std::function<void(const AnsiString& markup)> HtmlViewWriter(IDispatch& view) {
    return [&view](const AnsiString& markup) { WriteHtmlToView(view, markup); };
}
