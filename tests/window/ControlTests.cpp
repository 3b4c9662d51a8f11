// The controls and forms of the window library on their own: the memo's line
// rules, a form read from a description, and its failures.
#include <QPlainTextEdit>

#include "tests/support/ScopedLocale.h"
#include "tests/window/WindowTestSupport.h"

namespace {

class MemoLines : public testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm>(nullptr);
        memo = new TMemo(form.get());
        memo->SetParent(form.get());
        memo->SetBounds(0, 0, 200, 100);
    }
    std::string Plain() const { return EditorOf(*memo)->toPlainText().toStdString(); }

    std::unique_ptr<TForm> form;
    TMemo* memo = nullptr;
};

TEST_F(MemoLines, AppendRules) {
    struct Case {
        const char* before;  // the box's text, line breaks as LF
        const char* added;
        const char* after;
        std::vector<std::string> lines;
        int index;
    };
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
        EditorOf(*memo)->setPlainText(QString::fromUtf8(c.before));
        EXPECT_EQ(memo->Lines()->Add(c.added), c.index);
        EXPECT_EQ(Plain(), c.after);
        EXPECT_EQ(LinesOf(*memo->Lines()), c.lines);
    }
}

TEST_F(MemoLines, CountGetAndText) {
    memo->SetLines({u"Memo1", u"second"});
    TStrings& lines = *memo->Lines();
    EXPECT_EQ(Plain(), "Memo1\nsecond\n");
    EXPECT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines.Get(1), "second");
    EXPECT_EQ(memo->Text(), "Memo1\r\nsecond\r\n");
    try {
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
    TButton* Button1 = nullptr;
    TEdit* Edit1 = nullptr;
    int created = 0;

    void Button1Click(TObject*) { SetCaption("clicked"); }
    void FormCreate(TObject*) {
        ++created;
        if (failCreate) throw Exception("Creation failed");
    }
    void Other(const IXMLNodePtr&, TNodeChange) {}

    TTestForm(TComponent* owner, std::string_view text, bool fail = false) : TForm(owner), failCreate(fail) {
        static const TPublishedTable table = TPublishedTable("TTestForm")
                                                 .Field("Button1", &TTestForm::Button1)
                                                 .Field("Edit1", &TTestForm::Edit1)
                                                 .Handler("Button1Click", &TTestForm::Button1Click)
                                                 .Handler("FormCreate", &TTestForm::FormCreate)
                                                 .Handler("Other", &TTestForm::Other);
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
    form.DoCreate();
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
    Click(*form.Button1);
    EXPECT_EQ(form.Caption(), "clicked");
}

TEST(FormDescription, ABrowsersPersistedStateIsReadAndLeftAlone) {
    const std::string browser = "  object WebBrowser1: TWebBrowser\n    Left = 5\n    Top = 60\n    Width = 90\n"
                                "    Height = 40\n    ControlData = {\n      4C0000000F0E0000}\n  end\n";
    TTestForm form(nullptr, Description(13, "", browser));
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
    EXPECT_EQ(WidgetOf(*form.Button1)->geometry(), QRect(50, 25, 38, 13));
    EXPECT_EQ(WidgetOf(*form.Edit1)->geometry(), QRect(5, 5, 61, 11));
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WindowOf(form)));
    EXPECT_EQ(WindowOf(form)->frameGeometry(), QRect(20, 30, 200, 150));
}

TEST(FormDescription, AnErrorInOnCreateIsShownAndTheFormStays) {
    ErrorBoxRecorder errors;
    auto* form = new TTestForm(Application, Description(13), true);
    form->DoCreate();
    ASSERT_EQ(errors.calls.size(), 1u);
    EXPECT_EQ(errors.calls[0].text, "Creation failed.");
    EXPECT_EQ(form->created, 1);
    form->Show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(WindowOf(*form)));
    Click(*form->Button1);
    EXPECT_EQ(form->Caption(), "clicked");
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
    EXPECT_THROW(form = new TTestForm(Application, Description(13, "    Flat = True\n")), EReadError);
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(Application->ComponentCount(), before);
}

}  // namespace
