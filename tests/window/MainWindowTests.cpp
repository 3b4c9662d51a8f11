// The main window as a person meets it: its start state, its layout, and the
// buttons pressed through the toolkit's events.
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWindow>
#include <regex>

#include "hex/HexTiming.h"
#include "tests/support/ScopedLocale.h"
#include "tests/window/WindowTestSupport.h"

namespace {

// StartState expects the XML component to carry exactly this name. Each doubled backslash stands
// for one character in the string.
const WideString TemplatePath = u"D:\\Works\\Project\\Tamsoly\\显示模版\\模板3.htm";
// Compared as a whole string with what PageHtml returns, so the quoting and the empty head count
// as much as the scroll attribute.
const char* const StartPage = "<html><head></head><body scroll=\"no\"></body></html>";

// Lowers the number of parser calls per measurement for one test.
class FewHexCalls {
public:
    // The initialiser list saves the global before the body overwrites it, so the new count holds
    // for as long as the object lives. It must be a named local: an unnamed temporary would put
    // the old count back at the end of its own statement.
    explicit FewHexCalls(int32_t count) : saved_(HexRepeatCount) { HexRepeatCount = count; }
    // Runs also when a failed ASSERT leaves the test early, so the lowered count does not reach
    // the next test.
    ~FewHexCalls() { HexRepeatCount = saved_; }

private:
    int32_t saved_;
};

TEST_F(MainWindow, StartState) {
    EXPECT_EQ(Form2->Caption(), "Form2");
    EXPECT_EQ(WindowOf(*Form2)->windowTitle(), QStringLiteral("Form2"));
    EXPECT_EQ(LinesOf(*Form2->Memo1->Lines()), std::vector<std::string>{"Memo1"});
    EXPECT_EQ(Form2->Edit1->Text(), "Edit1");

    EXPECT_FALSE(Form2->XML->Active());
    EXPECT_EQ(Form2->XML->FileName(), TemplatePath);
    EXPECT_EQ(Form2->XML->DOMVendorDesc(), u"MSXML");
    EXPECT_TRUE(Form2->XML->BeforeNodeChange());
    EXPECT_EQ(Form2->XML->XML().Count(), 0);

    EXPECT_EQ(PageHtml(*Form2->WebBrowser1), StartPage);
    EXPECT_TRUE(WebViewOf(*Form2->WebBrowser1)->page()->profile()->isOffTheRecord())
        << "the view would keep its cache, cookies and storage on disk";
    // errors collects the error boxes raised during a test; an empty list means that building the
    // form reported nothing.
    EXPECT_TRUE(errors.calls.empty());
}

TEST_F(MainWindow, PlacesSizesAndTabOrderAsStored) {
    struct Place {
        TControl* control;
        int left, top, width, height;
    };
    // The order of the rows is part of the check: row i must also be entry i of the tab list and
    // have tab order i. A control moved in the tab order needs its row moved here as well.
    const Place places[] = {
        {Form2->Button1, 488, 36, 75, 25},   {Form2->Memo1, 36, 28, 417, 433},   {Form2->Button2, 488, 84, 75, 25},
        {Form2->Button3, 492, 128, 75, 25},  {Form2->Button4, 496, 176, 75, 25}, {Form2->Button5, 492, 216, 75, 25},
        {Form2->Button6, 600, 36, 75, 25},   {Form2->Edit1, 600, 80, 121, 21},   {Form2->WebBrowser1, 480, 288, 265, 185},
    };
    // Places are stored for a text height of 13 and scale with the font's.
    const int h = Form2->MeasuredTextHeight();
    RecordProperty("TextHeight", h);
    // At a text height of 13 the stored values stay as they are. At 16 a width of 75 becomes 92
    // (92.3) and a height of 25 becomes 31 (30.8), because MulDiv rounds to the nearest whole
    // number where plain integer division would give 30.
    auto scaled = [h](int v) { return MulDiv(v, h, 13); };

    const std::vector<TControl*>& tabList = Form2->TabList();
    // An ASSERT, because the loop below indexes tabList by the length of places and would read
    // past the end of a shorter list.
    ASSERT_EQ(tabList.size(), std::size(places));
    for (std::size_t i = 0; i < std::size(places); ++i) {
        const Place& p = places[i];
        SCOPED_TRACE(p.control->Name());
        EXPECT_EQ(tabList[i], p.control);
        EXPECT_EQ(p.control->TabOrder(), static_cast<int>(i));
        EXPECT_EQ(WidgetOf(*p.control)->geometry(),
                  QRect(scaled(p.left), scaled(p.top), scaled(p.width), scaled(p.height)));
        EXPECT_EQ(WidgetOf(*p.control)->parentWidget(), ClientOf(*Form2));
    }
    // The window's position is compared unscaled, while its size scales with the font like those
    // of the controls.
    EXPECT_EQ(WindowOf(*Form2)->frameGeometry(), QRect(64, 237, scaled(781), scaled(538)));
}

// The window as a user handles it: maximised, minimised and back at its
// stored place and size (the offscreen platform places a maximised window
// as a window manager would, over the screen's free area).
TEST_F(MainWindow, TheWindowMaximisesMinimisesAndComesBackToItsPlace) {
    QWidget* window = WindowOf(*Form2);
    // Taken before any change of state, as the reference for the way back at the end of the test.
    const QRect stored = window->frameGeometry();
    ASSERT_EQ(stored.topLeft(), QPoint(64, 237));

    window->showMaximized();
    const QRect screen = window->screen()->availableGeometry();
    // A change of window state may take effect through later events, so the test waits for the
    // geometry instead of reading it once.
    EXPECT_TRUE(WaitUntil([&] { return window->frameGeometry() == screen; }, 10000))
        << "maximised to " << window->frameGeometry().width() << "x" << window->frameGeometry().height();
    window->showMinimized();
    EXPECT_TRUE(WaitUntil([&] { return window->isMinimized(); }, 10000));
    // The window was maximised before it was minimised, so it has to leave both states and still
    // find its first geometry.
    window->showNormal();
    EXPECT_TRUE(WaitUntil([&] { return window->frameGeometry() == stored; }, 10000))
        << "back at " << window->frameGeometry().x() << "," << window->frameGeometry().y();
}

// What the window draws: its face in the button-face colour, and every
// control's text in the form's font as the system renders it.
TEST_F(MainWindow, TheFaceAndEveryControlsTextAreDrawnAsStored) {
    // A spot of the client area that no control covers.
    const QImage face = ClientOf(*Form2)->grab(QRect(4, 4, 8, 8)).toImage();
    // The middle of the grabbed 8 by 8 square, which is 8,8 in the client area. The nearest
    // control, Memo1, is stored at 36,28.
    EXPECT_EQ(face.pixelColor(4, 4), QApplication::palette().color(QPalette::Button));

    // The expected family depends on the machine: the stored one where it is installed, otherwise
    // the system's general font. QFontInfo then gives the family that font matching really picks,
    // so both sides compare the result and not the request.
    const QFont wanted = QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif"))
                             ? QFont(QStringLiteral("MS Sans Serif"))
                             : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const QString family = QFontInfo(wanted).family();
    for (TControl* c : Form2->TabList()) {
        SCOPED_TRACE(c->Name());
        const QFontInfo drawn(WidgetOf(*c)->font());
        EXPECT_EQ(drawn.family(), family);
        // Checked in pixels, since the pixel size that belongs to a point size changes with the
        // screen's resolution.
        EXPECT_EQ(drawn.pixelSize(), 11);
    }
}

// The log as a user meets it: it takes typing, wraps a long line at its
// width and shows no scroll bar however much it holds; Return in it or in
// the edit box presses no button.
TEST_F(MainWindow, TheLogWrapsNeverScrollsAndReturnInATextBoxPressesNoButton) {
    QPlainTextEdit* memo = EditorOf(*Form2->Memo1);
    Click(*Form2->Memo1);
    // The click may leave the cursor anywhere in the text. Ctrl+End takes it behind the line break
    // that closes "Memo1", which is why the z lands on a line of its own.
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(memo, "z");
    EXPECT_EQ(LinesOf(*Form2->Memo1->Lines()), (std::vector<std::string>{"Memo1", "z"}));

    Form2->Memo1->Lines()->Add(std::string(400, 'w'));
    QApplication::processEvents();
    // Blocks count from 0: "Memo1" is 0, "z" is 1 and the long line is 2. A wrapped line stays one
    // block and gets several layout lines.
    const QTextLayout* layout = memo->document()->findBlockByNumber(2).layout();
    ASSERT_TRUE(layout);
    EXPECT_GT(layout->lineCount(), 1) << "the long line did not wrap";
    for (int i = 0; i < 200; ++i) Form2->Memo1->Lines()->Add("line " + std::to_string(i));
    QApplication::processEvents();
    // Shows that the text really is taller than the view: there are over 200 blocks, each at least
    // one text line high. Without this, hidden scroll bars would prove nothing.
    EXPECT_GT(memo->document()->blockCount() * memo->fontMetrics().height(), memo->viewport()->height());
    EXPECT_FALSE(memo->verticalScrollBar()->isVisible());
    EXPECT_FALSE(memo->horizontalScrollBar()->isVisible());

    int clicks = 0;
    // Counting handlers replace the commands of all six buttons, so a press of whichever button
    // Return might reach is noticed, and no command changes the log or the caption.
    for (TButton* b : {Form2->Button1, Form2->Button2, Form2->Button3, Form2->Button4, Form2->Button5, Form2->Button6})
        b->SetOnClick([&clicks](TObject*) { ++clicks; });
    // The keys below are sent to the window and reach the focused control only while that window
    // is active.
    QApplication::setActiveWindow(WindowOf(*Form2));
    ASSERT_TRUE(QTest::qWaitForWindowActive(WindowOf(*Form2)));
    const int lines = Form2->Memo1->Lines()->Count();
    for (TControl* box : {static_cast<TControl*>(Form2->Edit1), static_cast<TControl*>(Form2->Memo1)}) {
        SCOPED_TRACE(box->Name());
        box->SetFocus();
        ASSERT_TRUE(WaitUntil([box] { return box->Focused(); }));
        // Sent to the native window and not to the control, so the key takes the whole way a real
        // one takes, past whatever might turn Return into a button press.
        QTest::keyClick(WindowOf(*Form2)->windowHandle(), Qt::Key_Return);
    }
    EXPECT_EQ(clicks, 0);
    // Return was pressed once in each box, and only the press in the log may add a line, hence
    // exactly one more.
    EXPECT_EQ(Form2->Memo1->Lines()->Count(), lines + 1) << "Return started no new line in the log";
    EXPECT_EQ(Form2->Caption(), "Form2");
    EXPECT_TRUE(errors.calls.empty());
}

TEST_F(MainWindow, ControlsKeepTheirPlacesAndATooSmallWindowScrolls) {
    auto* window = static_cast<QScrollArea*>(WindowOf(*Form2));
    // Geometry is relative to the client widget that holds the controls. Scrolling moves that
    // widget as a whole, so these rectangles must stay equal even when the window is too small.
    const QRect browser = WidgetOf(*Form2->WebBrowser1)->geometry();
    const QRect memo = WidgetOf(*Form2->Memo1)->geometry();

    window->resize(1200, 900);
    // The viewport can equal the full window size only if neither a frame nor scroll bars take
    // room from it.
    EXPECT_TRUE(WaitUntil([&] { return window->viewport()->size() == QSize(1200, 900); }, 10000))
        << "the window is " << window->viewport()->width() << "x" << window->viewport()->height();
    EXPECT_EQ(WidgetOf(*Form2->WebBrowser1)->geometry(), browser);
    EXPECT_EQ(WidgetOf(*Form2->Memo1)->geometry(), memo);
    EXPECT_FALSE(window->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(window->verticalScrollBar()->isVisible());

    window->resize(300, 200);
    EXPECT_TRUE(WaitUntil(
        [&] { return window->horizontalScrollBar()->isVisible() && window->verticalScrollBar()->isVisible(); }, 10000))
        << "no scroll bars";
    EXPECT_EQ(window->size(), QSize(300, 200));
    EXPECT_EQ(WidgetOf(*Form2->WebBrowser1)->geometry(), browser);
    // The far corner of the view can be scrolled to.
    window->ensureWidgetVisible(WidgetOf(*Form2->WebBrowser1), 0, 0);
    // The view's stored right edge is 480 + 265 = 745, far outside a window 300 wide, so bringing
    // it into sight has to move the horizontal bar off 0.
    EXPECT_GT(window->horizontalScrollBar()->value(), 0);
}

TEST_F(MainWindow, FocusStartsOnButton1AndTabFollowsTheStoredOrder) {
    QApplication::setActiveWindow(WindowOf(*Form2));
    ASSERT_TRUE(QTest::qWaitForWindowActive(WindowOf(*Form2)));
    const std::vector<TControl*> order = {Form2->Button1, Form2->Memo1, Form2->Button2, Form2->Button3,
                                          Form2->Button4, Form2->Button5, Form2->Button6, Form2->Edit1,
                                          Form2->WebBrowser1};
    for (std::size_t i = 0; i < order.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        QWidget* want = WidgetOf(*order[i]);
        // A control may pass the focus on to a widget inside it, so a focused descendant counts as
        // the control itself.
        EXPECT_TRUE(focus == want || want->isAncestorOf(focus))
            << "step " << i << ": focus is on " << (focus ? focus->metaObject()->className() : "nothing")
            << ", not on " << order[i]->Name();
        // The key goes to the widget that really has the focus, which may be such an inner one.
        // Nine controls need eight Tabs, so none is sent after the last.
        if (i + 1 < order.size()) QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(LinesOf(*Form2->Memo1->Lines()), std::vector<std::string>{"Memo1"}) << "Tab went into the memo";

    // Space presses the button that has the focus.
    Form2->Button2->SetFocus();
    QTest::keyClick(WidgetOf(*Form2->Button2), Qt::Key_Space);
    EXPECT_EQ(Form2->Caption(), "abc");
}

// Keys as the window system delivers them: to the active window, which hands
// them to the control with the focus.
TEST_F(MainWindow, ReturnEnterAndSpacePressTheFocusedButtonOnce) {
    QWindow* window = WindowOf(*Form2)->windowHandle();
    QApplication::setActiveWindow(WindowOf(*Form2));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    Form2->Button2->SetFocus();
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(Form2->Caption(), "abc");

    int clicks = 0;
    // Button6's own command leaves nothing to see, so a counter takes its place.
    Form2->Button6->SetOnClick([&clicks](TObject*) { ++clicks; });
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int clicks;
    };
    // Keypad Enter comes with KeypadModifier set, so a button that refused every modifier would
    // fail the second row, and one that ignored them all would fail the Ctrl+Return row.
    const Case cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, 1},
        {"Enter on the keypad", Qt::Key_Enter, Qt::KeypadModifier, 1},
        {"Space", Qt::Key_Space, Qt::NoModifier, 1},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, 0},
        {"a letter", Qt::Key_A, Qt::NoModifier, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Focus is set anew for each row, so a key that moved it cannot spoil the rows after it.
        Form2->Button6->SetFocus();
        ASSERT_TRUE(WaitUntil([] { return Form2->Button6->Focused(); }));
        clicks = 0;
        QTest::keyClick(window, c.key, c.modifiers);
        EXPECT_EQ(clicks, c.clicks);
    }

    // Return held down: the key repeats, the click does not.
    clicks = 0;
    // Built by hand because keyClick pairs each press with a release. Here one press is followed
    // by three repeats, marked by the last argument true, and a single release: five events, one
    // click.
    QKeyEvent first(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(WidgetOf(*Form2->Button6), &first);
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
        QApplication::sendEvent(WidgetOf(*Form2->Button6), &repeat);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(WidgetOf(*Form2->Button6), &release);
    EXPECT_EQ(clicks, 1);

    // Return in the edit box presses nothing.
    Form2->Edit1->SetFocus();
    clicks = 0;
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(Form2->Edit1->Text(), "Edit1");
    EXPECT_TRUE(errors.calls.empty());
}

TEST_F(MainWindow, CaptionCommands) {
    // Button4's caption depends on the locale's decimal separator; the C locale fixes it to a
    // point.
    USE_LOCALE("C");
    struct Press {
        // A pointer to member, so the table names a button without needing a form; the loop
        // applies it to Form2.
        TButton* TForm2::*button;
        const char* caption;
    };
    // Button2 comes twice in a row and again after Button4, so a command that toggled, or that
    // depended on the caption before it, would fail.
    const Press presses[] = {
        {&TForm2::Button2, "abc"},
        {&TForm2::Button2, "abc"},
        {&TForm2::Button4, "0.00999999977648258"},
        {&TForm2::Button2, "abc"},
    };
    for (const Press& p : presses) {
        Click(*(Form2->*p.button));
        EXPECT_EQ(Form2->Caption(), p.caption);
        EXPECT_EQ(WindowOf(*Form2)->windowTitle().toStdString(), p.caption);
    }
    EXPECT_EQ(LinesOf(*Form2->Memo1->Lines()), std::vector<std::string>{"Memo1"});
    EXPECT_TRUE(errors.calls.empty());
}

TEST_F(MainWindow, Button4FollowsTheDecimalSeparator) {
    struct Case {
        const char* locale;
        const char* caption;
    };
    // C comes first because GTEST_SKIP leaves the whole test: where the German locale is not
    // installed, the point has been checked by then.
    for (const Case& c : {Case{"C", "0.00999999977648258"}, Case{"de_DE.UTF-8", "0,00999999977648258"}}) {
        SCOPED_TRACE(c.locale);
        // Lives for one round of the loop, so each locale is left before the next one is set.
        ScopedLocale locale(c.locale);
        if (!locale.ok()) GTEST_SKIP() << "locale " << c.locale << " is not installed";
        Click(*Form2->Button4);
        EXPECT_EQ(Form2->Caption(), c.caption);
        Click(*Form2->Button4);
        EXPECT_EQ(Form2->Caption(), c.caption);
    }
    EXPECT_EQ(LinesOf(*Form2->Memo1->Lines()), std::vector<std::string>{"Memo1"});
}

// The four timing lines, each matched against its format.
void ExpectTimingLines(const std::vector<std::string>& lines, std::size_t from) {
    // regex_match has to cover the whole line, so extra text at either end fails. The time may be
    // any run of digits, while the results are fixed, and the fourth differs from the other three.
    const char* const patterns[] = {
        R"(HexToInt0 \((\d+)ms\): 2882343476\.)",
        R"(HexToInt_plimo2 \((\d+)ms\): 2882343476\.)",
        R"(HexToInt2 \((\d+)ms\): 2882343476\.)",
        R"(HexToInt3 \((\d+)ms\): 873647531\.)",
    };
    // Guards the indexing below. With from 1 the log needs 5 lines, with from 5 it needs 9. A
    // failure leaves this helper but not the test that called it.
    ASSERT_GE(lines.size(), from + 4);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(std::regex_match(lines[from + i], std::regex(patterns[i]))) << lines[from + i];
}

TEST_F(MainWindow, Button5AppendsFourTimingLinesEachPress) {
    // Has to outlive both presses, as each one runs the measurements again.
    FewHexCalls few(1000);
    Click(*Form2->Button5);
    std::vector<std::string> lines = LinesOf(*Form2->Memo1->Lines());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Memo1");
    ExpectTimingLines(lines, 1);

    Click(*Form2->Button5);
    lines = LinesOf(*Form2->Memo1->Lines());
    // 1 starting line and 4 for each of the two presses make 9, so the second set starts at index
    // 5.
    ASSERT_EQ(lines.size(), 9u);
    ExpectTimingLines(lines, 5);
    EXPECT_EQ(Form2->Caption(), "Form2");
    EXPECT_TRUE(errors.calls.empty());
}

TEST_F(MainWindow, Button6ChangesNothing) {
    Form2->XML->SetFileName(u"");
    // The form starts inactive and with a file name. Both are changed here, so a press that put
    // back the start state would show as well.
    Form2->XML->SetActive(true);
    const AnsiString text = Form2->Memo1->Text();
    const std::string page = PageHtml(*Form2->WebBrowser1);

    Click(*Form2->Button6);
    Click(*Form2->Button6);

    EXPECT_EQ(Form2->Memo1->Text(), text);
    EXPECT_EQ(Form2->Caption(), "Form2");
    EXPECT_TRUE(Form2->XML->Active());
    EXPECT_EQ(Form2->XML->FileName(), u"");
    EXPECT_EQ(PageHtml(*Form2->WebBrowser1), page);
    EXPECT_TRUE(errors.calls.empty());
}

TEST_F(MainWindow, TypedTextStaysAndLaterLinesFollowIt) {
    FewHexCalls few(10);
    QPlainTextEdit* memo = EditorOf(*Form2->Memo1);
    Click(*Form2->Memo1);
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(memo, "typed");
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "by hand");
    EXPECT_EQ(LinesOf(*Form2->Memo1->Lines()), (std::vector<std::string>{"Memo1", "typed", "by hand"}));

    // Typing into the edit box touches nothing.
    Click(*Form2->Edit1);
    QTest::keyClicks(WidgetOf(*Form2->Edit1), " and more");
    // The words follow "Edit1" only if the click left the cursor at the end with nothing selected.
    EXPECT_EQ(Form2->Edit1->Text(), "Edit1 and more");

    Click(*Form2->Button5);
    std::vector<std::string> lines = LinesOf(*Form2->Memo1->Lines());
    // Three lines by hand and four from the command: the timing lines start at index 3.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              (std::vector<std::string>{"Memo1", "typed", "by hand"}));
    ExpectTimingLines(lines, 3);

    // Text typed at the end after the command is followed by the next lines.
    Click(*Form2->Memo1);
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(memo, "after");
    Click(*Form2->Button5);
    lines = LinesOf(*Form2->Memo1->Lines());
    // The 7 lines from before, "after" at index 7 and four new ones make 12, with the new timing
    // lines from index 8.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[7], "after");
    ExpectTimingLines(lines, 8);
    EXPECT_EQ(Form2->Caption(), "Form2");
}

TEST_F(MainWindow, AHandlerThatThrowsShowsTheBoxAndTheWindowGoesOn) {
    Form2->Button6->SetOnClick([](TObject*) {
        Form2->Memo1->Lines()->Add("before the error");
        // Qt does not support exceptions passing through its event delivery, so this one has to be
        // caught on its way out of the handler, before it gets back to the toolkit.
        throw Exception("Something went wrong");
    });
    Click(*Form2->Button6);
    ASSERT_EQ(errors.calls.size(), 1u);
    EXPECT_EQ(errors.calls[0].caption, "window_tests");
    // The message is thrown without a full stop; the box's text has one added.
    EXPECT_EQ(errors.calls[0].text, "Something went wrong.");
    // What the handler did before the error stays done.
    EXPECT_EQ(LinesOf(*Form2->Memo1->Lines()), (std::vector<std::string>{"Memo1", "before the error"}));

    Click(*Form2->Button2);
    EXPECT_EQ(Form2->Caption(), "abc");
    EXPECT_EQ(errors.calls.size(), 1u);
}

TEST_F(MainWindow, EveryKindOfExceptionReachesTheBox) {
    struct Case {
        std::function<void()> raise;
        const char* text;
    };
    // The first two rows gain a full stop, the last keeps the single one it has, and a thrown int,
    // which carries no message, gets a fixed text.
    const Case cases[] = {
        {[] { throw EOleSysError("Unspecified error", E_FAIL); }, "Unspecified error."},
        {[] { throw std::runtime_error("plain C++ error"); }, "plain C++ error."},
        {[] { throw 42; }, "Unknown exception."},
        {[] { throw Exception("Ends in a stop."); }, "Ends in a stop."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The handler holds c by reference. That works because c is an element of cases, which
        // lasts for the whole loop, and the next round replaces the handler.
        Form2->Button6->SetOnClick([&c](TObject*) { c.raise(); });
        Click(*Form2->Button6);
        ASSERT_FALSE(errors.calls.empty());
        EXPECT_EQ(errors.calls.back().text, c.text);
    }
    // The loop looks at the newest call alone, so this total is what catches a case that showed
    // its box twice.
    EXPECT_EQ(errors.calls.size(), std::size(cases));
}

TEST_F(MainWindow, TheStandardErrorBox) {
    // nullptr selects the standard box. SetErrorBox returns the one it replaces, here the
    // fixture's recorder, which is kept to be put back after the click.
    const TErrorBox recorder = SetErrorBox(nullptr);
    Form2->Button6->SetOnClick([](TObject*) { throw Exception("The operation failed"); });

    QString title, text, clipboard;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The buttons belong to the box and go with it, so after the click only the length of this
    // list may be used.
    QList<QAbstractButton*> buttons;
    bool seen = false;
    // The box is modal: look at it from inside its own loop.
    QTimer poll;
    // Click does not return until the box is closed, so the looking is done by a timer that fires
    // inside the box's own event loop. The press on OK at its end is what lets Click return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || seen) return;
        seen = true;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->buttons();
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        clipboard = QGuiApplication::clipboard()->text();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    poll.start(20);
    Click(*Form2->Button6);
    poll.stop();
    // Put back before the first ASSERT, which could leave the test early and skip it.
    SetErrorBox(recorder);

    ASSERT_TRUE(seen);
    EXPECT_EQ(title, QStringLiteral("window_tests"));
    EXPECT_EQ(title.toStdString(), Application->Title());
    EXPECT_EQ(text, QStringLiteral("The operation failed."));
    EXPECT_EQ(icon, QMessageBox::Critical);
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(static_cast<QMessageBox*>(nullptr), QApplication::activeModalWidget());
    // The copy holds title, text and button name between dashed rules; the three blanks after OK
    // are part of the comparison.
    EXPECT_EQ(clipboard.toStdString(),
              "---------------------------\nwindow_tests\n---------------------------\nThe operation failed.\n"
              "---------------------------\nOK   \n---------------------------\n");

    Click(*Form2->Button2);
    EXPECT_EQ(Form2->Caption(), "abc");
}

// Runs the click on button while an error box is expected, and calls look
// with the box from inside its loop; then closes it.
void LookAtTheErrorBox(TButton& button, const std::function<void(QMessageBox&)>& look) {
    const TErrorBox recorder = SetErrorBox(nullptr);
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A box can be the active modal widget before it is on screen. Waiting until it is visible
        // gives look a box that has been laid out.
        if (!box || seen || !box->isVisible()) return;
        // Set before look runs, because look may process events and the timer could then fire
        // again in the middle of it.
        seen = true;
        look(*box);
        // Reached even when an ASSERT inside look fails, since that leaves only look itself.
        // Otherwise the box would stay open and Click would not return.
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(20);
    Click(button);
    poll.stop();
    SetErrorBox(recorder);
    EXPECT_TRUE(seen) << "no error box";
}

TEST_F(MainWindow, TheErrorBoxBreaksALongPathOnlyAfterItsSeparators) {
    USE_LOCALE("C.UTF-8");
    const WideString path = u"/nonexistent/Works/Project/Tamsoly/显示模版/一个相当长的文件夹名称/另一个文件夹/模板3.htm";
    // No such file exists, so Button1 is expected to fail with a message that contains the path.
    Form2->XML->SetFileName(path);
    std::vector<QString> lines;
    QString copied;
    LookAtTheErrorBox(*Form2->Button1, [&](QMessageBox& box) {
        SaveScreenshot(box.grab(), "error-box-long-path.png");
        // The object name Qt itself gives to the label that holds a message box's text.
        const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_TRUE(label);
        // The label's lines, laid out as it lays them out.
        QString text = label->text();
        // QTextLayout takes its text as one paragraph and breaks by force at the line separator
        // character, so each CR LF pair becomes one. The line positions below refer to this
        // changed text.
        text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
        QTextLayout layout(text, label->font());
        QTextOption option;
        option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides how many characters the line takes, so it has to be set before the
            // line's start and length are read.
            line.setLineWidth(label->contentsRect().width());
            lines.push_back(text.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
        copied = QGuiApplication::clipboard()->text();
    });
    ASSERT_GT(lines.size(), 3u) << "the path did not need to wrap";
    // The last line ends where the text ends, not at a chosen break, so it is left out.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        QString line = lines[i];
        // U+2060 forbids a break and U+200B allows one, and neither is visible. With them removed,
        // a line that ends in a slash and such a mark is seen to end in the slash.
        line.remove(QChar(0x2060)).remove(QChar(0x200B));
        if (line.endsWith(QLatin1Char(' ')) || line.endsWith(QChar::LineSeparator)) continue;
        EXPECT_TRUE(line.endsWith(QLatin1Char('/'))) << "line " << i << " breaks inside a name: " << line.toStdString();
    }
    // The invisible marks are the box's own: what Ctrl+C copies is the text.
    EXPECT_NE(copied.indexOf(QString::fromStdU16String(path)), -1) << copied.toStdString();
}

// A character drawn alone in the log, as the screen shows it.
QImage LogShowing(const QString& text) {
    QPlainTextEdit* memo = EditorOf(*Form2->Memo1);
    // Replaces the whole log, so two of these images differ only by the text shown and can be
    // compared pixel by pixel.
    memo->setPlainText(text);
    return memo->viewport()->grab().toImage();
}

TEST_F(MainWindow, ChineseTextIsDrawnInTheLogNotAsBoxes) {
    Form2->Button1->SetFocus();  // no cursor blinks in the log
    // A character that no font has is drawn as the empty box.
    const QImage box = LogShowing(QString::fromUcs4(U"\U0010FFFD"));
    const QImage blank = LogShowing(QString());
    std::vector<QImage> glyphs;
    for (const char32_t c : std::u32string(U"显示模版")) {
        SCOPED_TRACE(QString::fromUcs4(&c, 1).toStdString());
        glyphs.push_back(LogShowing(QString::fromUcs4(&c, 1)));
        EXPECT_NE(glyphs.back(), blank) << "nothing drawn";
        EXPECT_NE(glyphs.back(), box) << "drawn as a box";
        for (std::size_t i = 0; i + 1 < glyphs.size(); ++i)
            EXPECT_NE(glyphs[i], glyphs.back()) << "same as character " << i;
    }
    LogShowing(QString::fromStdU16String(u"D:\\Works\\Project\\Tamsoly\\显示模版\\模板3.htm"));
    SaveScreenshot(WindowOf(*Form2)->grab(), "form2-chinese-path-in-log.png");
}

TEST_F(MainWindow, ScreenshotAfterButton5AndButton4) {
    USE_LOCALE("C");
    FewHexCalls few(100000);
    Click(*Form2->Button5);
    Click(*Form2->Button4);
    ASSERT_EQ(Form2->Memo1->Lines()->Count(), 5);
    ASSERT_EQ(Form2->Caption(), "0.00999999977648258");
    // The engine has painted the view: its empty page is white.
    QWidget* page = WebViewOf(*Form2->WebBrowser1);
    // The engine paints in its own time, so the view is grabbed again and again until its centre
    // turns white.
    EXPECT_TRUE(WaitUntil(
        [&] { return page->grab().toImage().pixelColor(page->rect().center()) == Qt::white; }, 30000));

    const QPixmap shot = WindowOf(*Form2)->grab();
    RecordProperty("screenshot", SaveScreenshot(shot, "form2-after-button5-button4.png"));

    // The view's area shows the white empty page, not the window's face.
    const QImage image = shot.toImage();
    const QRect view = WidgetOf(*Form2->WebBrowser1)->geometry();
    EXPECT_EQ(image.pixelColor(view.center()), QColor(Qt::white));
    // Three pixels outside the view's corner the window's face must show, so the white is bounded
    // by the view's place. The view's rectangle fits the picture because the client area starts at
    // the window's corner and is not scrolled.
    EXPECT_NE(image.pixelColor(view.topLeft() - QPoint(3, 3)), QColor(Qt::white));
}

TEST_F(MainWindow, ClosingTheWindowEndsTheLoopAndWritesNoFile) {
    FewHexCalls few(10);
    // Two commands and an open document give the program something it might save, so that finding
    // no file at the end means something.
    Click(*Form2->Button5);
    Click(*Form2->Button2);
    Form2->XML->SetFileName(u"");
    Form2->XML->SetActive(true);  // open when the window closes

    // Queued before the loop starts and run by it, so the window closes from inside Run, which
    // would otherwise not return.
    QTimer::singleShot(0, [] { WindowOf(*Form2)->close(); });
    Application->Run();

    EXPECT_EQ(Application->MainForm(), nullptr);
    EXPECT_EQ(Application->ComponentCount(), 0) << "the forms outlived the loop";
    // The form was destroyed with the loop, so the global pointer is cleared to keep later code
    // from using it.
    Form2 = nullptr;

    std::vector<std::string> written;
    // Walks all levels of the scratch home. Folders may have been created there; a single file of
    // any kind fails the test and is named in the message.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ScratchHome()))
        if (!entry.is_directory()) written.push_back(entry.path().string());
    EXPECT_TRUE(written.empty()) << "written: " << testing::PrintToString(written);
}

}  // namespace
