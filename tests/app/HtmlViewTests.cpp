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
    // Set by a test before the call to make that step fail; with the defaults both steps succeed.
    HRESULT writeResult = S_OK, closeResult = S_OK;
    // Left empty, the step fails with its code alone and sets no error info.
    WideString writeDescription, closeDescription;

    std::vector<std::string> calls;
    // The bounds expected of a call are 0, so -1 shows that write was not reached.
    int lower = -1, upper = -1;
    TVarType elementType = varEmpty;
    WideString text;

    // Copies what it needs out of the array during the call. The text is taken only from an
    // element of type varOleStr; any other type leaves text empty and shows in elementType.
    HRESULT write(const SafeArray* psarray) override {
        calls.push_back("write");
        lower = psarray->LowerBound();
        upper = psarray->UpperBound();
        OleVariant element;
        psarray->GetElement(0, element);
        elementType = element.VarType();
        if (elementType == varOleStr) text = element.OleStrValue();
        // The error info is set before the failing code is returned, so that the caller can fetch
        // the description once it sees the failure.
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

// Answers any property with the document and records the ids, so that a test can check which
// property was asked for and how often.
class FakeView : public IDispatch {
public:
    HRESULT documentResult = S_OK;
    // While this is null, GetProperty still succeeds and hands out a null reference, which is the
    // case of a view without a document.
    IDispatchPtr document;
    std::vector<DISPID> asked;

    HRESULT GetProperty(DISPID id, OleVariant& value) override {
        asked.push_back(id);
        if (FAILED(documentResult)) return documentResult;
        value = OleVariant(document);
        return S_OK;
    }
};

// A document that takes UTF-8 too, recording which way each text came.
class Utf8Document : public FakeDocument, public IHTMLDocumentUtf8 {
public:
    HRESULT utf8Result = S_OK;
    std::string bytes;

    // Uses the call list it shares with write and close, so one comparison shows both the way
    // taken and the order. The bytes are copied because the view refers to the caller's text.
    HRESULT WriteUtf8(std::string_view text) override {
        calls.push_back("WriteUtf8");
        bytes = text;
        return utf8Result;
    }
};

TEST(WriteHtmlToView, UnderUtf8TheMarkupsBytesGoAsTheyAreWhereTheDocumentTakesThem) {
    struct Case {
        const char* name;
        const char* locale;
        // A std::string, since a row holds a NUL byte: its length of 8 is given explicitly, where
        // a plain literal would end at the NUL.
        std::string markup;
        std::vector<std::string> calls;
        const char16_t* text;  // what write was given, when it was called
    };
    // The locale decides first: the bytes C3 A4 are valid UTF-8, yet under ISO-8859-1 they go wide
    // as two characters. Under UTF-8 one invalid byte sends the whole text through write, with
    // U+FFFD in its place; the cut sequence E6 98 gives two of them, one for each byte.
    const Case cases[] = {
        {"UTF-8 markup", "C.UTF-8", "<p>\xC3\xA4\xE6\x98\xBE\xF0\x9F\x98\x80</p>", {"WriteUtf8", "close"}, nullptr},
        {"a NUL byte stays", "C.UTF-8", std::string("<p>\0</p>", 8), {"WriteUtf8", "close"}, nullptr},
        {"a byte that is no UTF-8 goes wide", "C.UTF-8", "<p>\xE4</p>", {"write", "close"}, u"<p>\uFFFD</p>"},
        {"a cut sequence at the end goes wide", "C.UTF-8", "<p>\xE6\x98", {"write", "close"}, u"<p>\uFFFD\uFFFD"},
        {"another code page goes wide", "de_DE.ISO-8859-1", "<p>\xC3\xA4</p>", {"write", "close"},
         u"<p>\u00C3\u00A4</p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedLocale locale(c.locale);
        // GTEST_SKIP returns from the test function, so a missing locale also leaves out the rows
        // and checks behind this one.
        if (!locale.ok()) GTEST_SKIP() << "locale " << c.locale << " is not installed";
        auto doc = std::make_shared<Utf8Document>();
        FakeView view;
        view.document = doc;
        WriteHtmlToView(view, c.markup);
        EXPECT_EQ(doc->calls, c.calls);
        if (c.text) {
            EXPECT_EQ(doc->text, c.text);
            EXPECT_TRUE(doc->bytes.empty());
        } else {
            EXPECT_EQ(doc->bytes, c.markup);
        }
        // The two owners are doc and view.document; a third would mean that the call kept the
        // document alive after it returned.
        EXPECT_EQ(doc.use_count(), 2) << "a reference to the document was kept";
    }
    // A failed WriteUtf8 raises its code, and the document is not closed.
    ScopedLocale locale("C.UTF-8");
    auto doc = std::make_shared<Utf8Document>();
    doc->utf8Result = E_OUTOFMEMORY;
    FakeView view;
    view.document = doc;
    try {
        WriteHtmlToView(view, "<p>x</p>");
        ADD_FAILURE() << "no error";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), E_OUTOFMEMORY);
    }
    // A failed WriteUtf8 is final: the text is not tried again through write.
    EXPECT_EQ(doc->calls, std::vector<std::string>{"WriteUtf8"});
}

// This document has no UTF-8 interface, so the markup takes the wide way. The byte E4 is U+00E4 in
// the locale's ISO-8859-1, and lower and upper bound 0 make an array of exactly one element.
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

// A document that is told the file its text stands for.
class FileDocument : public FakeDocument, public IHTMLDocumentFile {
public:
    HRESULT fileResult = S_OK;

    HRESULT SetDocumentFile(const std::string& path) override {
        calls.push_back("file " + path);
        return fileResult;
    }
};

TEST(WriteHtmlToView, ThePagesFileGoesWithItBeforeItsText) {
    USE_LOCALE("de_DE.ISO-8859-1");
    auto doc = std::make_shared<FileDocument>();
    FakeView view;
    view.document = doc;
    WriteHtmlToView(view, "<p>x</p>", "/t/a.htm");
    EXPECT_EQ(doc->calls, (std::vector<std::string>{"file /t/a.htm", "write", "close"}));

    // A page of no file tells the document so; a refusal writes nothing.
    doc->calls.clear();
    WriteHtmlToView(view, "<p>x</p>");
    EXPECT_EQ(doc->calls, (std::vector<std::string>{"file ", "write", "close"}));
    doc->calls.clear();
    doc->fileResult = E_OUTOFMEMORY;
    EXPECT_THROW(WriteHtmlToView(view, "<p>x</p>", "/t/a.htm"), EOleSysError);
    EXPECT_EQ(doc->calls, std::vector<std::string>{"file /t/a.htm"});
}

TEST(WriteHtmlToView, AFailedStepRaisesItsCode) {
    struct Case {
        const char* name;
        // Receives the view as well as the document, because one row fails before the document is
        // reached.
        std::function<void(FakeView&, FakeDocument&)> arrange;
        HRESULT code;
        const char* message;
        std::vector<std::string> calls;
    };
    // The message is the description that the failing call set, else the system's text for the
    // code, else "OLE error" with the code in hex. The calls show where it stopped: after a failed
    // write there is no close, and when the document cannot be read neither is called.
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
        // Runs after the view has its document, so that a row can change either of them just
        // before the call.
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
        // Error info outlives the call that set it, so it is cleared here to keep one row's
        // description out of the next.
        ClearErrorInfo();
    }
}

TEST(WriteHtmlToView, NoDocumentOrNoHtmlInterface) {
    FakeView empty;
    // EXPECT_THROW checks only the type. The inner handler compares the message and throws again,
    // so that the outer check still sees the exception.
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

    // The view does have a document here, but one without the HTML interface, so the cast fails
    // and not the test for null.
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
    // The references taken on the way to the failed cast are released although the call ended in
    // an exception.
    EXPECT_EQ(plain.use_count(), 2);
}

}  // namespace
