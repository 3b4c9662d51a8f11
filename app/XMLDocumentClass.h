// The document object as the form description names it.
#pragma once

// Registers TXMLDocument with the settings a description stores for it:
// FileName (wide text), DOMVendorDesc and the BeforeNodeChange event. Runs
// once.
void RegisterXMLDocumentClass();
