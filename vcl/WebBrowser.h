// The HTML view: a control that hosts the browser engine, reached through
// the automation interfaces that the program uses on it.
//
//   IWebBrowser2   Navigate and the Document property (also by dispatch
//                  number DISPID_DOCUMENT)
//   IHTMLDocument2 write (a one-dimensional variant array of texts) and close
//
// Navigate gives the view a new, empty document at once. write collects the
// texts; close ends the document and the engine shows it in place of the
// page before, whatever its size. A document that the view no longer shows,
// or whose view was destroyed, answers RPC_E_DISCONNECTED.
//
// Pages run their scripts and load what they name. A page's script dialogs
// never open a window or wait: alert, confirm and prompt answer at once
// (confirm with false, prompt with null), and their texts go to the dialog
// log when the view has one. A page that is left is always let go.
#pragma once

#include <memory>

#include "rtl/Classes.h"
#include "vcl/core/ComTypes.h"
#include "vcl/Controls.h"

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

class TWebBrowser : public TControl {
public:
    explicit TWebBrowser(TComponent* owner);
    ~TWebBrowser() override;

    IWebBrowser2Ptr ControlInterface() const;
    IDispatch& DefaultDispatch() const;
    // True while the engine is loading the page it was last given.
    bool Busy() const;

    // Where the texts of the pages' script dialogs go, one line each:
    // "Page alert: <text>", "Page confirm: <text> (answered Cancel)",
    // "Page prompt: <text> (answered Cancel)". Each document that the view is
    // given logs at most MaxLoggedDialogs of them, and then one line saying
    // that the rest are not shown. None (the default): the texts are dropped.
    // The lines must outlive the view or be taken back first.
    void SetDialogLog(TStrings* lines);
    static constexpr int MaxLoggedDialogs = 20;
    // A dialog's text is cut to this many characters in its line.
    static constexpr int MaxDialogText = 300;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};
