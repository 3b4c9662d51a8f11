// The controls and forms of the window library on their own: the memo's line
// rules, a form read from a description, and its failures; aligned controls,
// a form's key preview and its place in the middle of the screen.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>

#include "tests/support/ScopedLocale.h"
#include "tests/window/WindowTestSupport.h"
#include "vcl/ErrorBar.h"

namespace {

// The memo hangs in a form that these tests don't show: they work on the text held by the memo and
// its editor widget, so no window has to appear on the screen.
class MemoLines : public testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm>(nullptr);
        memo = new TMemo(form.get());
        memo->SetParent(form.get());
        memo->SetBounds(0, 0, 200, 100);
    }
    // Reads the editor widget directly instead of asking the memo. Line breaks come back as LF
    // here, while the memo's own Text() gives CRLF, so the two results can't be compared as they
    // stand.
    std::string Plain() const { return EditorOf(*memo)->toPlainText().toStdString(); }

    std::unique_ptr<TForm> form;
    TMemo* memo = nullptr;
};

// Add ends an open last line before it appends, and ends what it appended. "x" and "x\n" therefore
// both become "x\na\n", while "x\n\n" keeps its empty line and the new one lands at index 2.
TEST_F(MemoLines, AppendRules) {
    struct Case {
        const char* before;  // the box's text, line breaks as LF
        const char* added;
        const char* after;
        std::vector<std::string> lines;
        // The index Add returns is that of the first line added, not the last: "x\n" plus
        // "a\rb\nc" gives 1, although the new lines stand at 1 to 3.
        int index;
    };
    // CR, LF and CRLF each count as one break inside the added text. A break at its end is not
    // swallowed: "a\r\n" adds "a" and an empty line, and an empty text adds one empty line.
    const Case cases[] = {
        {"", "a", "a\n", {"a"}, 0},
        {"x", "a", "x\na\n", {"x", "a"}, 1},
        {"x\n", "a", "x\na\n", {"x", "a"}, 1},
        {"x\n\n", "a", "x\n\na\n", {"x", "", "a"}, 2},
        {"x", "", "x\n\n", {"x", ""}, 1},
        {"x", "a\r\nb", "x\na\nb\n", {"x", "a", "b"}, 1},
        {"x\n", "a\rb\nc", "x\na\nb\nc\n", {"x", "a", "b", "c"}, 1},
        {"", "a\r\n", "a\n\n", {"a", ""}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.before << "' + '" << c.added << "'");
        // Sets the widget's text behind the memo's back, which replaces what the previous case
        // left. Add must therefore work from the widget's present text and not from a count of its
        // own.
        EditorOf(*memo)->setPlainText(QString::fromUtf8(c.before));
        EXPECT_EQ(memo->Lines()->Add(c.added), c.index);
        EXPECT_EQ(Plain(), c.after);
        EXPECT_EQ(LinesOf(*memo->Lines()), c.lines);
    }
}

TEST_F(MemoLines, CountGetAndText) {
    // SetLines ends the last line too, so the widget holds two breaks. The break at the end does
    // not open a third line: Count stays 2.
    memo->SetLines({u"Memo1", u"second"});
    TStrings& lines = *memo->Lines();
    EXPECT_EQ(Plain(), "Memo1\nsecond\n");
    EXPECT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines.Get(1), "second");
    EXPECT_EQ(memo->Text(), "Memo1\r\nsecond\r\n");
    try {
        // Index 2 equals Count and is the first one out of range. If Get returned, ADD_FAILURE
        // would record that and the test would still go on to Clear.
        lines.Get(2);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (2)");
    }
    lines.Clear();
    EXPECT_EQ(lines.Count(), 0);
    EXPECT_EQ(Plain(), "");
}

TEST_F(MemoLines, LinesAreTextInTheThreadLocalesCodePage) {
    USE_LOCALE("de_DE.ISO-8859-1");
    // In ISO-8859-1 the bytes FC and DF are U+00FC and U+00DF. Add has to decode them by the
    // locale and Get has to encode them back to the same bytes, while Plain gives UTF-8 whatever
    // the locale is.
    memo->Lines()->Add("gr\xFC\xDF");
    EXPECT_EQ(Plain(), "gr\u00FC\u00DF\n");
    EXPECT_EQ(memo->Lines()->Get(0), "gr\xFC\xDF");
    // A character the code page lacks reads back as '?'.
    EditorOf(*memo)->setPlainText(QStringLiteral("\u663E"));
    EXPECT_EQ(memo->Lines()->Get(0), "?");
}

// A form of the tests' own, read from a description given as text.
class TTestForm : public TForm {
public:
    // Null until the description is read, which binds the pointer to the component of the same
    // name. A description without that component makes the constructor throw, so a finished form
    // has both pointers set.
    TButton* Button1 = nullptr;
    TEdit* Edit1 = nullptr;
    // Counts the runs of FormCreate, including one that fails, because the increment comes before
    // the throw.
    int created = 0;

    void Button1Click(TObject*) { SetCaption("clicked"); }
    void FormCreate(TObject*) {
        ++created;
        if (failCreate) throw Exception("Creation failed");
    }
    // Can be looked up by name like the other handlers, but its parameters don't fit a click
    // event. The case "handler of another kind" needs exactly that.
    void Other(const IXMLNodePtr&, TNodeChange) {}

    // The form is read inside its constructor, so a bad description means that no form comes into
    // being. failCreate takes effect later, when FormCreate runs.
    TTestForm(TComponent* owner, std::string_view text, bool fail = false) : TForm(owner), failCreate(fail) {
        // Built once and shared by the forms of this class. That works because it holds pointers
        // to members, which are not tied to one object; ReadDescription applies them to the form
        // being read.
        static const TPublishedTable table = TPublishedTable("TTestForm")
                                                 .Field("Button1", &TTestForm::Button1)
                                                 .Field("Edit1", &TTestForm::Edit1)
                                                 .Handler("Button1Click", &TTestForm::Button1Click)
                                                 .Handler("FormCreate", &TTestForm::FormCreate)
                                                 .Handler("Other", &TTestForm::Other);
        // The file name serves the error messages, which begin with it and, where one applies, the
        // line in the text: "Test.dfm(17): ...".
        ReadDescription(text, "Test.dfm", table);
    }

private:
    bool failCreate;
};

// A description with the given text height and extra lines in its button.
std::string Description(int textHeight, const std::string& buttonExtra = "", const std::string& formExtra = "") {
    return "object TestForm: TTestForm\n"
           "  Left = 20\n  Top = 30\n  Width = 400\n  Height = 300\n"
           "  Caption = 'Test'\n  OnCreate = FormCreate\n"
           "  TextHeight = " + std::to_string(textHeight) + "\n" + formExtra +
           "  object Button1: TButton\n"
           "    Left = 100\n    Top = 50\n    Width = 75\n    Height = 25\n"
           "    Caption = 'Press'\n    TabOrder = 1\n    OnClick = Button1Click\n" + buttonExtra +
           "  end\n"
           "  object Edit1: TEdit\n"
           "    Left = 10\n    Top = 10\n    Width = 121\n    Height = 21\n    TabOrder = 0\n    Text = 'E'\n"
           "  end\n"
           "end\n";
}

TEST(FormDescription, BuildsTheFormAndBindsItsHandlers) {
    TTestForm form(nullptr, Description(13));
    // The constructor reads the description, and the test itself then calls DoCreate, after which
    // the OnCreate handler must have run exactly once.
    form.DoCreate();
    // The geometry below holds only when the measured height equals the TextHeight of 13 in the
    // description, since the factor is then 1. With another font the numbers would be scaled, so
    // the test stops here.
    ASSERT_EQ(form.MeasuredTextHeight(), 13) << "the system font measures differently";
    EXPECT_EQ(form.created, 1);
    EXPECT_EQ(form.Name(), "TestForm");
    EXPECT_EQ(form.Caption(), "Test");
    ASSERT_TRUE(form.Button1 && form.Edit1);
    EXPECT_EQ(form.Button1->Caption(), "Press");
    EXPECT_EQ(form.Edit1->Text(), "E");
    EXPECT_EQ(WidgetOf(*form.Button1)->geometry(), QRect(100, 50, 75, 25));
    // TabOrder moves the controls: Edit1 was made second but comes first.
    EXPECT_EQ(form.TabList(), (std::vector<TControl*>{form.Edit1, form.Button1}));

    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WindowOf(form)));
    // The click travels through the widget to Button1Click, which was bound by its name in the
    // description; the new caption shows that it ran on this form.
    Click(*form.Button1);
    EXPECT_EQ(form.Caption(), "clicked");
}

TEST(FormDescription, ABrowsersPersistedStateIsReadAndLeftAlone) {
    // The braces hold binary data in hexadecimal. It has to be accepted without disturbing the
    // properties around it, which the check of the geometry shows.
    const std::string browser = "  object WebBrowser1: TWebBrowser\n    Left = 5\n    Top = 60\n    Width = 90\n"
                                "    Height = 40\n    ControlData = {\n      4C0000000F0E0000}\n  end\n";
    TTestForm form(nullptr, Description(13, "", browser));
    // TTestForm publishes no field for this component, so it is looked up by name. A component
    // without a field is allowed, whereas a field without its component is an error.
    auto* view = dynamic_cast<TWebBrowser*>(form.FindComponent("WebBrowser1"));
    ASSERT_TRUE(view);
    EXPECT_EQ(WidgetOf(*view)->geometry(), QRect(5, 60, 90, 40));

    const std::string text = "  object WebBrowser1: TWebBrowser\n    ControlData = 'state'\n  end\n";
    try {
        TTestForm broken(nullptr, Description(13, "", text));
        ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Test.dfm(10): Error reading WebBrowser1.ControlData: binary data expected, not a text");
    }
}

TEST(FormDescription, ScalesByTheTextHeightItWasMadeFor) {
    // Made for a font twice as high as the one here: everything halves.
    TTestForm form(nullptr, Description(26));
    ASSERT_EQ(form.MeasuredTextHeight(), 13) << "the system font measures differently";
    // The factor is 13 / 26, and halves round up: the width 75 gives 37.5 and becomes 38, the
    // height 25 gives 12.5 and becomes 13. The edit box's 121 by 21 becomes 61 by 11 in the same
    // way.
    EXPECT_EQ(WidgetOf(*form.Button1)->geometry(), QRect(50, 25, 38, 13));
    EXPECT_EQ(WidgetOf(*form.Edit1)->geometry(), QRect(5, 5, 61, 11));
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WindowOf(form)));
    // The form's size of 400 by 300 is halved, but its place on the screen, 20 and 30, is not
    // scaled. The numbers are those of the whole window with its frame.
    EXPECT_EQ(WindowOf(form)->frameGeometry(), QRect(20, 30, 200, 150));
}

TEST(FormDescription, AnErrorInOnCreateIsShownAndTheFormStays) {
    // Records the error boxes in calls, where the test can read their text.
    ErrorBoxRecorder errors;
    auto* form = new TTestForm(Application, Description(13), true);
    // The exception from FormCreate must not leave DoCreate: it ends in an error box, and the
    // message gets a full stop there. Were it to escape, the test would end at this call.
    form->DoCreate();
    ASSERT_EQ(errors.calls.size(), 1u);
    EXPECT_EQ(errors.calls[0].text, "Creation failed.");
    EXPECT_EQ(form->created, 1);
    form->Show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(WindowOf(*form)));
    Click(*form->Button1);
    EXPECT_EQ(form->Caption(), "clicked");
    // The form was made with Application as its owner, so it is deleted here and does not stay
    // with Application for the tests that follow.
    delete form;
}

TEST(FormDescription, WhatItNamesMustExist) {
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"unknown class", Description(13, "", "  object Panel1: TPanel\n  end\n"),
         "Test.dfm(9): Class TPanel not found"},
        {"a component inside a button", Description(13, "    object Edit2: TEdit\n    end\n"),
         "Test.dfm(17): Button1 cannot hold other components"},
        {"unknown property", Description(13, "    Flat = True\n"),
         "Test.dfm(17): Error reading Button1.Flat: Property Flat does not exist in TButton"},
        {"unknown handler", Description(13, "    OnClick = Button9Click\n"),
         "Test.dfm(17): Error reading Button1.OnClick: Handler Button9Click not found in TTestForm"},
        {"handler of another kind", Description(13, "    OnClick = Other\n"),
         "Test.dfm(17): Error reading Button1.OnClick: Handler Other does not fit event OnClick"},
        {"value of another kind", Description(13, "    Width = 'wide'\n"),
         "Test.dfm(17): Error reading Button1.Width: an integer expected, not a text"},
        {"description of another form", "object X: TOtherForm\nend\n",
         "Test.dfm(1): The description is of TOtherForm, not of TTestForm"},
        {"field without its component", "object X: TTestForm\n  object Button1: TButton\n  end\nend\n",
         "Test.dfm: TTestForm.Edit1 has no component in the description"},
        {"field of another class", "object X: TTestForm\n  object Button1: TEdit\n  end\nend\n",
         "Test.dfm(2): TTestForm.Button1 cannot hold a TEdit"},
        {"two components of one name",
         "object X: TTestForm\n  object Edit1: TEdit\n  end\n  object Edit1: TEdit\n  end\nend\n",
         "Test.dfm(4): A component named Edit1 already exists"},
        {"malformed text", "object X: TTestForm\n  Left = 'open\nend\n", "Test.dfm(2): unterminated text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The reading happens in the constructor, so the exception comes from this declaration
            // and no form is left to destroy.
            TTestForm form(nullptr, c.text);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST(FormDescription, AFailedFormLeavesTheApplicationAsItWas) {
    TTestForm* form = nullptr;
    const int before = Application->ComponentCount();
    // The TForm part, with Application as owner, is complete before the description fails. Its
    // destructor runs as the exception passes and must take the form off the owner's list again,
    // or the count would be one higher. The assignment doesn't take place, so the pointer stays
    // null.
    EXPECT_THROW(form = new TTestForm(Application, Description(13, "    Flat = True\n")), EReadError);
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(Application->ComponentCount(), before);
}


// A form of controls placed along its edges, one in the middle and one
// where it stands, and a handler of the keys it sees first.
class TLayoutForm : public TForm {
public:
    TButton* Top1 = nullptr;
    TButton* Bottom1 = nullptr;
    TButton* Left1 = nullptr;
    TEdit* Right1 = nullptr;
    TMemo* Client1 = nullptr;
    TButton* Fixed1 = nullptr;
    // The keys in the order the handler saw them, each with the code it had before the handler
    // changed it.
    std::vector<std::pair<TKeyCode, TShiftState>> keys;

    // Key is a reference, and setting it to 0 tells the caller that the key is used up. F5 is
    // treated so, while other keys pass on unchanged. The key is recorded first, so keys holds F5
    // and not 0.
    void FormKeyDown(TObject*, TKeyCode& Key, TShiftState Shift) {
        keys.emplace_back(Key, Shift);
        if (Key == VK_F5) Key = 0;
    }

    TLayoutForm(TComponent* owner, const std::string& formExtra, const std::string& topExtra = "")
        : TForm(owner) {
        static const TPublishedTable table = TPublishedTable("TLayoutForm")
                                                 .Field("Top1", &TLayoutForm::Top1)
                                                 .Field("Bottom1", &TLayoutForm::Bottom1)
                                                 .Field("Left1", &TLayoutForm::Left1)
                                                 .Field("Right1", &TLayoutForm::Right1)
                                                 .Field("Client1", &TLayoutForm::Client1)
                                                 .Field("Fixed1", &TLayoutForm::Fixed1)
                                                 .Handler("FormKeyDown", &TLayoutForm::FormKeyDown);
        // An aligned control states only the size across its edge; the rest follows from the form.
        // Right1 spells its alignment "alright", so the names have to be matched without regard to
        // case. Fixed1 has no Align and keeps the place given here.
        const std::string text =
            "object LayoutForm: TLayoutForm\n  Left = 10\n  Top = 10\n  Width = 400\n  Height = 300\n" + formExtra +
            "  object Top1: TButton\n    Height = 30\n    Align = alTop\n" + topExtra + "  end\n"
            "  object Bottom1: TButton\n    Height = 20\n    Align = alBottom\n  end\n"
            "  object Left1: TButton\n    Width = 40\n    Align = alLeft\n  end\n"
            "  object Right1: TEdit\n    Width = 50\n    Align = alright\n  end\n"
            "  object Client1: TMemo\n    Align = alClient\n  end\n"
            "  object Fixed1: TButton\n    Left = 500\n    Top = 5\n    Width = 20\n    Height = 20\n  end\n"
            "end\n";
        ReadDescription(text, "Layout.dfm", table);
    }
};

// The geometry is relative to the parent widget, so for the controls of a form it does not depend
// on where the window stands.
QRect Placed(const TControl& control) { return WidgetOf(control)->geometry(); }

TEST(Align, ControlsAlongTheEdgesAndInTheMiddleFollowTheFormsSize) {
    TLayoutForm form(nullptr, "");
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WindowOf(form)));
    QWidget* client = ClientOf(form);
    struct Case {
        QSize size;
        bool topShown;
        QRect top, bottom, left, right, middle;
    };
    // Top and bottom take the full width first, left and right share the height between them, and
    // the memo gets the rest. At 600 by 300 the band is 300 - 30 - 20 = 250 high and starts at 30,
    // and the middle is 600 - 40 - 50 = 510 wide and starts at 40.
    const Case cases[] = {
        {{600, 300}, true, {0, 0, 600, 30}, {0, 280, 600, 20}, {0, 30, 40, 250}, {550, 30, 50, 250}, {40, 30, 510, 250}},
        {{700, 200}, true, {0, 0, 700, 30}, {0, 180, 700, 20}, {0, 30, 40, 150}, {650, 30, 50, 150}, {40, 30, 610, 150}},
        // A hidden control takes no room.
        {{700, 200}, false, {}, {0, 180, 700, 20}, {0, 0, 40, 180}, {650, 0, 50, 180}, {40, 0, 610, 180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << (c.topShown ? "" : ", top hidden"));
        // The last case has the same size as the one before it, so hiding Top1 alone must bring
        // about the new layout. The band then starts at 0 and is 200 - 20 = 180 high.
        form.Top1->SetVisible(c.topShown);
        WindowOf(form)->resize(c.size);
        // The resize is asked of the window but the layout depends on the client area, so the test
        // waits until that area has the size of the case.
        ASSERT_TRUE(WaitUntil([&] { return client->size() == c.size; })) << client->width() << "x" << client->height();
        EXPECT_EQ(WidgetOf(*form.Top1)->isVisible(), c.topShown);
        // The case with the hidden control leaves its rectangle empty, because the place of a
        // control that is not shown is not laid down.
        if (c.topShown) {
            EXPECT_EQ(Placed(*form.Top1), c.top);
        }
        EXPECT_EQ(Placed(*form.Bottom1), c.bottom);
        EXPECT_EQ(Placed(*form.Left1), c.left);
        EXPECT_EQ(Placed(*form.Right1), c.right);
        EXPECT_EQ(Placed(*form.Client1), c.middle);
        EXPECT_EQ(Placed(*form.Fixed1), QRect(500, 5, 20, 20)) << "a control that is not aligned moved";
        EXPECT_EQ(form.Client1->Width(), c.middle.width());
    }
    // Only the control that keeps its place sets how small the window can
    // be before it scrolls.
    EXPECT_EQ(client->minimumSize(), QSize(520, 25));
}

TEST(Align, ADescriptionHidesAControlAndNamesOnlyAlignmentsThatExist) {
    // Visible comes from the description here and not from SetVisible, and it must have the same
    // effect on the layout: Left1 starts at 0 instead of 30.
    TLayoutForm hidden(nullptr, "", "    Visible = False\n");
    hidden.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WindowOf(hidden)));
    EXPECT_FALSE(hidden.Top1->Visible());
    EXPECT_FALSE(WidgetOf(*hidden.Top1)->isVisible());
    EXPECT_EQ(Placed(*hidden.Left1).top(), 0);
    try {
        TLayoutForm wrong(nullptr, "", "    Align = alMiddle\n");
        ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Layout.dfm(9): Error reading Top1.Align: Unknown alignment alMiddle");
    }
}

TEST(KeyPreview, TheFormSeesEveryKeyFirstAndAKeyItUsesGoesNoFurther) {
    TLayoutForm form(nullptr, "  KeyPreview = True\n  OnKeyDown = FormKeyDown\n");
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WindowOf(form)));
    QLineEdit* edit = qobject_cast<QLineEdit*>(WidgetOf(*form.Right1));
    ASSERT_TRUE(edit);
    // The edit box can take the focus only in an active window. The test waits for the focus
    // before it sends keys.
    QApplication::setActiveWindow(WindowOf(form));
    form.Right1->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return edit->hasFocus(); }));
    // The letter leaves the cursor at 1, so the later Home has something to move: a cursor at 0
    // shows that Home reached the box after the form had seen it.
    QTest::keyClick(edit, 'A', Qt::ShiftModifier);
    QTest::keyClick(edit, Qt::Key_F5);
    QTest::keyClick(edit, Qt::Key_Home);
    // A key the text box does not use goes on to the widgets around it:
    // the form still sees it once.
    QTest::keyClick(edit, Qt::Key_F6, Qt::ControlModifier | Qt::AltModifier);
    using Key = std::pair<TKeyCode, TShiftState>;
    // VK_F1 + 5 is the code of F6, and a shift state of 0 means no modifier. Comparing the whole
    // list also rules out that a key was reported twice.
    EXPECT_EQ(form.keys, (std::vector<Key>{{'A', ssShift}, {VK_F5, 0}, {VK_HOME, 0}, {VK_F1 + 5, ssCtrl | ssAlt}}));
    // The text box got the letter and Home, not the key the form used.
    EXPECT_EQ(edit->text(), "A");
    EXPECT_EQ(edit->cursorPosition(), 0);

    // Without KeyPreview the form sees nothing.
    TLayoutForm quiet(nullptr, "  OnKeyDown = FormKeyDown\n");
    quiet.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WindowOf(quiet)));
    QTest::keyClick(WidgetOf(*quiet.Right1), Qt::Key_F5);
    EXPECT_TRUE(quiet.keys.empty());
}

// The error bar's mark, found by its colour in what the bar draws: under
// the marked character, or, on a line longer than the bar, still in sight.
TEST(ErrorBar, TheMarkStandsUnderItsCharacterAndStaysInSight) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 500, 200);
    auto* bar = new TErrorBar(&form);
    bar->SetParent(&form);
    bar->SetAlign(alTop);
    EXPECT_TRUE(bar->Visible());
    // Clear hides the bar, and ShowError has to bring it back, which is checked after the first
    // call below.
    bar->Clear();
    EXPECT_FALSE(bar->Visible());
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WindowOf(form)));
    // The columns where the mark's red is drawn.
    const auto markColumns = [&] {
        const QImage image = WidgetOf(*bar)->grab().toImage();
        // -1 stands for no red column found. The callers check for it before they compare
        // positions.
        int first = -1, last = -1;
        // The first four columns and the last two rows are left out, so red drawn there does not
        // count as the mark.
        for (int x = 4; x < image.width(); ++x)
            for (int y = 0; y < image.height() - 2; ++y) {
                const QColor c = image.pixelColor(x, y);
                // A range of strong reds and not one exact value, so that slightly blended pixels
                // of the mark still count.
                if (c.red() > 180 && c.green() < 60 && c.blue() < 60) {
                    if (first < 0) first = x;
                    last = x;
                }
            }
        return std::make_pair(first, last);
    };
    // The position counts from 0: 5 marks the sixth character, and the call with 0 below marks the
    // first.
    bar->ShowError(u"why", u"0123456789", 5);
    ASSERT_TRUE(bar->Visible());
    const auto [first5, last5] = markColumns();
    bar->ShowError(u"why", u"0123456789", 0);
    const auto [first0, last0] = markColumns();
    ASSERT_GE(first0, 0) << "no mark";
    ASSERT_GE(first5, 0) << "no mark";
    // Five characters of a fixed-pitch font further right.
    EXPECT_GT(first5, first0 + 20);
    EXPECT_LT(first5, first0 + 100);
    // A long line, marked near its end: the mark is within the bar.
    bar->ShowError(u"why", WideString(400, u'x'), 390);
    const auto [firstLong, lastLong] = markColumns();
    EXPECT_GE(firstLong, 0) << "the mark went out of sight";
    EXPECT_LT(lastLong, 500);
    // No line: no mark, and a lower bar.
    const int withLine = bar->Height();
    bar->ShowError(u"why");
    EXPECT_EQ(markColumns().first, -1);
    EXPECT_LT(bar->Height(), withLine);
    // The bar takes the focus neither by a click nor by the Tab key, so showing an error leaves
    // the user's typing where it was.
    EXPECT_EQ(WidgetOf(*bar)->focusPolicy(), Qt::NoFocus);
}

TEST(Position, ScreenCenterPlacesTheWholeWindowOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        int width, height;
    };
    // The second size is larger than the screen in both directions, so the window has to be cut
    // down to the available area before it can stand in the middle of it.
    for (const Case c : {Case{300, 200}, Case{screen.width() + 500, screen.height() + 300}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        TLayoutForm form(nullptr, "  Position = poScreenCenter\n");
        // The size is changed after the description was read, and the place is set to the corner.
        // The window can end in the middle only if it is centred afterwards, with the size it then
        // has.
        form.SetBounds(0, 0, c.width, c.height);
        form.Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WindowOf(form)));
        const QRect frame = WindowOf(form)->frameGeometry();
        EXPECT_EQ(frame.size(), QSize(std::min(c.width, screen.width()), std::min(c.height, screen.height())));
        EXPECT_EQ(frame.center(), screen.center()) << "not in the middle";
        EXPECT_TRUE(screen.contains(frame));
    }
    try {
        TLayoutForm wrong(nullptr, "  Position = poDefault\n");
        ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Layout.dfm(6): Error reading LayoutForm.Position: Unknown position poDefault");
    }
}

}  // namespace
