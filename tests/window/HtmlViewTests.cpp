// The HTML view over the engine: what it shows of the pages written into it
// (WriteHtmlToView's own steps are in tests/app/HtmlViewTests.cpp), and how
// its calls answer.
#include "app/HtmlView.h"

#include <unistd.h>

#include <random>

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "tests/support/CapturedStderr.h"
#include "tests/support/ScopedLocale.h"
#include "tests/window/WindowTestSupport.h"

namespace {

// A window holding only an HTML view, navigated to the blank page.
class HtmlView : public testing::Test {
protected:
    // The window must be exposed before the pixel tests can grab anything from it. Navigating
    // comes last and is what gives the view a document: before it get_Document answers with none,
    // and WriteHtmlToView fails.
    void SetUp() override {
        form = new TForm(Application);
        form->SetBounds(100, 100, 520, 420);
        browser = new TWebBrowser(form);
        browser->SetParent(form);
        browser->SetBounds(10, 10, 480, 360);
        form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WindowOf(*form)));
        OleCheck(Navigate(*browser->ControlInterface(), u"about:blank"));
    }
    void TearDown() override { delete form; }

    // The four optional arguments are passed as not supplied, since the view answers E_NOTIMPL
    // when flags are given.
    static HRESULT Navigate(IWebBrowser2& b, const WideString& url) {
        return b.Navigate(url, OleVariant::NotSupplied(), OleVariant::NotSupplied(), OleVariant::NotSupplied(),
                          OleVariant::NotSupplied());
    }
    void Write(const AnsiString& markup) { WriteHtmlToView(browser->DefaultDispatch(), markup); }
    // Waiting first makes sure that the script sees the page last written. The result is always
    // turned into text, so a number is compared as a string, as with "42".
    QString Script(const QString& script) {
        EXPECT_TRUE(WaitIdle(*browser));
        return RunScript(*browser, script).toString();
    }
    // Asks the view anew at each call, because navigating replaces the document and the old object
    // then refuses writes. A failing call raises through OleCheck instead of returning null.
    IHTMLDocument2Ptr Document() {
        IDispatchPtr doc;
        OleCheck(browser->ControlInterface()->get_Document(doc));
        IHTMLDocument2Ptr html;
        OleCheck(QueryInterface(doc, html));
        return html;
    }

    TForm* form = nullptr;
    TWebBrowser* browser = nullptr;
};

TEST_F(HtmlView, ASecondWriteReplacesTheFirstPage) {
    Write("<html><body><p id='first'>one</p></body></html>");
    EXPECT_EQ(Script("document.body.textContent"), QStringLiteral("one"));
    Write("<html><head><title>two</title></head><body><p id='second'>two</p></body></html>");
    // The engine's own serialisation is compared, so the single quotes written around the id come
    // back as double ones.
    EXPECT_EQ(PageHtml(*browser), "<html><head><title>two</title></head><body><p id=\"second\">two</p></body></html>");

    // Written straight after each other, the last one is what shows.
    const auto writer = HtmlViewWriter(browser->DefaultDispatch());
    // No wait stands between the two writes, so the second arrives while the first may still be
    // loading. It must replace that page, not add to it.
    writer("<p>three</p>", {});
    writer("<p>four</p>", {});
    EXPECT_EQ(Script("document.body.innerHTML"), QStringLiteral("<p>four</p>"));
}

TEST_F(HtmlView, MarkupIsReadInTheThreadLocalesCodePage) {
    struct Case {
        const char* locale;
        const char* markup;
        const char16_t* shown;
    };
    // The same byte E4 is U+00E4 under ISO-8859-1, but under UTF-8 it begins a sequence that never
    // continues and becomes U+FFFD. The first case has the same character in its proper UTF-8
    // form, C3 A4.
    const Case cases[] = {
        {"de_DE.UTF-8", "<p>\xC3\xA4\xE6\x98\xBE</p>", u"\u00E4\u663E"},
        {"de_DE.ISO-8859-1", "<p>\xE4</p>", u"\u00E4"},
        {"de_DE.UTF-8", "<p>\xE4</p>", u"\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        ScopedLocale locale(c.locale);
        // Skipping leaves the whole test, so the cases after a missing locale are not run either.
        if (!locale.ok()) GTEST_SKIP() << "locale " << c.locale << " is not installed";
        Write(c.markup);
        EXPECT_EQ(Script("document.body.textContent").toStdU16String(), c.shown);
    }
}

// The bytes the engine is given are the UTF-8 of the characters written,
// whichever way each text came: wide, as UTF-8, or both in turn. Text that is
// not UTF-8 is refused and adds nothing.
TEST_F(HtmlView, TextsWrittenWideAndAsUtf8MakeOneDocument) {
    // Wraps one text the way write() takes it, as a one-element array of variants. The returned
    // pointer owns the array; in the calls below it lives to the end of the full expression, so
    // get() stays valid during the write.
    auto wide = [](const char16_t* text) {
        SafeArrayPtr array = SafeArrayCreateVector(0, 1);
        array->PutElement(0, OleVariant(WideString(text)));
        return array;
    };
    const IHTMLDocument2Ptr doc = Document();
    // Both ways of writing are interfaces of one object, which is what lets their texts be mixed
    // in one document.
    const auto utf8 = std::dynamic_pointer_cast<IHTMLDocumentUtf8>(doc);
    ASSERT_TRUE(utf8) << "the view's document takes no UTF-8";
    struct Case {
        const char* name;
        std::function<void()> writes;
        std::string engineGets;
    };
    const Case cases[] = {
        {"UTF-8 alone", [&] { OleCheck(utf8->WriteUtf8("<p>\xC3\xA4</p>")); }, "<p>\xC3\xA4</p>"},
        {"UTF-8 twice", [&] { OleCheck(utf8->WriteUtf8("<p>\xE6\x98\xBE")); OleCheck(utf8->WriteUtf8("x</p>")); },
         "<p>\xE6\x98\xBEx</p>"},
        {"wide, then UTF-8, then wide",
         [&] {
             OleCheck(doc->write(wide(u"<p>a").get()));
             OleCheck(utf8->WriteUtf8("\xC3\xA4"));
             // U+1F600 is a surrogate pair in the wide text and must reach the engine as the
             // single four-byte sequence F0 9F 98 80, not as two halves.
             OleCheck(doc->write(wide(u"\U0001F600</p>").get()));
         },
         "<p>a\xC3\xA4\xF0\x9F\x98\x80</p>"},
        {"UTF-8, then wide",
         [&] {
             OleCheck(utf8->WriteUtf8("<p>\xE6\x98\xBE"));
             OleCheck(doc->write(wide(u"\u00E4</p>").get()));
         },
         "<p>\xE6\x98\xBE\xC3\xA4</p>"},
        {"a refused text adds nothing",
         [&] {
             OleCheck(utf8->WriteUtf8("<p>one"));
             // Any earlier description is dropped first, so the one taken below can only come from
             // the refused write.
             ClearErrorInfo();
             EXPECT_EQ(utf8->WriteUtf8("\xE4"), E_INVALIDARG);
             WideString description;
             EXPECT_TRUE(TakeErrorInfo(description));
             EXPECT_EQ(description, u"The document takes UTF-8 only");
             OleCheck(utf8->WriteUtf8("</p>"));
         },
         "<p>one</p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.writes();
        // Closing ends the document, and the next case's first write begins a new one; otherwise
        // the texts of the cases would pile up. The text shown at the end is therefore that of the
        // last case alone.
        OleCheck(doc->close());
        EXPECT_EQ(WrittenDocumentOf(*browser).toStdString(), c.engineGets);
    }
    EXPECT_EQ(Script("document.body.textContent"), QStringLiteral("one"));
}

// Under UTF-8, WriteHtmlToView gives the engine what the wide way would
// give it, on generated markup with valid and broken sequences alike.
TEST_F(HtmlView, MarkupReachesTheEngineAsTheWideWayGivesIt) {
    ScopedLocale locale("C.UTF-8");
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    // Besides plain markup it holds lead and continuation bytes, so random picks give whole
    // characters such as E6 98 BE, sequences cut short, the start of an encoded surrogate (ED A0)
    // and FF, which no UTF-8 text contains.
    const std::string alphabet = "<p>ab\n\x80\xA4\xBF\xC3\xE6\x98\xBE\xED\xA0\xF0\x9F\xFF";
    for (int round = 0; round < 200; ++round) {
        std::string markup;
        // Lengths run from 0 to 39, so empty markup is tried as well.
        for (int n = static_cast<int>(random() % 40); n > 0; --n) markup += alphabet[random() % alphabet.size()];
        Write(markup);
        const QByteArray wide = QString::fromStdU16String(AnsiToWide(markup)).toUtf8();
        // The seed is new in each run; the message gives it with the round, so that a failure can
        // be repeated.
        ASSERT_EQ(WrittenDocumentOf(*browser), wide) << "seed " << seed << ", round " << round;
    }
}

TEST_F(HtmlView, TheViewPaintsTheWrittenPage) {
    Write("<html><body style='margin:0; background: rgb(10, 120, 200)'></body></html>");
    ASSERT_TRUE(WaitIdle(*browser));
    QWidget* view = WidgetOf(*browser);
    const QColor want(10, 120, 200);
    // An idle view has loaded its page but may not have painted it yet, so the centre pixel is
    // read until it has the colour.
    EXPECT_TRUE(WaitUntil([&] { return view->grab().toImage().pixelColor(view->rect().center()) == want; }, 30000))
        << "the view shows " << view->grab().toImage().pixelColor(view->rect().center()).name().toStdString();
}

TEST_F(HtmlView, ThePagesScriptsRun) {
    Write("<html><body><p id='out'></p><script>document.getElementById('out').textContent = 6 * 7;</script></body></html>");
    EXPECT_EQ(Script("document.getElementById('out').textContent"), QStringLiteral("42"));
}

// A large page's first screen shows while the engine loads the rest, and the
// whole page is there once it has.
TEST_F(HtmlView, A32MegabyteMarkupShowsItsFirstScreenAtOnceAndThenWhole) {
    AnsiString markup = "<html><body style='background: rgb(10, 120, 200)'>\n";
    const std::string filler(1000, 'x');
    int paragraphs = 0;
    // Each paragraph is a little over 1,000 bytes, so reaching 32 MB takes some 33,000 of them,
    // well beyond the index 12345 asked for below.
    while (markup.size() < (32u << 20)) {
        markup += "<p>" + std::to_string(paragraphs++) + " " + filler + "</p>\n";
    }
    markup += "<p id='last'>the end</p></body></html>";
    ASSERT_GT(markup.size(), 32u << 20);

    Write(markup);
    QWidget* host = WidgetOf(*browser);
    const QColor page(10, 120, 200);
    // The point lies 4 pixels from the top, above the first line of text, and 40 in from the right
    // edge, away from a scroll bar. Only the page's background can be there.
    auto shows = [&] { return host->grab().toImage().pixelColor(host->width() - 40, 4) == page; };
    bool shownWhileLoading = false;
    // Busy is asked first, so the flag can be set only while the page is still loading. The wait
    // ends at whichever comes first: the colour showing or the load finishing.
    ASSERT_TRUE(WaitUntil([&] { return !browser->Busy() || (shownWhileLoading = shows()); }, 600000));
    EXPECT_TRUE(shownWhileLoading) << "the page showed only once it had loaded";
    ASSERT_TRUE(WaitIdle(*browser, 600000)) << "the page did not load";
    EXPECT_TRUE(shows()) << "the loaded page does not show";
    const QString seen = Script(
        "document.getElementsByTagName('p').length + ' ' + document.getElementById('last').textContent + ' ' + "
        "document.getElementsByTagName('p')[12345].textContent.length");
    // The count includes the closing paragraph, hence the + 1. Paragraph 12345 holds its number, a
    // blank and the filler: 5 + 1 + 1000 = 1006 characters, so a page cut short or with parts lost
    // does not match.
    EXPECT_EQ(seen.toStdString(),
              std::to_string(paragraphs + 1) + " the end " + std::to_string(std::to_string(12345).size() + 1 + 1000));
    EXPECT_TRUE(WebViewOf(*browser)->isVisible());
}

// A large page whose first part the engine draws nothing of (a long comment
// before its body) is not held back for good: it loads whole.
TEST_F(HtmlView, ALargePageWhoseFirstPartDrawsNothingLoadsWhole) {
    // The comment alone is 204,800 bytes, and nothing before its end can be drawn. A view that
    // waited for something to be drawn before passing on the rest would never finish.
    AnsiString markup = "<html><head><!--" + std::string(200 * 1024, '-') + "--></head><body>\n";
    while (markup.size() < (2u << 20)) markup += "<p>" + std::string(100, 'x') + "</p>\n";
    markup += "<p id='last'>the end</p></body></html>";
    Write(markup);
    ASSERT_TRUE(WaitIdle(*browser, 60000)) << "the page did not load";
    EXPECT_EQ(Script("document.getElementById('last').textContent"), QStringLiteral("the end"));
}

TEST_F(HtmlView, CallsAnswerWithResultCodes) {
    const IHTMLDocument2Ptr doc = Document();
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT code;
        const char16_t* description;  // none when null
    };
    auto withElement = [](OleVariant element) {
        SafeArrayPtr array = SafeArrayCreateVector(0, 1);
        array->PutElement(0, std::move(element));
        return array;
    };
    // The cases run in order on one document: the first writes the page, the next two close it,
    // and closing twice is no error. The later ones all fail and must leave that page alone, which
    // the last check of the test confirms.
    const Case cases[] = {
        {"write of texts", [&] { return doc->write(withElement(OleVariant(WideString(u"<p>ok</p>"))).get()); }, S_OK,
         nullptr},
        {"close", [&] { return doc->close(); }, S_OK, nullptr},
        {"close again", [&] { return doc->close(); }, S_OK, nullptr},
        {"write of a number", [&] { return doc->write(withElement(OleVariant(int32_t{7})).get()); },
         DISP_E_TYPEMISMATCH, u"The document takes texts only"},
        {"write of no array", [&] { return doc->write(nullptr); }, E_INVALIDARG, nullptr},
        {"navigate with flags",
         [&] {
             // Any supplied flag will do here: the address itself is valid, so the refusal can
             // only be due to the extra argument.
             return browser->ControlInterface()->Navigate(u"about:blank", OleVariant(int32_t{2}), OleVariant::NotSupplied(),
                                                          OleVariant::NotSupplied(), OleVariant::NotSupplied());
         },
         E_NOTIMPL, u"The view takes no flags, target frame, post data or headers"},
        {"navigate to a relative address", [&] { return Navigate(*browser->ControlInterface(), u"blank.html"); },
         E_INVALIDARG, nullptr},
        {"an unknown property",
         [&] {
             OleVariant v;
             return browser->DefaultDispatch().GetProperty(DISPID_DOCUMENT + 1, v);
         },
         DISP_E_MEMBERNOTFOUND, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a description left by an earlier case would count as this one's, and cases
        // that expect none would fail.
        ClearErrorInfo();
        EXPECT_EQ(c.call(), c.code);
        WideString description;
        const bool described = TakeErrorInfo(description);
        EXPECT_EQ(described, c.description != nullptr);
        if (c.description && described) {
            EXPECT_EQ(description, c.description);
        }
    }
    EXPECT_EQ(Script("document.body.textContent"), QStringLiteral("ok"));
}

TEST_F(HtmlView, ADocumentTheViewNoLongerShowsRefusesWrites) {
    const IHTMLDocument2Ptr old = Document();
    // Going to the same address again still makes a new document, so the old object is cut off
    // even though the page looks the same.
    OleCheck(Navigate(*browser->ControlInterface(), u"about:blank"));
    SafeArrayPtr array = SafeArrayCreateVector(0, 1);
    array->PutElement(0, OleVariant(WideString(u"<p>late</p>")));
    EXPECT_EQ(old->write(array.get()), RPC_E_DISCONNECTED);
    EXPECT_EQ(old->close(), RPC_E_DISCONNECTED);
    EXPECT_NE(Document(), old);

    // Through WriteHtmlToView, a view that was destroyed raises the code.
    const IWebBrowser2Ptr gone = browser->ControlInterface();
    delete browser;
    browser = nullptr;
    try {
        WriteHtmlToView(*gone, "<p>x</p>");
        ADD_FAILURE() << "no error";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), RPC_E_DISCONNECTED);
    }
    // The document object outlives the view as well and goes on answering with the same code.
    EXPECT_EQ(old->write(array.get()), RPC_E_DISCONNECTED);
}

TEST_F(HtmlView, APageProcessThatCrashesIsSaidOnStderrAndTheNextPageShows) {
    const std::string line = std::string(ProgramName) +
                             ": The HTML view's page process crashed (exit code 11); the view stays empty until it "
                             "is given the next page\n";
    {
        CapturedStderr err;
        // The engine's own address for a page process that crashes at once.
        OleCheck(Navigate(*browser->ControlInterface(), u"chrome://crash"));
        // The navigation itself succeeds; the crash happens later in another process, so the line
        // is waited for and not expected at once.
        EXPECT_TRUE(WaitUntil([&] { return err.Text().find(line) != std::string::npos; })) << err.Text();
    }
    // The view must recover by itself: the same control takes this page without being made anew.
    Write("<html><body><p>after the crash</p></body></html>");
    EXPECT_EQ(Script("document.body.textContent"), QStringLiteral("after the crash"));
}

TEST(HtmlEngine, TheSandboxIsTurnedOffForRootOnly) {
    const char* now = getenv("QTWEBENGINE_DISABLE_SANDBOX");
    if (geteuid() == 0) {
        EXPECT_STREQ(now, "1") << "the engine refuses to start as root with its sandbox";
    } else {
        // An unset variable becomes nullopt and so differs from one set to an empty text. A normal
        // user's own setting, whatever it is, must be the same as before the start.
        EXPECT_EQ(now ? std::optional<std::string>(now) : std::nullopt, SandboxSettingBeforeStart())
            << "the sandbox was turned off for a normal user";
    }
}

TEST(HtmlViewBeforeNavigation, HasNoDocument) {
    TForm form(nullptr);
    auto* browser = new TWebBrowser(&form);
    IDispatchPtr doc;
    // Having no document yet is not an error for get_Document: it succeeds and gives null.
    // WriteHtmlToView has nothing to write into then, and raises.
    ASSERT_EQ(browser->ControlInterface()->get_Document(doc), S_OK);
    EXPECT_EQ(doc, nullptr);
    EXPECT_THROW(WriteHtmlToView(browser->DefaultDispatch(), "<p>x</p>"), Exception);
}

}  // namespace
