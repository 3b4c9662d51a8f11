// WriteHtmlToView's steps against documents that record what they are given
// and fail where they are told to; no window, no engine.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/HtmlView.h"
#include "tests/support/ScopedLocale.h"
#include "vcl/core/HtmlViewInterfaces.h"

namespace {

// A document that records what it was given and fails where it is told to.
class FakeDocument : public IHTMLDocument2 {
public:
    HRESULT writeResult = S_OK, closeResult = S_OK;
    WideString writeDescription, closeDescription;

    std::vector<std::string> calls;
    int lower = -1, upper = -1;
    TVarType elementType = varEmpty;
    WideString text;

    HRESULT write(const SafeArray* psarray) override {
        calls.push_back("write");
        lower = psarray->LowerBound();
        upper = psarray->UpperBound();
        OleVariant element;
        psarray->GetElement(0, element);
        elementType = element.VarType();
        if (elementType == varOleStr) text = element.OleStrValue();
        if (FAILED(writeResult) && !writeDescription.empty()) SetErrorInfo(writeDescription);
        return writeResult;
    }
    HRESULT close() override {
        calls.push_back("close");
        if (FAILED(closeResult) && !closeDescription.empty()) SetErrorInfo(closeDescription);
        return closeResult;
    }
    HRESULT GetProperty(DISPID, OleVariant&) override { return DISP_E_MEMBERNOTFOUND; }
};

// A dispatch object that is no HTML document.
class PlainObject : public IDispatch {
public:
    HRESULT GetProperty(DISPID, OleVariant&) override { return DISP_E_MEMBERNOTFOUND; }
};

class FakeView : public IDispatch {
public:
    HRESULT documentResult = S_OK;
    IDispatchPtr document;
    std::vector<DISPID> asked;

    HRESULT GetProperty(DISPID id, OleVariant& value) override {
        asked.push_back(id);
        if (FAILED(documentResult)) return documentResult;
        value = OleVariant(document);
        return S_OK;
    }
};

TEST(WriteHtmlToView, HandsTheMarkupAsOneWideStringElementThenCloses) {
    USE_LOCALE("de_DE.ISO-8859-1");
    auto doc = std::make_shared<FakeDocument>();
    FakeView view;
    view.document = doc;

    WriteHtmlToView(view, "<p>\xE4</p>");

    EXPECT_EQ(view.asked, std::vector<DISPID>{DISPID_DOCUMENT});
    EXPECT_EQ(doc->calls, (std::vector<std::string>{"write", "close"}));
    EXPECT_EQ(doc->lower, 0);
    EXPECT_EQ(doc->upper, 0);
    EXPECT_EQ(doc->elementType, varOleStr);
    EXPECT_EQ(doc->text, u"<p>\u00E4</p>");
    EXPECT_EQ(doc.use_count(), 2) << "a reference to the document was kept";
}

TEST(WriteHtmlToView, AFailedStepRaisesItsCode) {
    struct Case {
        const char* name;
        std::function<void(FakeView&, FakeDocument&)> arrange;
        HRESULT code;
        const char* message;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"write fails with a description",
         [](FakeView&, FakeDocument& d) {
             d.writeResult = E_ACCESSDENIED;
             d.writeDescription = u"The document is locked";
         },
         E_ACCESSDENIED, "The document is locked", {"write"}},
        {"write fails without one",
         [](FakeView&, FakeDocument& d) { d.writeResult = E_OUTOFMEMORY; },
         E_OUTOFMEMORY, "Not enough memory to complete this operation", {"write"}},
        {"a description left from before is not taken",
         [](FakeView&, FakeDocument& d) {
             SetErrorInfo(u"left over");
             d.writeResult = E_FAIL;
         },
         E_FAIL, "Unspecified error", {"write"}},
        {"close fails",
         [](FakeView&, FakeDocument& d) {
             d.closeResult = E_UNEXPECTED;
             d.closeDescription = u"Closed twice";
         },
         E_UNEXPECTED, "Closed twice", {"write", "close"}},
        {"an unknown code", [](FakeView&, FakeDocument& d) { d.writeResult = MakeResult(0x80041234u); },
         MakeResult(0x80041234u), "OLE error 80041234", {"write"}},
        {"reading the document fails", [](FakeView& v, FakeDocument&) { v.documentResult = RPC_E_DISCONNECTED; },
         RPC_E_DISCONNECTED, "The object invoked has disconnected from its clients", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = std::make_shared<FakeDocument>();
        FakeView view;
        view.document = doc;
        c.arrange(view, *doc);
        try {
            WriteHtmlToView(view, "<p>x</p>");
            ADD_FAILURE() << "no error";
        } catch (const EOleSysError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(doc->calls, c.calls);
        EXPECT_EQ(doc.use_count(), 2) << "a reference to the document was kept";
        ClearErrorInfo();
    }
}

TEST(WriteHtmlToView, NoDocumentOrNoHtmlInterface) {
    FakeView empty;
    EXPECT_THROW(
        {
            try {
                WriteHtmlToView(empty, "<p>x</p>");
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "The HTML view has no document to write to");
                throw;
            }
        },
        Exception);

    auto plain = std::make_shared<PlainObject>();
    FakeView view;
    view.document = plain;
    EXPECT_THROW(
        {
            try {
                WriteHtmlToView(view, "<p>x</p>");
            } catch (const EIntfCastError& e) {
                EXPECT_EQ(e.Message(), "Interface not supported");
                throw;
            }
        },
        EIntfCastError);
    EXPECT_EQ(plain.use_count(), 2);
}

}  // namespace
