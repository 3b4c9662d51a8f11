/*
 * Runs ExpandPlayAreas on small templates written inline and checks the tree it leaves, mostly by
 * comparing serialised text with expected markup. Frame writes the markup a play area should gain,
 * Expanded parses, expands and serialises, and the expected text goes through Canonical before the
 * comparison. A table of cases covers which elements count as play areas and where the frame goes.
 * The tests behind it look at single nodes, errors, namespaces, code pages and change events, and
 * the last one checks PlayAreasOf against the expansion. The tests set a locale before they
 * expand, because the name in the id passes through the code page.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "template/PlayAreas.h"
#include "tests/support/ScopedLocale.h"
#include "tests/template/TemplateFixture.h"

namespace {

// The frame that a play area named name receives.
std::string Frame(const std::string& name) {
    // The name is pasted in unescaped, so callers pass names without markup characters. The
    // nesting is div, table, tr, td, div: five levels, which is why the tests below take five
    // steps down from a block to reach the name.
    return "<div align=\"center\"><table width=\"100%\" height=\"100%\" border=\"1\" cellpadding=\"0\" "
           "cellspacing=\"0\"><tr><td><div align=\"center\">" + name + "</div></td></tr></table></div>";
}

// With times above 1 the walks run over the same document, so a later walk meets the frames that
// the earlier ones added.
std::string Expanded(const std::string& text, int times = 1) {
    auto xml = OpenText(text);
    for (int i = 0; i < times; ++i) ExpandPlayAreas(xml->DocumentNode());
    return Serialised(*xml);
}

struct Case {
    // Serves as the failure message and, through TestName, as the test's name. Two rows must
    // therefore still differ once spaces and punctuation are gone, since googletest wants unique
    // names within a suite.
    const char* what;
    std::string input;
    std::string expected;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// A row's what as a test name: its words run together, each capitalised,
// with everything but letters and digits left out ("lower-case prefix" gives
// LowerCasePrefix, "block's" Blocks).
std::string TestName(const char* what) {
    std::string name;
    bool wordStart = true;
    for (const char* p = what; *p; ++p) {
        // The isalnum and toupper functions are undefined for negative values, which a plain char
        // can hold.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (std::isalnum(c)) {
            // Only the first character of a word is changed, so capitals inside it survive: "DIV
            // is no play area" gives DIVIsNoPlayArea.
            name += static_cast<char>(wordStart ? std::toupper(c) : c);
            wordStart = false;
        } else if (c != '\'') {
            // An apostrophe leaves wordStart as it was, so the letter behind it continues the word
            // in lower case.
            wordStart = true;
        }
    }
    return name;
}

// The rows run as the suite Templates/Expansion, apart from the plain tests below that are also
// called Expansion and do not use this fixture.
class Expansion : public ::testing::TestWithParam<Case> {};

TEST_P(Expansion, GivesTheExpectedTree) {
    USE_LOCALE("C.UTF-8");
    const Case& c = GetParam();
    EXPECT_EQ(Expanded(c.input), Canonical(c.expected)) << c.what;
}

// A probe put inside another element: it ends up framed if the walk went down into that element,
// and stays bare if the walk stopped there.
const std::string inner = "<div id=\"TSPLAYAREAIn\"/>";
const std::string innerFramed = "<div id=\"TSPLAYAREAIn\">" + Frame("In") + "</div>";

// Rows whose outer element is no play area hold the probe and expect it framed. Rows with a real
// block expect its content untouched, because the walk does not enter a block. That is also why
// the div without id inside a block raises no error there. Only one prefix is cut from the id:
// TSPLAYAREATSPLAYAREA2 leaves TSPLAYAREA2.
INSTANTIATE_TEST_SUITE_P(
    Templates, Expansion,
    ::testing::Values(
        Case{"frame goes behind the block's earlier children",
             "<body><div id=\"TSPLAYAREAMain\" class=\"k\">Board<b>x</b></div></body>",
             "<body><div id=\"TSPLAYAREAMain\" class=\"k\">Board<b>x</b>" + Frame("Main") + "</div></body>"},
        Case{"only the leading prefix is removed", "<a><div id=\"TSPLAYAREATSPLAYAREA2\"/></a>",
             "<a><div id=\"TSPLAYAREATSPLAYAREA2\">" + Frame("TSPLAYAREA2") + "</div></a>"},
        Case{"lower-case prefix is walked into", "<a><div id=\"tsplayareaX\">" + inner + "</div></a>",
             "<a><div id=\"tsplayareaX\">" + innerFramed + "</div></a>"},
        Case{"mixed-case prefix is walked into", "<a><div id=\"TSPlayAreaX\">" + inner + "</div></a>",
             "<a><div id=\"TSPlayAreaX\">" + innerFramed + "</div></a>"},
        Case{"prefix further on is walked into", "<a><div id=\"xTSPLAYAREA\">" + inner + "</div></a>",
             "<a><div id=\"xTSPLAYAREA\">" + innerFramed + "</div></a>"},
        Case{"DIV is no play area", "<a><DIV id=\"TSPLAYAREAX\">" + inner + "</DIV></a>",
             "<a><DIV id=\"TSPLAYAREAX\">" + innerFramed + "</DIV></a>"},
        Case{"prefixed div is no play area",
             "<a xmlns:x=\"urn:x\"><x:div id=\"TSPLAYAREAX\">" + inner + "</x:div></a>",
             "<a xmlns:x=\"urn:x\"><x:div id=\"TSPLAYAREAX\">" + innerFramed + "</x:div></a>"},
        Case{"empty id is walked into", "<a><div id=\"\">" + inner + "</div></a>",
             "<a><div id=\"\">" + innerFramed + "</div></a>"},
        Case{"a block inside a block stays unframed",
             "<a><div id=\"TSPLAYAREAOuter\"><div id=\"TSPLAYAREAInner\"/></div></a>",
             "<a><div id=\"TSPLAYAREAOuter\"><div id=\"TSPLAYAREAInner\"/>" + Frame("Outer") + "</div></a>"},
        Case{"a div without id inside a block is never met",
             "<a><div id=\"TSPLAYAREAOuter\"><div/></div></a>",
             "<a><div id=\"TSPLAYAREAOuter\"><div/>" + Frame("Outer") + "</div></a>"},
        Case{"blocks at different depths",
             "<a><b><c><div id=\"TSPLAYAREAdeep\"/></c></b><div id=\"TSPLAYAREAshallow\"/></a>",
             "<a><b><c><div id=\"TSPLAYAREAdeep\">" + Frame("deep") + "</div></c></b><div id=\"TSPLAYAREAshallow\">" +
                 Frame("shallow") + "</div></a>"},
        Case{"comments, processing instructions and text stay",
             "<!--lead--><a><!-- c --><?pi data?>text<div id=\"TSPLAYAREAx\"/>tail</a><!--end-->",
             "<!--lead--><a><!-- c --><?pi data?>text<div id=\"TSPLAYAREAx\">" + Frame("x") +
                 "</div>tail</a><!--end-->"},
        Case{"a processing instruction named div is no block",
             "<?div top?><a><?div x?><div id=\"TSPLAYAREAx\"/><?div?></a>",
             "<?div top?><a><?div x?><div id=\"TSPLAYAREAx\">" + Frame("x") + "</div><?div?></a>"},
        Case{"a document type named div is no block either",
             "<!DOCTYPE div><div id=\"main\"><div id=\"TSPLAYAREAx\"/></div>",
             "<!DOCTYPE div><div id=\"main\"><div id=\"TSPLAYAREAx\">" + Frame("x") + "</div></div>"},
        Case{"a declaration in front: one frame",
             "<?xml version=\"1.0\"?><html><body><div id=\"TSPLAYAREAa\">x</div></body></html>",
             "<?xml version=\"1.0\"?><html><body><div id=\"TSPLAYAREAa\">x" + Frame("a") + "</div></body></html>"},
        Case{"no play area changes nothing", "<a><div id=\"plain\"><p>x</p></div></a>",
             "<a><div id=\"plain\"><p>x</p></div></a>"}),
    [](const ::testing::TestParamInfo<Case>& info) { return TestName(info.param.what); });

TEST(Expansion, IdEqualToThePrefixGivesOneEmptyTextChild) {
    USE_LOCALE("C.UTF-8");
    auto xml = OpenText("<a><div id=\"TSPLAYAREA\"/></a>");
    ExpandPlayAreas(xml->DocumentNode());
    IXMLNodePtr node = xml->DocumentElement()->ChildNodes()->Nodes(0);
    // From the block down through outer div, table, tr and td to the inner div. The block was
    // empty, so each level has exactly one child.
    for (int depth = 0; depth < 5; ++depth) {
        ASSERT_EQ(node->ChildNodes()->Count(), 1);
        node = node->ChildNodes()->Nodes(0);
    }
    EXPECT_EQ(node->NodeName(), u"div");
    // Nothing is left of the id once the prefix is cut, yet the inner div still gets a text node.
    // Empty text adds no characters to serialised output, so the node itself is examined.
    ASSERT_EQ(node->ChildNodes()->Count(), 1);
    const IXMLNodePtr text = node->ChildNodes()->Nodes(0);
    EXPECT_EQ(text->NodeType(), ntText);
    EXPECT_EQ(text->Text(), u"");
}

TEST(Expansion, DivWithoutIdStopsTheWalkWhereItIsMet) {
    USE_LOCALE("C.UTF-8");
    // In document order the walk frames block 1, then meets the div without id. Blocks 2 and 3
    // come later and must stay bare.
    auto xml = OpenText(
        "<a><b><div id=\"TSPLAYAREA1\"/></b><div class=\"no-id\"><div id=\"TSPLAYAREA2\"/></div>"
        "<div id=\"TSPLAYAREA3\"/></a>");
    try {
        ExpandPlayAreas(xml->DocumentNode());
        FAIL() << "the walk went past a div without id";
    } catch (const EVariantTypeCastError& e) {
        EXPECT_EQ(e.Message(), "Could not convert variant of type (Null) into type (String)");
    }
    // The error undoes nothing: the frame made before it stays in the tree.
    EXPECT_EQ(Serialised(*xml),
              Canonical("<a><b><div id=\"TSPLAYAREA1\">" + Frame("1") +
                        "</div></b><div class=\"no-id\"><div id=\"TSPLAYAREA2\"/></div><div id=\"TSPLAYAREA3\"/></a>"));
}

TEST(Expansion, TwiceGivesTwoFramesInOrder) {
    USE_LOCALE("C.UTF-8");
    // The block keeps its id, so the second walk recognises it again and appends another frame. It
    // does not enter the first frame, whose divs have no id and would stop it.
    EXPECT_EQ(Expanded("<a><div id=\"TSPLAYAREAx\">k</div></a>", 2),
              Canonical("<a><div id=\"TSPLAYAREAx\">k" + Frame("x") + Frame("x") + "</div></a>"));
}

TEST(Expansion, XhtmlFramesCarryNoNamespaceDeclarationOfTheirOwn) {
    USE_LOCALE("C.UTF-8");
    const std::string out =
        Expanded("<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><div id=\"TSPLAYAREAMain\"/></body></html>");
    EXPECT_EQ(out, Canonical("<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><div id=\"TSPLAYAREAMain\">" +
                             Frame("Main") + "</div></body></html>"));
    // The search starts one character past the first declaration, so it can only find a second
    // one.
    EXPECT_EQ(out.find("xmlns", out.find("xmlns") + 1), std::string::npos) << out;
}

TEST(Expansion, FramesAreInTheBlocksNamespace) {
    USE_LOCALE("C.UTF-8");
    auto xml = OpenText("<html xmlns=\"http://www.w3.org/1999/xhtml\"><div id=\"TSPLAYAREAx\"/></html>");
    ExpandPlayAreas(xml->DocumentNode());
    IXMLNodePtr node = xml->DocumentElement()->ChildNodes()->Nodes(0);
    for (int depth = 0; depth < 5; ++depth) {
        // The frame is the last child of its block, and each level inside it has a single child,
        // so taking the last child follows the frame down.
        node = node->ChildNodes()->Nodes(node->ChildNodes()->Count() - 1);
        EXPECT_EQ(node->NamespaceURI(), u"http://www.w3.org/1999/xhtml") << depth;
        EXPECT_EQ(node->Prefix(), u"") << depth;
    }
}

// The name goes through the thread locale's code page on its way.
TEST(Expansion, NonAsciiNameFollowsTheCodePage) {
    struct Locale { const char* name; const char16_t* text; };
    // The expected text has one question mark for each character the code page lacks. UTF-8 keeps
    // all of them, ISO-8859-1 loses the two Chinese characters, and the C locale loses those and
    // both German letters, which makes four.
    for (const Locale& l : {Locale{"C.UTF-8", u"Grüße显示"}, Locale{"de_DE.ISO-8859-1", u"Grüße??"},
                            Locale{"C", u"Gr??e??"}}) {
        ScopedLocale locale(l.name);
        if (!locale.ok()) GTEST_SKIP() << l.name << " is not installed";
        auto xml = OpenText("<a><div id=\"x\"/></a>");
        // The id is set through the node rather than written in the template, so the parsed text
        // is plain ASCII in each locale.
        xml->DocumentElement()->ChildNodes()->Nodes(0)->SetAttributes(u"id", u"TSPLAYAREAGrüße显示");
        ExpandPlayAreas(xml->DocumentNode());
        IXMLNodePtr node = xml->DocumentElement()->ChildNodes()->Nodes(0);
        for (int depth = 0; depth < 5; ++depth) node = node->ChildNodes()->Nodes(node->ChildNodes()->Count() - 1);
        EXPECT_EQ(node->Text(), l.text) << l.name;
    }
}

TEST(Expansion, StartsFromAnyNode) {
    USE_LOCALE("C.UTF-8");
    auto xml = OpenText("<a><b><div id=\"TSPLAYAREA1\"/></b><c><div id=\"TSPLAYAREA2\"/></c></a>");
    const IXMLNodePtr b = xml->DocumentElement()->ChildNodes()->Nodes(0);
    // Only the subtree of b is walked, so the play area under its sibling c has to stay unframed.
    ExpandPlayAreas(b);
    const IXMLNodePtr text = OpenText("<a>text</a>")->DocumentElement()->ChildNodes()->Nodes(0);
    ExpandPlayAreas(text);  // a node without children: nothing to do
    EXPECT_EQ(Serialised(*xml), Canonical("<a><b><div id=\"TSPLAYAREA1\">" + Frame("1") +
                                          "</div></b><c><div id=\"TSPLAYAREA2\"/></c></a>"));
}

TEST(Expansion, EveryChangeGoesThroughTheNodeChangeHook) {
    USE_LOCALE("C.UTF-8");
    auto xml = OpenText("<a><div id=\"TSPLAYAREAx\"/></a>");
    std::vector<TNodeChange> changes;
    xml->SetBeforeNodeChange([&](const IXMLNodePtr&, TNodeChange change) { changes.push_back(change); });
    ExpandPlayAreas(xml->DocumentNode());
    int inserts = 0, attributes = 0, values = 0;
    for (TNodeChange c : changes) {
        // Each comparison adds 1 or 0, so the three sums count the events by kind. Other kinds are
        // not counted.
        inserts += c == ncInsertChild;
        attributes += c == ncAddAttribute;
        values += c == ncUpdateValue;
    }
    // Five inserted elements: div, table, tr, td, div. Seven attributes: align on each of the two
    // divs and five on the table. The name arrives as one value update and is not counted as an
    // insert.
    EXPECT_EQ(inserts, 5);
    EXPECT_EQ(attributes, 7);
    EXPECT_EQ(values, 1);
}

}  // namespace

namespace {

// The play areas listed are the ones the expansion frames, with the lines
// their divs end their start tags on: a nested one is framed with the one
// around it, a div of another namespace prefix and a span are no play
// areas, and the tree does not change.
TEST(PlayAreasOf, ListsWhatTheExpansionFramesWithItsLines) {
    USE_LOCALE("C.UTF-8");
    const std::string text =
        "<html xmlns:o=\"urn:other\">\n"
        "<body><div id=\"TSPLAYAREAScoreBoard\"><div id=\"TSPLAYAREAInner\"/></div>\n"
        "<span id=\"TSPLAYAREASpan\"/><o:div id=\"TSPLAYAREAOther\"/>\n"
        "<p><div id=\"TSPLAYAREAClock\"/><div id=\"TSPLAYAREA\"/></p>\n"
        "<div id=\"tsplayareaLower\"/><div\n"
        " id=\"TSPLAYAREA\xE6\xA8\xA1\"/>\n"
        "</body></html>";
    auto xml = OpenText(text);
    const std::string before = Serialised(*xml);
    std::vector<std::pair<std::string, int>> listed;
    for (const TPlayAreaPlace& place : PlayAreasOf(xml->DocumentElement())) listed.push_back({place.name, place.line});
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, int>>{
                          {"ScoreBoard", 2}, {"Clock", 4}, {"", 4}, {"\xE6\xA8\xA1", 6}}));
    EXPECT_EQ(Serialised(*xml), before);
    // The names the expansion shows, in the same order (the listing
    // writes a character outside ASCII as a reference).
    ExpandPlayAreas(xml->DocumentElement());
    const std::string framed = Serialised(*xml);
    std::size_t at = 0;
    for (const auto& [name, line] : std::vector(listed.begin(), listed.end() - 1)) {
        // Each search begins where the previous name was found, so the names must appear in the
        // listed order. The last entry is left out because it is the one outside ASCII.
        at = framed.find("<div align=\"center\">" + name + "</div>", at);
        EXPECT_NE(at, std::string::npos) << name;
    }
}

}  // namespace
