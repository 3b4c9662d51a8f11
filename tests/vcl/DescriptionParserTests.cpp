// The text format of form descriptions: values, nesting, lines and the
// errors that malformed text gets.
#include <gtest/gtest.h>

#include "vcl/core/DescriptionParser.h"

namespace {

// Feeds literals and whole descriptions to ParseFormDescription and compares either the resulting
// tree of objects, properties and values or the exact message of the EParserError. The value tests
// go through ValueOf, which wraps one literal in a minimal object, and the limit tests build their
// input with Nested. Messages hold the file name passed in and a line counted from 1, so adding a
// line to a text can change the message expected for it.
TStreamValue ValueOf(const std::string& literal) {
    const TStreamObject o = ParseFormDescription("object A: TA\n  Value = " + literal + "\nend\n", "Values.dfm");
    EXPECT_EQ(o.properties.size(), 1u);
    return o.properties.at(0).value;
}

TEST(FormText, Texts) {
    struct Case {
        const char* literal;
        const char16_t* text;
    };
    // Quoted runs and # codes that touch form one text, and + carries it over a line break: 'long'
    // + ' text' + #33 gives "long text!", since 33 is the exclamation mark. A doubled quote stands
    // for one quote, and a backslash is an ordinary character. Characters written as codes or
    // directly in UTF-8 give the same result, #26174 being U+663E.
    const Case cases[] = {
        {"'Form2'", u"Form2"},
        {"''", u""},
        {"'it''s'", u"it's"},
        {"'a'#13#10'b'", u"a\r\nb"},
        {"'D:\\Works\\'#26174#31034#27169#29256'\\t.htm'", u"D:\\Works\\\u663E\u793A\u6A21\u7248\\t.htm"},
        {"'D:\\Works\\\xE6\x98\xBE\xE7\xA4\xBA\\t.htm'", u"D:\\Works\\\u663E\u793A\\t.htm"},
        {"#$1F600", u"\U0001F600"},
        {"'long' +\n      ' text' + #33", u"long text!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.literal);
        const TStreamValue v = ValueOf(c.literal);
        EXPECT_EQ(v.kind, TStreamValue::Kind::String);
        // The text is held in UTF-16, so the single code $1F600 has to arrive as a surrogate pair
        // of two units.
        EXPECT_EQ(v.string, c.text);
    }
}

TEST(FormText, NumbersIdentifiersSetsListsAndBinary) {
    EXPECT_EQ(ValueOf("-11").integer, -11);
    EXPECT_EQ(ValueOf("$FF").integer, 255);
    // Hex digits fill a 32-bit pattern that is then read as signed, so eight Fs mean -1; one digit
    // more is an error, as the table of malformed texts shows.
    EXPECT_EQ(ValueOf("$FFFFFFFF").integer, -1);

    const TStreamValue id = ValueOf("clBtnFace");
    EXPECT_EQ(id.kind, TStreamValue::Kind::Identifier);
    EXPECT_EQ(id.identifier, "clBtnFace");

    EXPECT_EQ(ValueOf("[]").kind, TStreamValue::Kind::Set);
    EXPECT_TRUE(ValueOf("[]").set.empty());
    EXPECT_EQ(ValueOf("[fsBold, fsItalic]").set, (std::vector<AnsiString>{"fsBold", "fsItalic"}));

    // List items are parted by white space alone and may differ in kind, whereas the names in a
    // set need commas between them.
    const TStreamValue list = ValueOf("(\n    'Memo1'\n    'two' 3)");
    ASSERT_EQ(list.list.size(), 3u);
    EXPECT_EQ(list.list[0].string, u"Memo1");
    EXPECT_EQ(list.list[1].string, u"two");
    EXPECT_EQ(list.list[2].integer, 3);
    EXPECT_TRUE(ValueOf("()").list.empty());

    // White space may stand between byte pairs and digits may be in either case, but each byte
    // needs two digits.
    EXPECT_EQ(ValueOf("{0A0B\n  ff}").binary, (std::vector<uint8_t>{0x0A, 0x0B, 0xFF}));
}

TEST(FormText, ObjectsNestAndKeepTheirLines) {
    // The text opens with a UTF-8 byte order mark, which must be skipped without spoiling the
    // first keyword. OBJECT and END in capitals check that keywords ignore case.
    const TStreamObject o = ParseFormDescription(
        "\xEF\xBB\xBFobject Form2: TForm2\n"
        "  Font.Name = 'MS Sans Serif'\n"
        "  object Panel1: TPanel\n"
        "    object Button1: TButton\n"
        "      Left = 1\n"
        "    end\n"
        "  end\n"
        "  OBJECT Edit1: TEdit\n"
        "  END\n"
        "end\n",
        "Nest.dfm");
    EXPECT_EQ(o.name, "Form2");
    EXPECT_EQ(o.className, "TForm2");
    ASSERT_EQ(o.properties.size(), 1u);
    // A dotted name stays one flat property; no child object is made for Font.
    EXPECT_EQ(o.properties[0].name, "Font.Name");
    EXPECT_EQ(o.properties[0].line, 2);
    ASSERT_EQ(o.children.size(), 2u);
    EXPECT_EQ(o.children[0].name, "Panel1");
    EXPECT_EQ(o.children[0].line, 3);
    ASSERT_EQ(o.children[0].children.size(), 1u);
    EXPECT_EQ(o.children[0].children[0].properties.at(0).line, 5);
    EXPECT_EQ(o.children[1].className, "TEdit");
}

TEST(FormText, MalformedTextNamesTheLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "Bad.dfm(1): 'object' expected"},
        {"object A: TA\n  Left 5\nend\n", "Bad.dfm(2): '=' expected"},
        {"object A: TA\n  Left = 5\n", "Bad.dfm(3): 'end' of A expected"},
        {"object A TA\nend\n", "Bad.dfm(1): ':' expected"},
        {"object A: TA\n  Caption = 'open\nend\n", "Bad.dfm(2): unterminated text"},
        {"object A: TA\n  Caption = 'a' +\n  5\nend\n", "Bad.dfm(3): text expected after '+'"},
        {"object A: TA\n  Data = {0A0}\nend\n", "Bad.dfm(2): odd number of hex digits"},
        {"object A: TA\n  Data = {0G}\nend\n", "Bad.dfm(2): hex digit expected"},
        {"object A: TA\n  Items = <>\nend\n", "Bad.dfm(2): collections are not supported"},
        {"object A: TA\n  Left = 99999999999999999999\nend\n", "Bad.dfm(2): integer too large"},
        {"object A: TA\n  Left = $100000000\nend\n", "Bad.dfm(2): integer too large"},
        {"object A: TA\n  Left = ?\nend\n", "Bad.dfm(2): value expected"},
        {"object A: TA\n  Left = 1.5\nend\n", "Bad.dfm(2): fractions and exponents are not supported"},
        {"object A: TA\n  Left = -2E3\nend\n", "Bad.dfm(2): fractions and exponents are not supported"},
        {"object A: TA\n  Style = [a b]\nend\n", "Bad.dfm(2): ',' expected"},
        {"object A: TA\nend\nend\n", "Bad.dfm(3): end of text expected after the last 'end'"},
        {"object A: TA\n  Lines = ('a'\nend\n", "Bad.dfm(4): ')' expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseFormDescription(c.text, "Bad.dfm");
            ADD_FAILURE() << "no error";
        } catch (const EParserError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

// Objects nested depth deep, one a line, the innermost holding a list of
// lists lists deep on the line after its own.
std::string Nested(int depth, int lists) {
    std::string text;
    // Object number i stands on line i + 1, which puts the Lines property on line depth + 1.
    for (int i = 0; i < depth; ++i) text += "object O" + std::to_string(i) + ": TO\n";
    // With lists at 0 the property has no value, so that setting suits only depths past the limit,
    // where parsing stops before this line.
    text += "  Lines = " + std::string(static_cast<std::size_t>(lists), '(') +
            std::string(static_cast<std::size_t>(lists), ')') + "\n";
    for (int i = 0; i < depth; ++i) text += "end\n";
    return text;
}

TEST(FormText, NestingBeyondTheLimitIsAnErrorNotACrash) {
    // Each object and each list is one level.
    const TStreamObject deepest = ParseFormDescription(Nested(MaxDescriptionNesting - 1, 1), "Deep.dfm");
    // 99 objects and one list make exactly 100 levels, the deepest nesting accepted. O0 is the
    // root, so its grandchild is O2.
    EXPECT_EQ(deepest.children.at(0).children.at(0).name, "O2");
    EXPECT_NO_THROW(ParseFormDescription(Nested(1, MaxDescriptionNesting - 1), "Deep.dfm"));

    struct Case {
        int objects;
        int lists;
        const char* message;
    };
    const Case cases[] = {
        {MaxDescriptionNesting + 1, 0, "Deep.dfm(101): nested more than 100 levels deep"},
        {MaxDescriptionNesting, 1, "Deep.dfm(101): nested more than 100 levels deep"},
        {1, MaxDescriptionNesting, "Deep.dfm(2): nested more than 100 levels deep"},
        // Far more than the stack would take, were the nesting not bounded.
        {1, 1'000'000, "Deep.dfm(2): nested more than 100 levels deep"},
        {100'000, 0, "Deep.dfm(101): nested more than 100 levels deep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.objects) + " objects, " + std::to_string(c.lists) + " lists");
        try {
            ParseFormDescription(Nested(c.objects, c.lists), "Deep.dfm");
            ADD_FAILURE() << "no error";
        } catch (const EParserError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

}  // namespace
