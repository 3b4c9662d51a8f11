// The automation interfaces that the HTML view is reached through:
//
//   IWebBrowser2   Navigate and the Document property (also by dispatch
//                  number DISPID_DOCUMENT)
//   IHTMLDocument2 write (a one-dimensional variant array of texts) and close
//   IHTMLDocumentUtf8  the same text as UTF-8 bytes, which a document may
//                  take besides
//   IHTMLDocumentFile  the file the written text stands for, which a
//                  document may take besides
//
// They need no window: vcl/WebBrowser.h implements them over the HTML engine,
// and the program's code and tests can implement them too.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "rtl/System.h"
#include "vcl/core/ComTypes.h"

inline constexpr DISPID DISPID_DOCUMENT = 203;

class IWebBrowser2 : public IDispatch {
public:
    // flags, targetFrameName, postData and headers must be not supplied
    // (E_NOTIMPL otherwise); E_INVALIDARG for a malformed or relative address.
    virtual HRESULT Navigate(const WideString& url, const OleVariant& flags, const OleVariant& targetFrameName,
                             const OleVariant& postData, const OleVariant& headers) = 0;
    // The current document, or none before the first navigation.
    virtual HRESULT get_Document(IDispatchPtr& document) = 0;
};
using IWebBrowser2Ptr = std::shared_ptr<IWebBrowser2>;

class IHTMLDocument2 : public IDispatch {
public:
    // Appends every element of the array, each a wide string
    // (DISP_E_TYPEMISMATCH otherwise), to the document; the first write after
    // a close starts a new document.
    virtual HRESULT write(const SafeArray* psarray) = 0;
    // Ends the written document and has the engine show it.
    virtual HRESULT close() = 0;
};
using IHTMLDocument2Ptr = std::shared_ptr<IHTMLDocument2>;

// What a document may offer besides IHTMLDocument2: the text written as the
// UTF-8 bytes that the HTML engine reads, so that a page made in a UTF-8
// locale reaches the engine without a copy in UTF-16 on its way.
class IHTMLDocumentUtf8 {
public:
    virtual ~IHTMLDocumentUtf8() = default;
    // Appends text, as write appends a wide string of the same characters;
    // E_INVALIDARG, adding nothing, when text is not UTF-8 throughout.
    virtual HRESULT WriteUtf8(std::string_view text) = 0;
};

// What a document may offer besides IHTMLDocument2: the file (a file-system
// path) that the text written until the next close stands for, as a page's
// address does: its relative addresses are files of that file's folder.
// None (the empty path, as at every close): the text stands for no file.
class IHTMLDocumentFile {
public:
    virtual ~IHTMLDocumentFile() = default;
    virtual HRESULT SetDocumentFile(const std::string& path) = 0;
};
