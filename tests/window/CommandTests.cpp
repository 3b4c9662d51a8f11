// The render and demo commands pressed in the real window: what the log, the
// error box, the document object and the page in the engine show.
#include <QImage>
#include <QPixmap>
#include <fstream>
#include <sstream>

#include "tests/support/ScopedLocale.h"
#include "app/RunCommand.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TemplateSite.h"
#include "tests/window/WindowTestSupport.h"

namespace {

// The leading comment keeps two blanks on either side of its text, and the log tests expect them
// back unchanged. Two divs carry the TSPLAYAREA prefix, one plain and one inside a table cell, so
// a render must give the frames "Main" and "Side" in that order; the paragraph is there to stay as
// it is.
const char* const kTemplate =
    "<!--  Board template  -->\n"
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
    "  <head><title>board</title><script type=\"text/javascript\"></script></head>\n"
    "  <body>\n"
    "    <div id=\"TSPLAYAREAMain\">Board</div>\n"
    "    <p>ordinary text</p>\n"
    "    <table><tr><td><div id=\"TSPLAYAREASide\"></div></td></tr></table>\n"
    "  </body>\n"
    "</html>\n";

// The demo's document as one line. The angle brackets sit in a CDATA section, so they must come
// back as written, not escaped; tests compare this exact text both with the log and with the
// document's own lines.
const std::string kListing = "<root><test><![CDATA[<><><><><><><>]]></test></root>";

// Counts what matches a CSS selector in the page the view shows.
int CountInPage(const TWebBrowser& browser, const char* selector) {
    // The script would otherwise count in a page that is still loading, or in the one before it.
    EXPECT_TRUE(WaitIdle(browser));
    return RunScript(browser, QString("document.querySelectorAll('%1').length").arg(selector)).toInt();
}

// The play-area names that the page's frames show, in order.
std::vector<std::string> FrameNames(const TWebBrowser& browser) {
    EXPECT_TRUE(WaitIdle(browser));
    // A frame is recognised by its whole shape: a centred div, directly in it a table with border
    // 1, and in its cell a centred div holding the name. Tables of the template itself do not
    // match. The names come back as one string joined by '|', so a play area with that character
    // in its name would be split in two.
    const QString names =
        RunScript(browser,
                  "Array.from(document.querySelectorAll("
                  "'div[align=center] > table[border=\"1\"] > tbody > tr > td > div[align=center]'))"
                  ".map(d => d.textContent).join('|')")
            .toString();
    std::vector<std::string> out;
    // Splitting an empty string gives one empty entry, not an empty list; without this check a
    // page with no frames would report one nameless frame.
    if (!names.isEmpty())
        for (const QString& n : names.split('|')) out.push_back(n.toStdString());
    return out;
}

class Commands : public MainWindow {
protected:
    // Only the name is handed to the document here; the file is read at a press. That is why tests
    // can write other contents to the same path, or remove the file, before they click.
    void SetUp() override {
        MainWindow::SetUp();
        path = (scratch.path / "template.htm").string();
        Write(kTemplate);
        Form2->XML->SetFileName(Utf8ToWide(path));
    }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the next press reads it. Each call replaces the earlier contents, and binary
    // mode keeps the bytes as given.
    void Write(const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
    // The memo starts with the line "Memo1", so every expected log begins with it, and a size of 1
    // means that nothing was logged.
    std::vector<std::string> Log() const { return LinesOf(*Form2->Memo1->Lines()); }
    // How a press leaves the document when it rendered the file or could not read or parse it:
    // closed, the name kept and no text held. With no text held, the next press goes back to the
    // file. A render that fails halfway through the tree ends differently, with the document still
    // open.
    void ExpectClosedOnTheTemplate() const {
        EXPECT_FALSE(Form2->XML->Active());
        EXPECT_EQ(Form2->XML->FileName(), Utf8ToWide(path));
        EXPECT_EQ(Form2->XML->XML().Count(), 0);
    }

    // Members are built in this order before SetUp runs and destroyed in reverse, so the locale is
    // in force for the whole test and is put back only after the folder is gone.
    ScopedLocale utf8{"C.UTF-8"};
    ScratchFolder scratch;
    std::string path;
};

TEST_F(Commands, RenderShowsEveryPlayAreaFramed) {
    Click(*Form2->Button1);
    // The streamed part is evaluated only when the check fails, so front() is not reached while
    // the list is empty.
    EXPECT_TRUE(errors.calls.empty()) << errors.calls.front().text;
    EXPECT_EQ(Log(), (std::vector<std::string>{"Memo1", "  Board template  "}));
    EXPECT_EQ(FrameNames(*Form2->WebBrowser1), (std::vector<std::string>{"Main", "Side"}));
    // Counting direct children shows that the frame was put inside the play area itself, and only
    // once.
    EXPECT_EQ(CountInPage(*Form2->WebBrowser1, "#TSPLAYAREAMain > div[align=center]"), 1);
    // The empty script element kept its end tag, so the body was not swallowed.
    EXPECT_EQ(CountInPage(*Form2->WebBrowser1, "body p"), 1);
    ExpectClosedOnTheTemplate();

    Click(*Form2->Button1);  // from the file again: one frame each
    EXPECT_EQ(FrameNames(*Form2->WebBrowser1), (std::vector<std::string>{"Main", "Side"}));
    // "Memo1" and the template's comment twice: the log grows with each press and is not cleared
    // by a render.
    EXPECT_EQ(Log().size(), 3u);
}

TEST_F(Commands, OnlyALeadingCommentReachesTheLog) {
    const char* const texts[] = {
        "<?xml version=\"1.0\"?>\n<!--c-->\n<html><body/></html>",
        "<!DOCTYPE html>\n<!--c-->\n<html><body/></html>",
        "<html><body><!--c--></body></html>",
    };
    // The three files are pressed one after another in the same window. Since the log is never
    // cleared, finding only "Memo1" in a later round also confirms the earlier ones.
    for (const char* text : texts) {
        Write(text);
        Click(*Form2->Button1);
        EXPECT_TRUE(errors.calls.empty()) << text;
        EXPECT_EQ(Log(), std::vector<std::string>{"Memo1"}) << text;
        ExpectClosedOnTheTemplate();
    }
}

// The first press frames "Main" and "Side", the second file has only "New". Finding "New" alone
// shows that neither the parsed tree nor the page of the first press is reused.
TEST_F(Commands, AChangedFileShowsAtTheNextPress) {
    Click(*Form2->Button1);
    Write("<html><body><div id=\"TSPLAYAREANew\"/></body></html>");
    Click(*Form2->Button1);
    EXPECT_EQ(FrameNames(*Form2->WebBrowser1), std::vector<std::string>{"New"});
}

TEST_F(Commands, MalformedFileShowsTheParseErrorAndTheNextPressTriesAgain) {
    Click(*Form2->Button1);
    // Kept to compare with after the failed press: a parse error must leave the page already shown
    // as it was.
    const std::string before = PageHtml(*Form2->WebBrowser1);
    Write("<html>\n<body>\n  <p>an unclosed paragraph that runs on for a while</body>\n</html>\n");
    Click(*Form2->Button1);
    ASSERT_EQ(errors.calls.size(), 1u);
    const std::string& text = errors.calls[0].text;
    EXPECT_EQ(errors.calls[0].caption, "window_tests");
    EXPECT_NE(text.find("\r\nLine: 3\r\n  <p>an unclosed paragraph that runs on "), std::string::npos) << text;
    // A result of 0 would mean that no reason precedes the position. The check above has already
    // made sure that the position is there at all.
    EXPECT_NE(text.find("\r\nLine"), 0u) << "the text begins with the parser's reason";
    // The two lines are "Memo1" and the comment of the first, good press; the press after the
    // repair below adds the third.
    EXPECT_EQ(Log().size(), 2u) << "nothing logged by the failed press";
    EXPECT_EQ(PageHtml(*Form2->WebBrowser1), before);
    ExpectClosedOnTheTemplate();

    Write(kTemplate);
    Click(*Form2->Button1);
    EXPECT_EQ(errors.calls.size(), 1u);
    EXPECT_EQ(Log().size(), 3u);
}

// A template as most are found: with an XML declaration, here naming an
// encoding other than the locale's UTF-8.
TEST_F(Commands, ADeclaredTemplateInGb2312ShowsItsTextAndEachFrameOnce) {
    // "\u663E\u793A\u6A21\u7248" and the play area "\u4E3B\u533A", in GB2312.
    Write("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
          "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>\xCF\xD4\xCA\xBE\xC4\xA3\xB0\xE6</p>"
          "<div id=\"TSPLAYAREA\xD6\xF7\xC7\xF8\"></div></body></html>\n");
    Click(*Form2->Button1);
    EXPECT_TRUE(errors.calls.empty()) << errors.calls.front().text;
    // The name is the id without its prefix. The file has it as the GB2312 bytes D6 F7 C7 F8, and
    // the page must give it as U+4E3B U+533A, here in UTF-8 as E4 B8 BB E5 8C BA.
    EXPECT_EQ(FrameNames(*Form2->WebBrowser1), std::vector<std::string>{"\xE4\xB8\xBB\xE5\x8C\xBA"});
    EXPECT_EQ(RunScript(*Form2->WebBrowser1, "document.querySelector('p').textContent").toString().toStdString(),
              "\xE6\x98\xBE\xE7\xA4\xBA\xE6\xA8\xA1\xE7\x89\x88");
    ExpectClosedOnTheTemplate();
}

TEST_F(Commands, MissingFileNamesThePath) {
    std::filesystem::remove(path);
    Click(*Form2->Button1);
    ASSERT_EQ(errors.calls.size(), 1u);
    // Only the path is looked for, so the wording of the message around it may change.
    EXPECT_NE(errors.calls[0].text.find(path), std::string::npos) << errors.calls[0].text;
    EXPECT_EQ(Log(), std::vector<std::string>{"Memo1"});
    ExpectClosedOnTheTemplate();
}

// The first div gets its frame, then the one without an id stops the render, so the third is never
// reached. The document stays open, and the next press goes on with that same tree instead of the
// file: it frames the first div again and stops at the same place. After three presses the tree
// holds three frames.
TEST_F(Commands, DivWithoutIdFailsEveryPressWithOneFrameMore) {
    Write("<html><body><div id=\"TSPLAYAREAa\"/><div class=\"no-id\"/><div id=\"TSPLAYAREAb\"/></body></html>");
    for (std::size_t press = 1; press <= 3; ++press) {
        Click(*Form2->Button1);
        ASSERT_EQ(errors.calls.size(), press);
        EXPECT_EQ(errors.calls.back().text, "Could not convert variant of type (Null) into type (String)");
        EXPECT_TRUE(Form2->XML->Active());
        const std::string text = Form2->XML->XML().Text();
        std::size_t frames = 0;
        // The template has no table of its own, so each "<table" found is a frame. Searching on
        // from at + 1 steps past the match just counted.
        for (std::size_t at = text.find("<table"); at != std::string::npos; at = text.find("<table", at + 1)) ++frames;
        EXPECT_EQ(frames, press);
    }
    EXPECT_EQ(Log(), std::vector<std::string>{"Memo1"});
}

TEST_F(Commands, DemoListsTheDocumentThenRefusesASecondRoot) {
    Click(*Form2->Button3);
    EXPECT_TRUE(errors.calls.empty());
    EXPECT_EQ(Log(), (std::vector<std::string>{"Memo1", kListing, "root", "kick"}));
    EXPECT_TRUE(Form2->XML->Active());
    // The demo works on text of its own and drops the file name that SetUp gave.
    EXPECT_EQ(Form2->XML->FileName(), u"");
    EXPECT_EQ(LinesOf(Form2->XML->XML()), std::vector<std::string>{kListing});

    // The document is still open and already has its root, so this press fails before it logs
    // anything: the log stays at four lines and the listing is unchanged.
    Click(*Form2->Button3);
    ASSERT_EQ(errors.calls.size(), 1u);
    EXPECT_EQ(Log().size(), 4u);
    EXPECT_EQ(LinesOf(Form2->XML->XML()), std::vector<std::string>{kListing});
}

TEST_F(Commands, DemoAfterARenderAndOverAFailedRender) {
    Click(*Form2->Button1);
    Click(*Form2->Button3);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Memo1", "  Board template  ", kListing, "root", "kick"}));

    // A fresh window gives an empty log and a closed document for the second half. It has no file
    // name yet, so that is set again below, and its view must be idle before the first press.
    delete Form2;
    Application->CreateForm(Form2);
    Form2->Show();
    ASSERT_TRUE(WaitIdle(*Form2->WebBrowser1));
    Write("<html><body><div/></body></html>");
    Form2->XML->SetFileName(Utf8ToWide(path));
    Click(*Form2->Button1);
    ASSERT_EQ(errors.calls.size(), 1u);
    ASSERT_TRUE(Form2->XML->Active());
    // The failed render left the document open with the template's tree. The demo must replace
    // that tree without an error, so the count of errors stays at the render's one.
    Click(*Form2->Button3);
    EXPECT_EQ(errors.calls.size(), 1u);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Memo1", kListing, "root", "kick"}));
}

// The demo leaves its listing as the document's text, and a render prefers such text to a file.
// Each render closes the document but keeps the text, so the second press shows the demo too.
// After a render from a file, by contrast, no text is held.
TEST_F(Commands, RenderAfterTheDemoShowsTheDemoFromThenOn) {
    Click(*Form2->Button3);
    std::filesystem::remove(path);  // the template is not read again
    for (int press = 0; press < 2; ++press) {
        Click(*Form2->Button1);
        EXPECT_TRUE(errors.calls.empty()) << errors.calls.front().text;
        EXPECT_EQ(Log().size(), 4u) << "no comment line";
        // The demo's own elements are in the page as elements, not as escaped text.
        EXPECT_EQ(CountInPage(*Form2->WebBrowser1, "root > test"), 1);
        EXPECT_FALSE(Form2->XML->Active());
        EXPECT_EQ(LinesOf(Form2->XML->XML()), std::vector<std::string>{kListing});
    }
    Click(*Form2->Button3);  // reopens from the listing and stops at its first step
    EXPECT_EQ(errors.calls.size(), 1u);
    EXPECT_EQ(Log().size(), 4u);
}

// A template in XHTML's own terms: a CDATA section in a paragraph and around
// a script, an entity of the internal subset. The view shows what the tree
// means, runs the script, and shows nothing of the internal subset.
TEST_F(Commands, TheViewShowsCdataTextRunsCdataScriptsAndExpandsInternalEntities) {
    Write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<!DOCTYPE html [\n"
          "<!ENTITY co \"Acme &amp; Sons\">\n"
          "]>\n"
          "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>\n"
          "<script type=\"text/javascript\"><![CDATA[\n"
          "  document.addEventListener('DOMContentLoaded', function () {\n"
          "    if (1 < 2 && 2 > 1) document.getElementById('js').textContent = 'The script ran & said <so>.';\n"
          "  });\n"
          "]]></script></head>\n"
          "<body><p>A: <![CDATA[a < b & c]]></p><p>Made by &co;.</p><p id=\"js\">no script</p>"
          "<div id=\"TSPLAYAREAMain\"/></body></html>\n");
    Click(*Form2->Button1);
    ASSERT_TRUE(errors.calls.empty()) << errors.calls.front().text;
    ASSERT_TRUE(WaitIdle(*Form2->WebBrowser1));
    const auto text = [&] { return RunScript(*Form2->WebBrowser1, "document.body.innerText").toString().toStdString(); };
    // The script runs once the document is read.
    EXPECT_TRUE(WaitUntil([&] { return text().find("The script ran & said <so>.") != std::string::npos; }, 30000))
        << text();
    const std::string shown = text();
    // Position 0 means that nothing is displayed before the first paragraph, where remains of the
    // document type would appear.
    EXPECT_EQ(shown.find("A: a < b & c"), 0u) << shown;
    EXPECT_NE(shown.find("Made by Acme & Sons."), std::string::npos) << shown;
    EXPECT_EQ(shown.find("no script"), std::string::npos) << shown;
    // An HTML parser ends a document type at the first '>', here the one closing the entity
    // declaration, and would show the "]>" that follows as text. The next check asks the same of
    // the whole document, not just the body.
    EXPECT_EQ(shown.find("]>"), std::string::npos) << shown;
    EXPECT_EQ(RunScript(*Form2->WebBrowser1, "document.documentElement.innerText.indexOf(']>')").toInt(), -1);
    EXPECT_EQ(FrameNames(*Form2->WebBrowser1), std::vector<std::string>{"Main"});
    EXPECT_EQ(RunScript(*Form2->WebBrowser1, "document.doctype && document.doctype.name").toString(), "html");
    ExpectClosedOnTheTemplate();
    SaveScreenshot(WidgetOf(*Form2->WebBrowser1)->grab(), "view-xhtml-cdata-entities.png");
}

// A play area's frame fills it, in the mode the page is laid out in: the
// page of a template without a document type is in standards mode, as its
// XHTML is, and so is a template of XHTML's strict type; one of HTML 4.0's
// transitional type is in quirks mode.
TEST_F(Commands, EachFrameFillsItsPlayAreaInTheViewWhateverTheDocumentType) {
    const struct {
        const char* doctype;
        const char* mode;
    } cases[] = {
        {"", "CSS1Compat"},
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n",
         "CSS1Compat"},
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\" "
         "\"http://www.w3.org/TR/REC-html40/loose.dtd\">\n",
         "BackCompat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doctype);
        // The first play area has both sizes fixed and is empty; the second fixes only its height,
        // so its width follows the view. Together they cover a frame filling given sizes and one
        // filling a size known only after layout.
        Write(std::string(c.doctype) +
              "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>"
              "<div id=\"TSPLAYAREATall\" style=\"height: 200px; width: 300px\"/>"
              "<div id=\"TSPLAYAREAWide\" style=\"height: 90px\">x</div>"
              "</body></html>\n");
        Click(*Form2->Button1);
        ASSERT_TRUE(errors.calls.empty()) << errors.calls.front().text;
        TWebBrowser& view = *Form2->WebBrowser1;
        ASSERT_TRUE(WaitIdle(view));
        EXPECT_EQ(RunScript(view, "document.compatMode").toString().toStdString(), c.mode);
        const auto size = [&](const char* selector, const char* of) {
            return RunScript(view, QString("document.querySelector('%1').%2").arg(selector, of)).toInt();
        };
        // offsetHeight and offsetWidth include the table's border, so the frame must fit with its
        // border inside the 200 by 300 pixels.
        EXPECT_EQ(size("#TSPLAYAREATall > div > table", "offsetHeight"), 200);
        EXPECT_EQ(size("#TSPLAYAREATall > div > table", "offsetWidth"), 300);
        EXPECT_EQ(size("#TSPLAYAREAWide > div > table", "offsetHeight"), 90);
        // The width depends on the view, so it is compared with the play area's own width and not
        // with a number.
        EXPECT_EQ(size("#TSPLAYAREAWide > div > table", "offsetWidth"), size("#TSPLAYAREAWide", "clientWidth"));
    }
    SaveScreenshot(WidgetOf(*Form2->WebBrowser1)->grab(), "view-frames-fill-play-areas.png");
}

// Button1's page finds the files beside the template, and nothing outside
// its folder; the markup it writes is what --run render prints.
TEST_F(Commands, Button1OfATemplateWithFilesBesideItShowsThem) {
    TemplateSite site;
    Form2->XML->SetFileName(Utf8ToWide(site.file.string()));
    Click(*Form2->Button1);
    ASSERT_TRUE(errors.calls.empty()) << errors.calls.front().text;
    TWebBrowser& view = *Form2->WebBrowser1;
    ASSERT_TRUE(WaitIdle(view));
    const auto script = [&](const char* text) { return RunScript(view, text).toString().toStdString(); };
    EXPECT_EQ(script("getComputedStyle(document.body).backgroundColor"), TemplateSite::PageColour);
    // naturalWidth is 0 until the picture has been loaded and decoded, so reaching 4 shows that
    // the file beside the template was really read.
    EXPECT_TRUE(WaitUntil([&] { return RunScript(view, "document.getElementById('pic').naturalWidth").toInt() == 4; }));
    ASSERT_TRUE(WaitUntil([&] { return RunScript(view, "typeof window.probeResult").toString() == "object"; }));
    EXPECT_EQ(script("window.probeResult.inside"), "INSIDE");
    EXPECT_EQ(script("window.probeResult.leaks"), "");

    std::ostringstream printed, err;
    RunRequest request;
    request.templateFileName = Utf8ToWide(site.file.string());
    ASSERT_EQ(RunCommand(request, printed, err), 0) << err.str();
    const std::string markup = printed.str();
    EXPECT_NE(markup.find("href=\"mine.css\""), std::string::npos) << markup;
    // The markup is compared whole, so the window and the command must agree to the last
    // character. The style sheet's address stays relative in it, which leaves finding the file to
    // the page's own address.
    EXPECT_EQ(WrittenDocumentOf(view).toStdString(), markup);
}

// The sample template of the repository, rendered; the screenshot is kept.
TEST_F(Commands, ScreenshotOfTheRenderedSampleTemplate) {
    const std::string sample = std::string(WORKBENCH_SOURCE_DIR) + "/examples/模板3.htm";
    Form2->XML->SetFileName(Utf8ToWide(sample));
    Click(*Form2->Button1);
    ASSERT_TRUE(errors.calls.empty()) << errors.calls.front().text;
    EXPECT_EQ(Log(), (std::vector<std::string>{"Memo1", " Display template 3: a score board with four play areas "}));
    EXPECT_EQ(FrameNames(*Form2->WebBrowser1), (std::vector<std::string>{"ScoreBoard", "Clock", "Logo", "Ticker"}));
    // The page painted: the view is no longer plain white.
    QWidget* viewWidget = WidgetOf(*Form2->WebBrowser1);
    // Painting can lag behind loading, so the view is grabbed again until some pixel is not white.
    // Looking at every fourth pixel in both directions keeps each try cheap, and the first
    // coloured one ends it.
    EXPECT_TRUE(WaitUntil([&] {
        const QImage image = viewWidget->grab().toImage();
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                if (image.pixelColor(x, y) != QColor(Qt::white)) return true;
        return false;
    }, 30000)) << "the view stayed white";

    SaveScreenshot(WindowOf(*Form2)->grab(), "form2-rendered-template.png");
    SaveScreenshot(viewWidget->grab(), "view-rendered-template.png");
}

}  // namespace
