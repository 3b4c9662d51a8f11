// Files dropped on the window: one file becomes the template and is rendered
// as Button1 renders it, wherever on the window it is dropped; anything else
// gets an error box; a text dragged onto a text box still goes into it. The
// drag events are the toolkit's own, sent to the widget under the cursor.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <filesystem>
#include <fstream>

#include "tests/support/ScopedLocale.h"
#include "tests/support/ScratchFolder.h"
#include "tests/window/WindowTestSupport.h"

namespace {

namespace fs = std::filesystem;

class Drops : public MainWindow {
protected:
    void SetUp() override {
        // The base fixture's SetUp runs as well, since this one overrides it; the tests need the
        // window and the error recorder that come with it.
        MainWindow::SetUp();
        path = (dir / "dropped template.htm").string();
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before a test drops it. The comment in its first line supplies the word
        // "dropped" that the tests wait for in the log.
        std::ofstream(path) << "<!--dropped-->\n<html><body><div id=\"TSPLAYAREAHere\"/></body></html>\n";
    }
    std::vector<std::string> Log() const { return LinesOf(*Form2->Memo1->Lines()); }
    // The widgets a drop may land on: the window's background, a button, the
    // log, the edit box and the HTML view's own widget.
    std::vector<std::pair<const char*, QWidget*>> Targets() const {
        // The widget at the centre of the view is the one under the cursor there. The engine may
        // not have made one yet, and then the view itself is the target.
        QWidget* view = WebViewOf(*Form2->WebBrowser1);
        QWidget* viewChild = view->childAt(view->rect().center());
        return {{"window", ClientOf(*Form2)},
                {"Button3", WidgetOf(*Form2->Button3)},
                {"log", EditorOf(*Form2->Memo1)->viewport()},
                {"edit box", WidgetOf(*Form2->Edit1)},
                {"HTML view", viewChild ? viewChild : view}};
    }

    // Being a member, it is in force before SetUp runs, so the window is made and the path
    // converted under UTF-8.
    ScopedLocale utf8{"C.UTF-8"};
    ScratchFolder scratch;
    // Refers to the scratch folder's path, so it must stay declared after scratch: members are
    // initialised in the order of their declaration.
    const fs::path& dir = scratch.path;
    std::string path;
};

TEST_F(Drops, OneFileDroppedAnywhereBecomesTheTemplateAndIsRendered) {
    EXPECT_TRUE(WindowOf(*Form2)->acceptDrops()) << "a drop over the window's background would go nowhere";
    // The view's widgets change as it loads pages: each target is found anew.
    for (std::size_t i = 0; i < Targets().size(); ++i) {
        const auto [name, target] = Targets()[i];
        SCOPED_TRACE(name);
        // Puts a different name in place before each drop. Otherwise the path left by the previous
        // target would pass the check below even if this drop did nothing.
        Form2->XML->SetFileName(u"/elsewhere.htm");
        const std::size_t before = Log().size();
        // The dropped data is a temporary that is gone after this statement, while the rendering
        // is waited for afterwards, so that work cannot rely on the data.
        const DropResult result = Drop(target, *Files({path}));
        EXPECT_TRUE(result.accepted);
        EXPECT_EQ(result.action, Qt::CopyAction) << "a move would let the source delete its file";
        // Waits for either outcome, so a failed rendering ends the wait at once and the next check
        // shows the error's text.
        ASSERT_TRUE(WaitUntil([&] { return Log().size() > before || !errors.calls.empty(); }));
        EXPECT_TRUE(errors.calls.empty()) << errors.calls.front().text;
        EXPECT_EQ(Log().back(), "dropped");
        EXPECT_EQ(Form2->XML->FileName(), Utf8ToWide(path));
        EXPECT_FALSE(Form2->XML->Active());
        ASSERT_TRUE(WaitIdle(*Form2->WebBrowser1));
        // Exactly one table within the template's placeholder shows that the template was filled
        // in, and filled in once.
        EXPECT_EQ(RunScript(*Form2->WebBrowser1, "document.querySelectorAll('#TSPLAYAREAHere table').length").toInt(), 1);
        EXPECT_EQ(WebViewOf(*Form2->WebBrowser1)->url().scheme(), "workbench") << "the view opened the file itself";
        // The edit box would take a dropped address as text by itself; its unchanged content shows
        // that the window handled the drop first.
        EXPECT_EQ(Form2->Edit1->Text(), "Edit1");
    }
}

TEST_F(Drops, AFileDroppedAfterTheDemoIsRenderedInPlaceOfTheDemo) {
    // Gives the document a listing from the demo, so that there is something for the drop to
    // replace.
    Click(*Form2->Button3);
    Click(*Form2->Button1);  // the demo's document, from its listing
    ASSERT_TRUE(errors.calls.empty());
    Drop(ClientOf(*Form2), *Files({path}));
    ASSERT_TRUE(WaitUntil([&] { return Log().back() == "dropped"; }));
    EXPECT_EQ(Form2->XML->XML().Count(), 0) << "the demo's listing was dropped with its path";
}

TEST_F(Drops, AnythingButOneFileGetsAnErrorAndChangesNothing) {
    fs::create_directories(dir / "folder");
    // The same file twice still counts as two: what matters is the number of addresses, not of
    // different files.
    auto two = Files({path, path});
    auto folder = Files({(dir / "folder").string()});
    auto address = std::make_unique<QMimeData>();
    address->setUrls({QUrl("https://example.com/page.htm")});
    auto mixed = Files({path});
    // Replaces the addresses that Files had set. The first is a good file and the second is not,
    // and the message has to name the second.
    mixed->setUrls({QUrl::fromLocalFile(QString::fromStdString(path)), QUrl("ftp://host/t.htm")});
    auto text = std::make_unique<QMimeData>();
    text->setText(QString(200, QChar(u'x')));
    auto image = std::make_unique<QMimeData>();
    image->setData("image/png", QByteArray("\x89PNG", 4));
    // A long text is quoted with its first 80 characters and three dots, so 200 characters don't
    // fill the error box.
    const std::string cut = "\"" + std::string(80, 'x') + "...\"";
    const std::string what = "; drop one template file on the window.";
    struct Case {
        const char* name;
        const QMimeData* data;
        std::string text;
    };
    const Case cases[] = {
        {"two files", two.get(), "2 files were dropped" + what},
        {"a folder", folder.get(), "\"" + (dir / "folder").string() + "\" is a folder" + what},
        {"a web address", address.get(), "\"https://example.com/page.htm\" is not a file" + what},
        {"a file and an address", mixed.get(), "\"ftp://host/t.htm\" is not a file" + what},
        {"a long text", text.get(), cut + " is not a file" + what},
        {"an image", image.get(), "\"image/png\" is not a file" + what},
    };
    const WideString fileName = Form2->XML->FileName();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.calls.clear();
        // Even a drop of the wrong kind is accepted, so that the window can explain it. The error
        // box comes after the drop has returned, which is why the test waits for it.
        EXPECT_TRUE(Drop(WidgetOf(*Form2->Button2), *c.data).accepted);
        ASSERT_TRUE(WaitUntil([&] { return !errors.calls.empty(); }));
        EXPECT_EQ(errors.calls[0].caption, "window_tests");
        EXPECT_EQ(errors.calls[0].text, c.text);
        EXPECT_EQ(Form2->XML->FileName(), fileName);
        // "Memo1" is the line the log starts with, so nothing was added to it.
        EXPECT_EQ(Log(), std::vector<std::string>{"Memo1"});
    }
}

TEST_F(Drops, ATextDraggedOntoATextBoxGoesIntoIt) {
    QMimeData text;
    text.setText("typed by drag");
    Drop(EditorOf(*Form2->Memo1)->viewport(), text);
    Drop(static_cast<QLineEdit*>(WidgetOf(*Form2->Edit1)), text);
    // There is no event to wait for when nothing should happen, so an error box simply gets some
    // time to appear.
    QTest::qWait(200);
    EXPECT_TRUE(errors.calls.empty()) << errors.calls.front().text;
    // Looks for the text anywhere in the box, since the place where it goes in depends on the
    // point of the drop.
    EXPECT_NE(Form2->Memo1->Text().find("typed by drag"), std::string::npos) << Form2->Memo1->Text();
    EXPECT_NE(Form2->Edit1->Text().find("typed by drag"), std::string::npos) << Form2->Edit1->Text();
}

TEST_F(Drops, ADropThatOnlyMovesIsRefused) {
    auto data = Files({path});
    const QPointF at = QRectF(ClientOf(*Form2)->rect()).center();
    // Built by hand to offer the move as the one possible action, so the window cannot choose to
    // copy instead.
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ClientOf(*Form2), &enter);
    EXPECT_FALSE(enter.isAccepted());
    // Sent although the enter event was refused, so the drop handler has to turn down the move by
    // itself and not rely on the earlier answer.
    QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ClientOf(*Form2), &drop);
    EXPECT_FALSE(drop.isAccepted());
    QTest::qWait(200);
    EXPECT_EQ(Log(), std::vector<std::string>{"Memo1"});
    EXPECT_TRUE(errors.calls.empty());
}

}  // namespace
