// The document object's states: where an opened tree comes from, what
// closing does to the stored text, when reading XML makes the text anew, and
// what setting FileName does; and how the two commands that share the object
// move it from one state to the next.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include <libxml/catalog.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "XmlTestSupport.h"
#include "tests/support/BaseSeed.h"
#include "xmldom/TreeMemory.h"
#include "tests/support/ScopedLocale.h"

using namespace xmltest;

namespace {

const char* const kTemplate =
    "<!-- lead -->\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
    "  <body>\n"
    "    <div id=\"TSPLAYAREAMain\">Board</div>\n"
    "  </body>\n"
    "</html>\n";

const std::vector<std::string> kDemoListing = {"<root><test><![CDATA[<><><><><><><>]]></test></root>"};

// The object's use by the render command: open, give each play-area div one
// more child, read the text, close. Returns the name of the document element
// the render worked on.
std::string Render(TXMLDocument& doc) {
    doc.SetActive(true);
    std::string root = U(doc.DocumentElement()->NodeName());
    std::function<void(const IXMLNodePtr&)> walk = [&](const IXMLNodePtr& node) {
        const IXMLNodeListPtr list = node->ChildNodes();
        const int n = list->Count();
        for (int i = 0; i < n; ++i) {
            const IXMLNodePtr child = list->Nodes(i);
            const Variant id = child->Attributes(u"id");
            if (child->NodeName() == u"div" && !id.IsNull() && id.AsWideString().rfind(u"TSPLAYAREA", 0) == 0)
                child->AddChild(u"div")->SetAttributes(u"align", u"center");
            else
                walk(child);
        }
    };
    walk(doc.DocumentNode());
    (void)doc.XML();
    doc.SetActive(false);
    return root;
}

// The object's use by the construction demo.
void Demo(TXMLDocument& doc) {
    doc.SetFileName(u"");
    doc.SetActive(true);
    const IXMLNodePtr root = doc.AddChild(u"root");
    const IXMLNodePtr test = root->AddChild(u"test");
    test->ChildNodes()->Add(doc.CreateNode(u"<><><><><><><>", ntCData));
    (void)doc.XML();
    (void)doc.ChildNodes()->Nodes(0)->NodeName();
    (void)doc.ChildNodes()->Nodes(0)->ChildNodes()->FindNode(u"kick");
}

class DocumentStates : public ::testing::Test {
protected:
    void SetUp() override { path = W(dir.Write("template.htm", kTemplate)); }
    TempDir dir;
    WideString path;
};

TEST_F(DocumentStates, CommandsMoveTheObjectAsTheTableSays) {
    USE_LOCALE("C.UTF-8");
    TXMLDocument doc;
    doc.SetFileName(path);
    std::string renderedRoot;

    struct Row {
        const char* situation;
        std::function<void()> step;
        bool pathIsTemplate;
        bool open;
        std::vector<std::string> text;
        const char* renderedRoot;  // the tree a render worked on
    };
    const Row rows[] = {
        {"after start", [] {}, true, false, {}, nullptr},
        {"after a render from the template", [&] { renderedRoot = Render(doc); }, true, false, {}, "html"},
        {"after the construction demo", [&] { Demo(doc); }, false, true, kDemoListing, nullptr},
        {"after a render that followed the demo", [&] { renderedRoot = Render(doc); }, false, false, kDemoListing,
         "root"},
        {"after a further render", [&] { renderedRoot = Render(doc); }, false, false, kDemoListing, "root"},
    };
    for (const Row& row : rows) {
        renderedRoot.clear();
        row.step();
        EXPECT_EQ(doc.FileName(), row.pathIsTemplate ? path : WideString()) << row.situation;
        EXPECT_EQ(doc.Active(), row.open) << row.situation;
        EXPECT_EQ(Lines(doc), row.text) << row.situation;
        if (row.renderedRoot) {
            EXPECT_EQ(renderedRoot, row.renderedRoot) << row.situation;
        }
    }
}

TEST_F(DocumentStates, OpeningTakesTheStoredTextThenTheFileThenNothing) {
    USE_LOCALE("C.UTF-8");
    struct Case {
        const char* name;
        std::vector<std::string> text;
        bool withPath;
        const char* root;  // nullptr: an empty tree
        std::vector<std::string> xmlAfterOpen;
        std::vector<std::string> textAfterClose;
    };
    // The stored text is kept as it is written until the tree changes: its
    // three lines are not the serialiser's one line.
    const std::vector<std::string> split = {"<fromtext>", "<b/>", "</fromtext>"};
    const Case cases[] = {
        {"stored text before the file", split, true, "fromtext", split, split},
        {"stored text without a path", split, false, "fromtext", split, split},
        {"the file when no text is stored", {}, true, "html",
         {"<!-- lead -->",
          "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><div id=\"TSPLAYAREAMain\">Board</div></body></html>"},
         {}},
        {"nothing: neither text nor path", {}, false, nullptr, {}, {}},
    };
    for (const Case& c : cases) {
        TXMLDocument doc;
        if (c.withPath) doc.SetFileName(path);
        for (const auto& line : c.text) doc.XML().Add(line);
        doc.SetActive(true);
        ASSERT_TRUE(doc.Active()) << c.name;
        const IXMLNodePtr root = doc.DocumentElement();
        if (c.root) {
            ASSERT_NE(root, nullptr) << c.name;
            EXPECT_EQ(U(root->NodeName()), c.root) << c.name;
        } else {
            EXPECT_EQ(root, nullptr) << c.name;
            EXPECT_EQ(doc.ChildNodes()->Count(), 0) << c.name;
        }
        EXPECT_EQ(Lines(doc), c.xmlAfterOpen) << c.name;
        doc.SetActive(false);
        EXPECT_EQ(doc.XML().ToVector(), c.textAfterClose) << c.name;
    }
}

TEST_F(DocumentStates, OpeningAnOpenObjectReadsNothing) {
    TXMLDocument doc;
    doc.SetFileName(path);
    doc.SetActive(true);
    doc.DocumentElement()->AddChild(u"added");
    dir.Write("template.htm", "<other/>");
    doc.SetActive(true);
    EXPECT_EQ(U(doc.DocumentElement()->NodeName()), "html");
    EXPECT_EQ(doc.DocumentElement()->ChildNodes()->Count(), 2);  // body and the added element
}

TEST_F(DocumentStates, ClosingEmptiesTheTextOnlyForATreeFromTheFile) {
    USE_LOCALE("C.UTF-8");
    struct Case {
        const char* name;
        std::function<void(TXMLDocument&)> open;
        bool textKept;
    };
    const Case cases[] = {
        {"from the file", [&](TXMLDocument& d) { d.SetFileName(path); d.SetActive(true); }, false},
        {"from the stored text", [&](TXMLDocument& d) { d.XML().Add("<a/>"); d.SetActive(true); }, true},
        {"from nothing", [&](TXMLDocument& d) { d.SetActive(true); d.AddChild(u"a"); }, true},
    };
    for (const Case& c : cases) {
        TXMLDocument doc;
        c.open(doc);
        const auto listing = Lines(doc);
        ASSERT_FALSE(listing.empty()) << c.name;
        doc.SetActive(false);
        EXPECT_FALSE(doc.Active()) << c.name;
        EXPECT_EQ(doc.XML().ToVector(), c.textKept ? listing : std::vector<std::string>{}) << c.name;
        doc.SetActive(false);  // closing a closed object changes nothing
        EXPECT_EQ(doc.XML().ToVector(), c.textKept ? listing : std::vector<std::string>{}) << c.name;
    }
}

TEST_F(DocumentStates, ReadingXmlMakesTheTextAnewOnlyAfterAChange) {
    TXMLDocument doc;
    doc.SetFileName(path);
    // Closed: the stored text is handed back as the caller left it.
    doc.XML().Add("<not parsed");
    EXPECT_EQ(doc.XML().ToVector(), std::vector<std::string>{"<not parsed"});
    doc.XML().Clear();

    doc.XML().Add("<a>");
    doc.XML().Add("</a>");
    doc.SetActive(true);
    EXPECT_EQ(Lines(doc), (std::vector<std::string>{"<a>", "</a>"}));  // produced at count zero
    doc.DocumentElement()->SetAttributes(u"x", u"1");
    EXPECT_EQ(Lines(doc), std::vector<std::string>{"<a x=\"1\"/>"});
    // Reading neither closes the object nor clears the path.
    EXPECT_TRUE(doc.Active());
    EXPECT_EQ(doc.FileName(), path);
    // Until the next change the text is not made again: a caller's edit stays.
    doc.XML().Add("<!-- edited -->");
    EXPECT_EQ(Lines(doc).size(), 2u);
    doc.DocumentElement()->AddChild(u"b");
    EXPECT_EQ(Lines(doc), std::vector<std::string>{"<a x=\"1\"><b/></a>"});
}

TEST_F(DocumentStates, SettingTheFileName) {
    USE_LOCALE("C.UTF-8");
    const WideString other = W(dir.Write("other.xml", "<other/>"));
    const std::vector<std::string> html = {
        "<!-- lead -->",
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><div id=\"TSPLAYAREAMain\">Board</div></body></html>"};
    struct Case {
        const char* name;
        std::function<void(TXMLDocument&)> arrange;
        WideString newPath;
        bool openAfter;
        std::vector<std::string> textAfter;
    };
    auto fromFile = [&](TXMLDocument& d) { d.SetFileName(path); d.SetActive(true); (void)d.XML(); };
    const Case cases[] = {
        {"the same path changes nothing", fromFile, path, true, html},
        {"open from the file: closed first, which empties the text", fromFile, other, false, {}},
        {"open from the file, path cleared", fromFile, WideString(), false, {}},
        {"closed with stored text: text emptied", [&](TXMLDocument& d) { d.XML().Add("<a/>"); }, other, false, {}},
        // The tree stays open; its emptied text is made anew when read, so it
        // never shows no document while the tree holds one.
        {"open from the stored text: stays open",
         [&](TXMLDocument& d) { d.XML().Add("<a   />"); d.SetActive(true); }, other, true, {"<a/>"}},
        {"open from nothing: stays open",
         [&](TXMLDocument& d) { d.SetActive(true); d.AddChild(u"a"); (void)d.XML(); }, other, true, {"<a/>"}},
    };
    for (const Case& c : cases) {
        TXMLDocument doc;
        c.arrange(doc);
        ASSERT_FALSE(doc.XML().ToVector().empty()) << c.name;
        doc.SetFileName(c.newPath);
        EXPECT_EQ(doc.FileName(), c.newPath) << c.name;
        EXPECT_EQ(doc.Active(), c.openAfter) << c.name;
        EXPECT_EQ(Lines(doc), c.textAfter) << c.name;
    }
}

TEST_F(DocumentStates, OpenFromTheFileCloseAndOpenAgainReadsTheFileAnew) {
    TXMLDocument doc;
    doc.SetFileName(path);
    doc.SetActive(true);
    doc.DocumentElement()->AddChild(u"added");
    doc.SetActive(false);
    EXPECT_EQ(doc.XML().Count(), 0);
    dir.Write("template.htm", "<changed/>");
    doc.SetActive(true);
    EXPECT_EQ(U(doc.DocumentElement()->NodeName()), "changed");
    EXPECT_EQ(Lines(doc), std::vector<std::string>{"<changed/>"});
}

TEST_F(DocumentStates, SetTextOpenChangeReadXml) {
    TXMLDocument doc;
    doc.XML().Add("<list>");
    doc.XML().Add("  <item n=\"1\"/>");
    doc.XML().Add("</list>");
    doc.SetActive(true);
    const IXMLNodePtr list = doc.DocumentElement();
    ASSERT_EQ(list->ChildNodes()->Count(), 1);
    list->AddChild(u"item")->SetAttributes(u"n", u"2");
    EXPECT_EQ(Lines(doc), std::vector<std::string>{"<list><item n=\"1\"/><item n=\"2\"/></list>"});
    doc.SetActive(false);
    EXPECT_EQ(doc.XML().ToVector(), std::vector<std::string>{"<list><item n=\"1\"/><item n=\"2\"/></list>"});
    doc.SetActive(true);  // from the listing just made
    EXPECT_EQ(doc.DocumentElement()->ChildNodes()->Count(), 2);
}

TEST_F(DocumentStates, ClearingThePathWhileOpenFromTheFile) {
    TXMLDocument doc;
    doc.SetFileName(path);
    doc.SetActive(true);
    ASSERT_FALSE(Lines(doc).empty());
    doc.SetFileName(u"");
    EXPECT_FALSE(doc.Active());
    EXPECT_EQ(doc.XML().Count(), 0);
    doc.SetActive(true);
    EXPECT_EQ(doc.ChildNodes()->Count(), 0);  // nothing to load: an empty tree
}

TEST_F(DocumentStates, AFailedOpeningLeavesTheObjectClosedAndTheNextOneTriesAgain) {
    TXMLDocument doc;
    const WideString missing = W((dir.Path() / "later.xml").string());
    doc.SetFileName(missing);
    EXPECT_THROW(doc.SetActive(true), EDOMParseError);
    EXPECT_FALSE(doc.Active());
    EXPECT_THROW(doc.DocumentNode(), EXMLDocError);
    dir.Write("later.xml", "<now/>");
    doc.SetActive(true);
    EXPECT_EQ(U(doc.DocumentElement()->NodeName()), "now");
}

TEST_F(DocumentStates, AFailureAfterOpeningKeepsTheTreeForTheNextOpening) {
    TXMLDocument doc;
    doc.SetFileName(path);
    doc.SetActive(true);
    doc.DocumentElement()->AddChild(u"frame");
    dir.Write("template.htm", "<other/>");
    // The next command opens again: the tree it finds is the one left behind.
    doc.SetActive(true);
    EXPECT_EQ(Names(doc.DocumentElement()->ChildNodes()), (std::vector<std::string>{"body", "frame"}));
}

TEST_F(DocumentStates, SecondDemoRunIsRefusedAndKeepsTheListing) {
    USE_LOCALE("C.UTF-8");
    TXMLDocument doc;
    doc.SetFileName(path);
    Demo(doc);
    EXPECT_EQ(Lines(doc), kDemoListing);
    EXPECT_THROW(Demo(doc), EXMLDocError);
    EXPECT_TRUE(doc.Active());
    EXPECT_EQ(Lines(doc), kDemoListing);
    // After a render closed it, the demo reopens from the listing and is
    // refused in the same way.
    Render(doc);
    EXPECT_THROW(Demo(doc), EXMLDocError);
    EXPECT_EQ(Lines(doc), kDemoListing);
}

TEST(DocumentVendor, OnlyMsxmlNamesADom) {
    TXMLDocument doc;
    EXPECT_EQ(doc.DOMVendorDesc(), u"MSXML");
    for (const WideString& vendor : {WideString(u"Xerces XML"), WideString(u"msxml "), WideString()}) {
        doc.SetDOMVendorDesc(vendor);
        const std::string message = MessageOf<EXMLDocError>([&] { doc.SetActive(true); });
        EXPECT_NE(message.find("vendor"), std::string::npos) << message;
        EXPECT_FALSE(doc.Active());
    }
    doc.SetDOMVendorDesc(u"MSXML");
    doc.SetActive(true);
    EXPECT_TRUE(doc.Active());
}

TEST(DocumentClosed, TreeOperationsNeedAnOpenDocument) {
    TXMLDocument doc;
    EXPECT_THROW(doc.DocumentNode(), EXMLDocError);
    EXPECT_THROW(doc.ChildNodes(), EXMLDocError);
    EXPECT_THROW(doc.DocumentElement(), EXMLDocError);
    EXPECT_THROW(doc.AddChild(u"a"), EXMLDocError);
    EXPECT_THROW(doc.CreateNode(u"a"), EXMLDocError);
}

}  // namespace

namespace {

// AnsiXML saves a tree from the file straight into the page, making CR LF as
// it goes; it must give what the stored text's lines joined with CR LF give,
// wherever the breaks fall in the pieces libxml2 writes (it cuts a long text
// into pieces of 16000 bytes). Comments and processing instructions are
// saved with their line breaks as they are.
TEST(PageText, OnePassGivesTheLinesJoinedWithCrLf) {
    USE_LOCALE("C.UTF-8");
    const unsigned base = BaseSeed("PAGE_SEED", 20240917u);
    TempDir dir;
    const std::string path = dir.Write("page.htm", "<!--lead-->\n<html><body><p>a</p></body></html>\n");
    for (unsigned seed = base; seed < base + 60; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
        // Breaks of every kind, long runs without one, and non-ASCII text.
        auto text = [&] {
            static const char16_t* const parts[] = {u"\r", u"\n", u"\r\n", u"\r\r\n", u"\n\r", u"x", u"\u00E9", u" "};
            WideString value;
            const unsigned length = pick(3) == 0 ? 15000 + pick(25000) : pick(40);
            while (value.size() < length) value += pick(8) == 0 ? WideString(pick(300), u'y') : parts[pick(8)];
            return value;
        };
        TXMLDocument doc;
        doc.SetFileName(W(path));
        doc.SetActive(true);
        const IXMLNodePtr body = doc.DocumentElement()->ChildNodes()->Nodes(0);
        for (unsigned n = 1 + pick(6); n > 0; --n) {
            switch (pick(3)) {
                case 0: body->ChildNodes()->Add(doc.CreateNode(text(), ntComment)); break;
                case 1: body->ChildNodes()->Add(doc.CreateNode(u"pi", ntProcessingInstr, text())); break;
                default: body->AddChild(u"p")->SetText(text()); break;
            }
        }
        if (pick(2)) doc.ChildNodes()->Nodes(0)->SetNodeValue(text());
        const AnsiString page = doc.AnsiXML();  // made from the tree, before the lines
        EXPECT_EQ(page, doc.XML().Text()) << "seed " << seed << " (rerun with PAGE_SEED=" << seed << ")";
    }
}

// The render asks for end tags on empty elements; the elements that the
// layer empties or adds get them too, without a walk of the tree.
TEST(PageText, ElementsEmptiedOrAddedGetEndTags) {
    USE_LOCALE("C.UTF-8");
    TempDir dir;
    TXMLDocument doc;
    doc.SetFileName(W(dir.Write("p.htm", "<html><body><p><b>x</b></p><ul><li>1</li></ul></body></html>")));
    doc.SetActive(true);
    const IXMLNodePtr body = doc.DocumentElement()->ChildNodes()->Nodes(0);
    const IXMLNodePtr p = body->ChildNodes()->Nodes(0);
    body->ChildNodes()->Add(p->ChildNodes()->Nodes(0));  // p is left empty
    body->AddChild(u"span");
    body->ChildNodes()->Add(doc.CreateNode(u"em"));
    body->AddChild(u"br");
    body->AddChild(u"div")->AddChild(u"i");
    body->ChildNodes()->Nodes(1)->ChildNodes()->Nodes(0)->SetText(u"");  // li: text, empty
    EXPECT_EQ(doc.AnsiXML(soHtmlPage),
              "<!DOCTYPE html>\r\n<html><body><p></p><ul><li></li></ul><b>x</b><span></span><em></em><br/><div><i></i></div>"
              "</body></html>\r\n");
    EXPECT_EQ(doc.AnsiXML(), "<html><body><p/><ul><li></li></ul><b>x</b><span/><em/><br/><div><i/></div></body></html>\r\n");
}

// libxml2 keeps the last error of each thread, with texts allocated when it
// was raised. A warning raised while a tree was parsed must not point into
// the tree's memory once the tree is gone, even when the tree goes on
// another thread: the next error here frees the texts of the last one.
TEST(TreeMemory, TheLastErrorOfAParseDoesNotOutliveTheTree) {
    auto doc = std::make_unique<TXMLDocument>();
    doc->XML().Add("<a xmlns=\"relative/uri\"><b/></a>");  // a warning: the URI is not absolute
    doc->SetActive(true);
    std::thread([&doc] { doc.reset(); }).join();
    // libxml2 used directly, beside the document object.
    const std::string broken = "<broken>";
    xmlDocPtr parsed = xmlReadMemory(broken.data(), static_cast<int>(broken.size()), nullptr, nullptr,
                                     XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    EXPECT_EQ(parsed, nullptr);
    const xmlError* last = xmlGetLastError();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->domain, XML_FROM_PARSER);
    ASSERT_NE(last->message, nullptr);
    EXPECT_NE(std::string(last->message).find("broken"), std::string::npos) << last->message;
}

// A page of rows of ordinary content, of about megabytes MB.
std::string PageOfRows(std::size_t megabytes) {
    std::string page = "<html><body>";
    for (int row = 0; page.size() < (megabytes << 20); ++row)
        page += "<div id=\"r" + std::to_string(row) + "\"><p class=\"c\">text " + std::to_string(row) + "</p></div>";
    return page + "</body></html>";
}

// The memory of a closed tree stays with the program for the next one: the
// same tree opened again takes (almost) no page faults the second time.
TEST(TreeMemory, AClosedTreesMemoryServesTheNextTree) {
    TempDir dir;
    const std::string path = dir.Write("big.htm", PageOfRows(3));
    auto faultsOfOpening = [&] {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        TXMLDocument doc;
        doc.SetFileName(W(path));
        doc.SetActive(true);
        getrusage(RUSAGE_SELF, &after);
        return after.ru_minflt - before.ru_minflt;
    };
    const long first = faultsOfOpening();
    const long second = faultsOfOpening();
    if (first < 8) GTEST_SKIP() << "the first opening took only " << first << " page faults";
    EXPECT_LT(second, first / 2) << "first " << first;
}

// What libxml2 allocates for a change belongs to the tree and goes with it:
// a change made outside the tree's memory would leave its nodes behind on
// the heap. Each case makes its change on a fresh document, which is then
// closed, many times over; under AddressSanitizer the leak checker looks for
// what was left, elsewhere the heap must not have grown.
TEST(TreeMemory, EveryChangeIsGivenBackWithTheTree) {
    const char* const text =
        "<r xmlns:p=\"urn:p\"><t>text</t><e/><!--c--><a k=\"v\"/><m xmlns:q=\"urn:q\"><q:x/></m><n/></r>";
    const WideString value(200, u'w');
    const auto child = [](const IXMLNodePtr& node, int i) { return node->ChildNodes()->Nodes(i); };
    using Change = std::function<void(TXMLDocument&, const IXMLNodePtr& root)>;
    const struct {
        const char* mutator;
        Change change;
    } cases[] = {
        {"SetNodeValue of a text", [&](auto&, auto& r) { child(child(r, 0), 0)->SetNodeValue(value); }},
        {"SetNodeValue of a comment", [&](auto&, auto& r) { child(r, 2)->SetNodeValue(value); }},
        {"SetText of an empty element", [&](auto&, auto& r) { child(r, 1)->SetText(value); }},
        {"SetText of an element holding a text", [&](auto&, auto& r) { child(r, 0)->SetText(value); }},
        {"SetAttributes, a new attribute", [&](auto&, auto& r) { child(r, 1)->SetAttributes(u"n", value); }},
        {"SetAttributes, a new value", [&](auto&, auto& r) { child(r, 3)->SetAttributes(u"k", value); }},
        {"SetAttributes in the xml namespace", [&](auto&, auto& r) { r->SetAttributes(u"xml:lang", value); }},
        {"SetAttributes, a namespace declaration",
         [&](auto&, auto& r) { child(r, 1)->SetAttributes(u"xmlns:z", value); }},
        {"AddChild", [](auto&, auto& r) { r->AddChild(u"c"); }},
        {"AddChild with a prefix, in front", [](auto&, auto& r) { r->AddChild(u"p:c", 0); }},
        {"Add of a new node", [&](auto& d, auto& r) { r->ChildNodes()->Add(d.CreateNode(value, ntText)); }},
        // The moved element's namespace is declared anew on it.
        {"Add, moving an element out of its namespace's scope",
         [&](auto&, auto& r) { child(r, 5)->ChildNodes()->Add(child(child(r, 4), 0)); }},
    };
    const auto round = [&](const auto& c) {
        TXMLDocument doc;
        doc.XML().Add(text);
        doc.SetActive(true);
        const std::string before = Joined(doc);
        c.change(doc, doc.DocumentElement());
        return Joined(doc) != before;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mutator);
        ASSERT_TRUE(round(c)) << "the change changed nothing";
#if defined(__SANITIZE_ADDRESS__)
        for (int i = 0; i < 16; ++i) round(c);
        // What is left stays left: the first case named is the one to blame.
        EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the leak checker found blocks left behind";
#else
        const auto heapInUse = [] {
            const struct mallinfo2 info = mallinfo2();
            return info.uordblks + info.hblkhd;
        };
        for (int i = 0; i < 16; ++i) round(c);
        const std::size_t before = heapInUse();
        constexpr int kRounds = 512;
        for (int i = 0; i < kRounds; ++i) round(c);
        const std::size_t after = heapInUse();
        // A node left behind takes 32 bytes at the very least.
        EXPECT_LT(after, before + kRounds * 16) << "the heap grew by " << after - before << " bytes";
#endif
    }
}

// A closed tree's memory is kept for the next tree only while trees come one
// after another: once none has taken or given back a chunk for the pool's
// idle time, the pool gives every chunk back to the system. Told by the
// pool's own count of what it keeps and of all that tree memory maps, with
// the idle time set first so long that nothing goes back while the test
// looks, then to nothing, which the pool's thread acts on at once.
TEST(TreeMemory, AClosedTreesMemoryGoesBackOnceTreesStopComing) {
    struct IdleTime {
        explicit IdleTime(std::chrono::milliseconds idle) { xmldom::TreeMemory::SetPoolIdleTime(idle); }
        ~IdleTime() { xmldom::TreeMemory::SetPoolIdleTime(std::chrono::milliseconds(2000)); }
    } idle(std::chrono::hours(1));
    TempDir dir;
    const std::string path = dir.Write("big.htm", PageOfRows(3));
    xmldom::TreeMemory::GiveBackPool();
    const std::size_t before = xmldom::TreeMemory::MappedBytes();
    ASSERT_EQ(xmldom::TreeMemory::PooledBytes(), 0u);
    auto doc = std::make_unique<TXMLDocument>();
    doc->SetFileName(W(path));
    doc->SetActive(true);
    const std::size_t open = xmldom::TreeMemory::MappedBytes();
    ASSERT_GE(open, before + (std::size_t(4) << 20)) << "the tree took less memory than expected";
    doc.reset();
    // Kept for the next tree: all of it, and nothing went back.
    EXPECT_EQ(xmldom::TreeMemory::PooledBytes(), open - before);
    EXPECT_EQ(xmldom::TreeMemory::MappedBytes(), open);
    // No tree comes for the idle time.
    xmldom::TreeMemory::SetPoolIdleTime(std::chrono::milliseconds(0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (xmldom::TreeMemory::MappedBytes() > before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(xmldom::TreeMemory::PooledBytes(), 0u);
    EXPECT_EQ(xmldom::TreeMemory::MappedBytes(), before) << "with the tree open " << open;
}

// The rules of tree memory are checked in a build with asserts: each misuse
// stops the program with the rule it broke.
TEST(TreeMemory, ABuildWithAssertsStopsAtABrokenRule) {
#if defined(NDEBUG)
    GTEST_SKIP() << "a build without asserts";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* misuse;
        std::function<void()> make;
        const char* rule;
    } cases[] = {
        {"a Use ended on another thread",
         [] {
             xmldom::TreeMemory memory;
             auto use = std::make_unique<xmldom::TreeMemory::Use>(memory);
             std::thread([&use] { use.reset(); }).join();
         },
         "a Use ends on the thread that made it"},
        {"nested Uses ended the outer one first",
         [] {
             xmldom::TreeMemory outer, inner;
             auto first = std::make_unique<xmldom::TreeMemory::Use>(outer);
             const xmldom::TreeMemory::Use second(inner);
             first.reset();
         },
         "the innermost first"},
        {"a Use made inside a Suspend left open",
         [] {
             xmldom::TreeMemory memory;
             auto suspend = std::make_unique<xmldom::TreeMemory::Suspend>();
             const xmldom::TreeMemory::Use use(memory);
             suspend.reset();
         },
         "a Suspend ends on the thread that made it"},
        {"a block of another memory released",
         [] {
             xmldom::TreeMemory mine, other;
             void* block = other.Allocate(24);
             mine.Release(block);
         },
         "only a block of this memory goes back to it"},
        {"a block of another memory grown",
         [] {
             xmldom::TreeMemory mine, other;
             void* block = other.Allocate(24);
             (void)mine.Reallocate(block, 48);
         },
         "only a block of this memory grows here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.misuse);
        EXPECT_DEATH(c.make(), c.rule);
    }
#endif
}

// libxml2 makes some of its global state lazily, in the first call that needs
// it. None of it may be made in a tree's memory: the next tree would
// overwrite it, and the next call that reads it would read freed memory.
// Each case runs in a process of its own, where nothing has made that state
// yet, makes the tree that would have made it, and reads it once the tree
// went; the sanitizer reports a read of a tree that went.
TEST(TreeMemory, LibxmlMakesNoGlobalStateInATree) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only an AddressSanitizer build sees a read of a tree that went";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* global;
        std::function<void()> makeTree;
        std::function<void()> readGlobal;
    } cases[] = {
        {"the catalog, which a document's catalog instruction would make",
         [] {
             TXMLDocument doc;
             doc.XML().Add("<?oasis-xml-catalog catalog=\"file:///nowhere/catalog.xml\"?><r/>");
             doc.SetActive(true);
         },
         [] { xmlFree(xmlCatalogResolveURI(reinterpret_cast<const xmlChar*>("http://example.com/x.dtd"))); }},
        {"the encoding handlers, which the first parse of the process would make",
         [] {
             xmldom::TreeMemory memory;
             const xmldom::TreeMemory::Use use(memory);
             const std::string text = "<r/>";
             xmlFreeDoc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0));
         },
         [] {
             xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler("UTF-16LE");
             if (!handler || std::strlen(handler->name) == 0) std::_Exit(2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.global);
        EXPECT_EXIT(
            {
                c.makeTree();
                c.readGlobal();
                std::exit(0);
            },
            testing::ExitedWithCode(0), "");
    }
#endif
}

// Under AddressSanitizer tree memory is checked as memory from malloc is: a
// block freed, read past its end, or read after its tree went is reported.
TEST(TreeMemory, TheSanitizerSeesEveryMisuse) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only an AddressSanitizer build checks memory";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each case makes a block of 24 bytes in a tree's memory and then reads
    // where it must not.
    const struct {
        const char* misuse;
        std::function<volatile char*()> read;
    } cases[] = {
        {"the block handed out last, freed", [] {
             static xmldom::TreeMemory memory;
             const xmldom::TreeMemory::Use use(memory);
             char* block = static_cast<char*>(xmlMalloc(24));
             xmlFree(block);
             return block;
         }},
        {"an earlier block, freed", [] {
             static xmldom::TreeMemory memory;
             const xmldom::TreeMemory::Use use(memory);
             char* block = static_cast<char*>(xmlMalloc(24));
             (void)xmlMalloc(24);
             xmlFree(block);
             return block;
         }},
        {"past the end of a block", [] {
             static xmldom::TreeMemory memory;
             const xmldom::TreeMemory::Use use(memory);
             char* block = static_cast<char*>(xmlMalloc(24));
             (void)xmlMalloc(24);
             return block + 24;
         }},
        {"a block moved by growing it", [] {
             static xmldom::TreeMemory memory;
             const xmldom::TreeMemory::Use use(memory);
             char* block = static_cast<char*>(xmlMalloc(24));
             (void)xmlMalloc(24);
             EXPECT_NE(xmlRealloc(block, 4096), block);
             return block;
         }},
        {"a block of a tree that went", [] {
             auto memory = std::make_unique<xmldom::TreeMemory>();
             char* block;
             {
                 const xmldom::TreeMemory::Use use(*memory);
                 block = static_cast<char*>(xmlMalloc(24));
             }
             memory.reset();
             return block;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.misuse);
        EXPECT_DEATH(
            {
                volatile char* at = c.read();
                (void)*at;
            },
            "AddressSanitizer: use-after-poison");
    }
    // What is in use reads as usual.
    xmldom::TreeMemory memory;
    const xmldom::TreeMemory::Use use(memory);
    char* block = static_cast<char*>(xmlMalloc(24));
    std::memset(block, 'x', 24);
    block = static_cast<char*>(xmlRealloc(block, 4096));
    EXPECT_EQ(std::string(block, 24), std::string(24, 'x'));
    xmlFree(block);
#endif
}

}  // namespace
