// What a page's scripts may do to the window: their dialogs neither block it
// nor flood the log, and a page that asks to be kept is still replaced.
#include "app/HtmlView.h"
#include "tests/window/WindowTestSupport.h"

namespace {

class PageDialogs : public MainWindow {
protected:
    std::vector<std::string> Log() const { return LinesOf(*Form2->Memo1->Lines()); }
    void Show(const AnsiString& markup) { WriteHtmlToView(Form2->WebBrowser1->DefaultDispatch(), markup); }
    QString Title() const { return WebViewOf(*Form2->WebBrowser1)->title(); }
    // Waits until the page has set its title to title.
    bool WaitForTitle(const char* title) const {
        return WaitUntil([&] { return Title() == QLatin1String(title); });
    }
};

TEST_F(PageDialogs, EachOneIsLoggedAndAnsweredAtOnceAsCancel) {
    Show("<html><body><script>"
         "alert('two\\r\\nlines');"
         "const yes = confirm('Delete everything?');"
         "const name = prompt('Your name?', 'nobody');"
         "alert('y'.repeat(1000));"
         "document.title = String(yes) + ',' + String(name);"
         "</script></body></html>");
    ASSERT_TRUE(WaitForTitle("false,null")) << "the page saw " << Title().toStdString();
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "Memo1",
                         "Page alert: two lines",
                         "Page confirm: Delete everything? (answered Cancel)",
                         "Page prompt: Your name? (answered Cancel)",
                         "Page alert: " + std::string(TWebBrowser::MaxDialogText, 'y') + "...",
                     }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QApplication::topLevelWidgets().count(), 1) << "a dialog window was made";
    SaveScreenshot(WindowOf(*Form2)->grab(), "form2-page-dialogs-in-log.png");
    EXPECT_EQ(Form2->Caption(), "Form2");
    EXPECT_TRUE(errors.calls.empty());
}

TEST_F(PageDialogs, AnEndlessAlertLoopLeavesTheWindowWorkingAndTheLogBounded) {
    Show("<html><body><script>for(;;) alert(1)</script></body></html>");
    const std::size_t capped = 1 + TWebBrowser::MaxLoggedDialogs + 1;
    ASSERT_TRUE(WaitUntil([&] { return Log().size() >= capped; })) << Log().size() << " lines";

    Click(*Form2->Button2);
    EXPECT_EQ(Form2->Caption(), "abc");

    // The loop still runs while the next document is on its way; none of
    // its dialogs reach the log any more, and the next page has a fresh
    // count of its own.
    Show("<html><body><script>alert('next'); document.title = 'next';</script></body></html>");
    ASSERT_TRUE(WaitForTitle("next")) << "the looping page was not replaced";
    ASSERT_TRUE(WaitUntil([&] { return Log().size() >= capped + 1; }));
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), capped + 1);
    for (std::size_t i = 1; i <= static_cast<std::size_t>(TWebBrowser::MaxLoggedDialogs); ++i)
        EXPECT_EQ(log[i], "Page alert: 1") << "line " << i;
    EXPECT_EQ(log[capped - 1], "Page dialogs: more than 20 from this page; the rest are not shown");
    EXPECT_EQ(log[capped], "Page alert: next");
    EXPECT_TRUE(errors.calls.empty());
}

TEST_F(PageDialogs, APageThatAsksToBeKeptIsReplacedAnyway) {
    // The engine only asks for a page that the user has worked with: the
    // click and the typing give it that.
    Show("<html><head><title>kept</title></head><body><input id='field' autofocus><script>"
         "addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = 'stay'; });"
         "</script></body></html>");
    ASSERT_TRUE(WaitForTitle("kept"));
    QWidget* page = WebViewOf(*Form2->WebBrowser1)->focusProxy();
    ASSERT_TRUE(page);
    QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTest::keyClicks(page, "typed");
    ASSERT_TRUE(WaitUntil([&] {
        return RunScript(*Form2->WebBrowser1, "document.getElementById('field').value").toString() == "typed";
    }));
    ASSERT_TRUE(RunScript(*Form2->WebBrowser1, "navigator.userActivation.hasBeenActive").toBool());

    Show("<html><head><title>next</title></head><body></body></html>");
    EXPECT_TRUE(WaitForTitle("next")) << "the view still shows " << Title().toStdString();
    EXPECT_EQ(Log(), std::vector<std::string>{"Memo1"});
}

}  // namespace
