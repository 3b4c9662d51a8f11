/*
 * Tells the component registry how to create a TXMLDocument and which setters take its stored
 * settings.
 */
#include "XMLDocumentClass.h"

#include "vcl/core/FormBinder.h"
#include "xmldom/XMLDoc.h"

void RegisterXMLDocumentClass() {
    // The static's initializer runs on the first call alone, so repeated calls register nothing
    // twice.
    static const bool registered = [] {
        TComponentClass& cls = RegisterComponentClass(
            "TXMLDocument", nullptr, [](TComponent* owner, TComponent*) { return new TXMLDocument(owner); });
        WideStringProperty(cls, "FileName", &TXMLDocument::SetFileName);
        WideStringProperty(cls, "DOMVendorDesc", &TXMLDocument::SetDOMVendorDesc);
        EventProperty(cls, "BeforeNodeChange", &TXMLDocument::SetBeforeNodeChange);
        return true;
    }();
    (void)registered;
}
