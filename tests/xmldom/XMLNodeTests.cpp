// Nodes and child lists: types and names, the XML declaration as a node,
// white space, attributes, adding children with namespaces, the one document
// element, the change event, list positions and FindNode.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "XmlTestSupport.h"
#include "rtl/SysUtils.h"
#include "tests/support/ScopedLocale.h"

using namespace xmltest;

namespace {

// Must be spelled exactly like the default namespace in the first AddChild case text, because the
// child's NamespaceURI is compared with it as a string.
const char* const kXhtmlNs = "http://www.w3.org/1999/xhtml";

// A document object opened on text given as stored lines.
class Opened {
public:
    // The options and the text have to be in place before SetActive(true), which parses with
    // whatever is set at that moment. With parseOptions left at 0, blank text nodes are dropped,
    // so the tests can index children without counting indentation.
    explicit Opened(const std::string& text, TParseOptions parseOptions = 0) {
        doc.SetParseOptions(parseOptions);
        doc.XML().SetText(text);
        doc.SetActive(true);
    }
    IXMLNodePtr Root() { return doc.DocumentElement(); }
    TXMLDocument doc;
};

// Positions start at 0, and one outside the list throws EXMLDocError through Nodes. Calls nest to
// go deeper: Child(Child(o.Root(), 0), 0) is the first grandchild of the root.
IXMLNodePtr Child(const IXMLNodePtr& node, int i) { return node->ChildNodes()->Nodes(i); }

// Binary mode hands the bytes over unchanged, including invalid UTF-8. A file that cannot be
// opened yields an empty string instead of an error, so a wrong fixture path shows up later, in
// the test that uses the text.
std::string FixtureBytes(const std::string& name) {
    std::ifstream in(std::string(XMLDOM_FIXTURES) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The text has five top-level nodes and a line break behind the first four. The breaks make no
// nodes, so the declaration is at 0 and the root element at 4.
TEST(NodeTypes, NumberedAsTheDomNumbersThem) {
    Opened o("<?xml version=\"1.0\"?>\n"
             "<!DOCTYPE r [<!ENTITY e \"x\">]>\n"
             "<!--c-->\n"
             "<?pi data?>\n"
             "<r>text<![CDATA[cd]]></r>");
    const IXMLNodeListPtr top = o.doc.ChildNodes();
    struct Case { int index; TNodeType type; const char* name; };
    const Case cases[] = {
        {0, ntProcessingInstr, "xml"}, {1, ntDocType, "r"}, {2, ntComment, "#comment"},
        {3, ntProcessingInstr, "pi"}, {4, ntElement, "r"},
    };
    // An assertion that ends the test, because the loop reads positions 0 to 4 and a shorter list
    // would throw there without saying which count was wrong.
    ASSERT_EQ(top->Count(), 5);
    for (const Case& c : cases) {
        EXPECT_EQ(top->Nodes(c.index)->NodeType(), c.type) << c.index;
        // NodeTypeAt answers from the list without handing out a node object, so it is checked
        // separately and must agree with the type the node itself reports.
        EXPECT_EQ(top->NodeTypeAt(c.index), c.type) << c.index;
        EXPECT_EQ(U(top->Nodes(c.index)->NodeName()), c.name) << c.index;
    }
    EXPECT_EQ(o.doc.DocumentNode()->NodeType(), ntDocument);
    EXPECT_EQ(U(o.doc.DocumentNode()->NodeName()), "#document");
    EXPECT_EQ(Child(o.Root(), 0)->NodeType(), ntText);
    EXPECT_EQ(U(Child(o.Root(), 0)->NodeName()), "#text");
    EXPECT_EQ(Child(o.Root(), 1)->NodeType(), ntCData);
    EXPECT_EQ(U(Child(o.Root(), 1)->NodeName()), "#cdata-section");
    // The document type lists no children, even with an internal subset.
    EXPECT_EQ(top->Nodes(1)->ChildNodes()->Count(), 0);
}

TEST(NodeTypes, DocumentTypeOfAnXhtmlPageIsTypeTen) {
    Opened o("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
             "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
             "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body/></html>");
    // The text has no XML declaration, so the document type moves up to position 0. Its name is
    // that of the root element, and its value is null instead of the public or system identifier.
    const IXMLNodePtr first = o.doc.ChildNodes()->Nodes(0);
    EXPECT_EQ(first->NodeType(), ntDocType);
    EXPECT_EQ(U(first->NodeName()), "html");
    EXPECT_TRUE(first->NodeValue().IsNull());
}

// The value of the declaration node is put together from what the parser read, not copied from the
// file. That is why version='1.0' standalone='yes' in single quotes is expected back in double
// quotes, and why a declaration without an encoding shows none.
TEST(Declaration, IsTheFirstTopLevelNodeOfAFileThatHasOne) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> top;
        const char* value;  // of the declaration node, nullptr when none
    };
    const Case cases[] = {
        {"with encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!--c--><r/>", {"xml", "#comment", "r"},
         "version=\"1.0\" encoding=\"ISO-8859-1\""},
        {"single quotes, standalone", "<?xml version='1.0' standalone='yes'?>\n<r/>", {"xml", "r"},
         "version=\"1.0\" standalone=\"yes\""},
        {"none", "<!--c--><r/>", {"#comment", "r"}, nullptr},
    };
    for (const Case& c : cases) {
        TempDir dir;
        TXMLDocument doc;
        // Loaded by file name here, whereas the Opened helper goes through the stored text.
        doc.SetFileName(W(dir.Write("d.xml", c.text)));
        doc.SetActive(true);
        const IXMLNodeListPtr top = doc.ChildNodes();
        EXPECT_EQ(Names(top), c.top) << c.name;
        if (c.value) {
            const IXMLNodePtr decl = top->Nodes(0);
            EXPECT_EQ(decl->NodeType(), ntProcessingInstr) << c.name;
            EXPECT_EQ(U(decl->NodeValue().AsWideString()), c.value) << c.name;
            EXPECT_EQ(U(decl->Text()), c.value) << c.name;
            EXPECT_FALSE(decl->HasChildNodes()) << c.name;
            // The declaration node can be read like any processing instruction, but its value is
            // fixed: a new version has to be refused even though the text offered is well formed.
            EXPECT_THROW(decl->SetNodeValue(u"version=\"1.1\""), EXMLDocError) << c.name;
            EXPECT_EQ(top->Nodes(0), decl) << c.name;  // the same node object each time
        }
        // The text carries a declaration exactly when the tree has one.
        const auto lines = Lines(doc);
        // Ends the test on an empty listing, since the next line reads lines[0].
        ASSERT_FALSE(lines.empty());
        // Searching backwards from position 0 can match just at the start of the line, so this is
        // a prefix test. The two sides are compared as booleans: a declaration must be present
        // when one is expected and absent when none is.
        EXPECT_EQ(lines[0].rfind("<?xml", 0) == 0, c.value != nullptr) << c.name;
    }
}

// The declaration takes position 0 in the list, so a node added at the end of xml, r becomes the
// third. Inserting at 0 would put a node in front of the declaration, which XML does not allow; it
// is reported as an index out of bounds although the list does have an item 0.
TEST(Declaration, NewChildrenGoBehindIt) {
    Opened o("<?xml version=\"1.0\"?><r/>");
    const IXMLNodeListPtr top = o.doc.ChildNodes();
    top->Add(o.doc.CreateNode(u"after", ntComment));
    EXPECT_EQ(Names(top), (std::vector<std::string>{"xml", "r", "#comment"}));
    EXPECT_EQ(MessageOf<EXMLDocError>([&] { o.doc.DocumentNode()->AddChild(u"x", 0); }),
              "List index out of bounds (0)");
    EXPECT_EQ(Lines(o.doc), (std::vector<std::string>{"<?xml version=\"1.0\"?>", "<r/>", "<!--after-->"}));
}

// Every kind of node that is not simply libxml2's own: the declaration made
// up from the document's fields, the document type, entity references with
// the content of their entity, the document node. A walk down the child
// lists meets each node once, and HasChildNodes agrees with the list.
TEST(ChildList, AWalkMeetsEveryNodeOnceAndHasChildNodesAgrees) {
    // The entities are chosen to nest: e holds an element with text, t plain text, and n a
    // reference to t followed by an exclamation mark. The walk therefore has to go through a
    // reference inside a reference.
    TempDir dir;
    TXMLDocument doc;
    doc.SetFileName(W(dir.Write("kinds.xml",
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<!DOCTYPE html [<!ENTITY e \"<b k='v'>x</b>\"><!ENTITY t \"text\"><!ENTITY n \"&t;!\">]>\n"
                                "<!--c-->\n"
                                "<html xmlns=\"http://www.w3.org/1999/xhtml\">&e;<p>&e;&n;</p>&t;</html>")));
    doc.SetActive(true);
    std::vector<std::string> met;
    // Holds bare addresses, which identify nodes only as long as the objects exist; the vector
    // below keeps them alive for the whole walk.
    std::set<const IXMLNode*> seen;
    std::vector<IXMLNodePtr> held;  // a node object lives while held: no address is used twice
    std::vector<IXMLNodePtr> bs;
    // A std::function, because the lambda has to call itself by name. It goes depth first and
    // notes a node before its children, so the names come out in document order.
    std::function<void(const IXMLNodePtr&)> walk = [&](const IXMLNodePtr& node) {
        held.push_back(node);
        met.push_back(U(node->NodeName()));
        // insert reports false for an address already in the set. Returning at that point also
        // ends the walk if a child list ever led back to an ancestor, where it would otherwise
        // recurse without end.
        if (!seen.insert(node.get()).second) {
            ADD_FAILURE() << "met twice: " << met.back();
            return;
        }
        const IXMLNodeListPtr children = node->ChildNodes();
        EXPECT_EQ(node->HasChildNodes(), children->Count() > 0) << met.back();
        if (node->NodeName() == u"b") bs.push_back(node);
        for (int i = 0; i < children->Count(); ++i) {
            EXPECT_EQ(children->NodeTypeAt(i), children->Nodes(i)->NodeType()) << met.back() << " " << i;
            walk(children->Nodes(i));
        }
    };
    walk(doc.DocumentNode());
    // Behind the root element html, the first &e; gives e, b, #text. Then p holds a second e, b,
    // #text and &n;, which gives n, then t with its #text, then the #text for the exclamation
    // mark. The closing &t; gives t, #text. The first html in the list is the document type, the
    // second the element.
    EXPECT_EQ(met, (std::vector<std::string>{"#document", "xml", "html", "#comment", "html", "e", "b", "#text", "p", "e",
                                             "b", "#text", "n", "t", "#text", "#text", "t", "#text"}));
    // Each reference shows the entity's content as nodes of its own, read
    // like the originals and as read-only.
    ASSERT_EQ(bs.size(), 2u);
    // There are two b elements because &e; occurs twice, and the set of addresses has already
    // shown that they are different objects. Both must carry the text and the attribute from the
    // entity's declaration.
    for (const IXMLNodePtr& b : bs) {
        EXPECT_EQ(b->NodeType(), ntElement);
        EXPECT_EQ(b->Text(), u"x");
        EXPECT_EQ(b->Attributes(u"k").AsWideString(), u"v");
        EXPECT_THROW(b->AddChild(u"c"), EXMLDocError);
    }
    // A node without children still returns a list, so callers need no null check. Asking that
    // list for a position throws, while FindNode answers null.
    const IXMLNodePtr decl = doc.ChildNodes()->Nodes(0);
    EXPECT_EQ(decl->ChildNodes()->Count(), 0);
    EXPECT_THROW(decl->ChildNodes()->Nodes(0), EXMLDocError);
    EXPECT_EQ(decl->ChildNodes()->FindNode(u"html"), nullptr);
    // The tree itself is unchanged: the references are saved as written.
    EXPECT_NE(Joined(doc).find("<html xmlns=\"http://www.w3.org/1999/xhtml\">&e;<p>&e;&n;</p>&t;</html>"),
              std::string::npos)
        << Joined(doc);
}

// Blank means a text node made up of white space alone. In "<r>t <a/> <b/>" the space behind t
// belongs to a text with content and stays, while the space between a and b is a node of its own
// and goes. An inherited xml:space="preserve" keeps blanks until a descendant sets it to default,
// and CDATA sections are kept as they are.
TEST(WhiteSpace, NoBlankTextNodeIsKept) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> rootChildren;
    };
    const Case cases[] = {
        {"indentation between elements", "<r>\n  <a/>\n  <b/>\n</r>", {"a", "b"}},
        {"blank as the only content", "<r>   </r>", {}},
        {"blank behind text, between elements", "<r>t <a/> <b/>\r\n\t</r>", {"#text", "a", "b"}},
        {"a tab and CR LF", "<r>\t\r\n<a/></r>", {"a"}},
        {"kept under xml:space preserve", "<r xml:space=\"preserve\"> <a/> </r>", {"#text", "a", "#text"}},
        {"preserve ends at xml:space default", "<r xml:space=\"preserve\"><a xml:space=\"default\"> </a> </r>",
         {"a", "#text"}},
        {"a blank CDATA section is content", "<r><![CDATA[ ]]></r>", {"#cdata-section"}},
    };
    for (const Case& c : cases) {
        Opened o(c.text);
        EXPECT_EQ(Names(o.Root()->ChildNodes()), c.rootChildren) << c.name;
    }
    // Text with content keeps its spaces; the listing has no blanks between
    // elements.
    TempDir dir;
    TXMLDocument doc;
    doc.SetFileName(W(dir.Write("ws.xml", "<r>\n <c> x </c>\n <d/>\n</r>\n")));
    doc.SetActive(true);
    EXPECT_EQ(U(Child(doc.DocumentElement(), 0)->Text()), " x ");
    // Dropped blanks are gone from the tree, so saving cannot bring the indentation back: four
    // lines of input become one, with the spaces around x intact.
    EXPECT_EQ(Lines(doc), std::vector<std::string>{"<r><c> x </c><d/></r>"});
    // Under xml:space="preserve" nested elements keep their blanks too.
    Opened kept("<r xml:space=\"preserve\"><a> </a></r>");
    // The a element has no xml:space of its own and takes preserve from r, so its single blank
    // remains as a text child.
    EXPECT_EQ(Names(Child(kept.Root(), 0)->ChildNodes()), std::vector<std::string>{"#text"});
}

// The same text without the option would list a alone. The option works for the whole document,
// without any xml:space in it.
TEST(WhiteSpace, KeptWhenTheParseOptionsSaySo) {
    Opened o("<r> <a/> </r>", poPreserveWhiteSpace);
    EXPECT_EQ(Names(o.Root()->ChildNodes()), (std::vector<std::string>{"#text", "a", "#text"}));
}

// Null and empty are different answers: id="" gives an empty text, a missing attribute gives null.
// Names are matched as qualified names and with case, so p:y is found but y is not, and X does not
// find x. A namespace declaration can be read as an attribute too.
TEST(Attributes, NullWhenAbsentEmptyWhenEmpty) {
    Opened o("<r xmlns:p=\"urn:p\" id=\"\" x=\"1\" p:y=\"2\" xml:lang=\"de\" e=\"a&amp;b\"/>");
    const IXMLNodePtr r = o.Root();
    struct Case { const char* name; bool null; const char* text; };
    const Case cases[] = {
        {"id", false, ""}, {"x", false, "1"}, {"p:y", false, "2"}, {"y", true, ""},
        {"xml:lang", false, "de"}, {"e", false, "a&b"}, {"missing", true, ""}, {"X", true, ""},
        {"xmlns:p", false, "urn:p"},
    };
    for (const Case& c : cases) {
        const Variant value = r->Attributes(W(c.name));
        EXPECT_EQ(value.IsNull(), c.null) << c.name;
        // A null value is not converted, because reading it as text throws, as the check behind
        // the loop shows; the text in those cases is unused.
        if (!c.null) {
            EXPECT_EQ(U(value.AsWideString()), c.text) << c.name;
        }
    }
    // With the default options a caller has to test IsNull before converting, since a null value
    // does not quietly become an empty text. The cast to void discards a result that is not
    // needed.
    EXPECT_THROW((void)r->Attributes(u"missing").AsWideString(), EVariantTypeCastError);
    // Without doAttrNull an absent attribute reads as the empty text.
    o.doc.SetOptions(DefaultXMLDocOptions & ~doAttrNull);
    // The node was fetched before the option was switched off, so this also shows that options are
    // looked up at each read and need no reopening.
    EXPECT_FALSE(r->Attributes(u"missing").IsNull());
    EXPECT_EQ(r->Attributes(u"missing").AsWideString(), u"");
}

// Attributes are saved in the order of their first setting. Height is set second with 0 and again
// at the end with 100%, and is still expected between width and border.
TEST(Attributes, KeepTheOrderInWhichTheyAreSet) {
    Opened o("<r/>");
    const IXMLNodePtr table = o.Root()->AddChild(u"table");
    for (const char* name : {"width", "height", "border", "cellpadding", "cellspacing"})
        table->SetAttributes(W(name), u"0");
    table->SetAttributes(u"height", u"100%");  // an existing one keeps its place
    EXPECT_EQ(Lines(o.doc), std::vector<std::string>{
                                "<r><table width=\"0\" height=\"100%\" border=\"0\" cellpadding=\"0\" "
                                "cellspacing=\"0\"/></r>"});
}

// Callers pass plain characters, and escaping happens on saving: the four characters <&"> are
// written as four entity references and read back as the same four characters. Escaping a value
// beforehand would escape it twice.
TEST(Attributes, ValuesAreTextNotMarkup) {
    Opened o("<r/>");
    o.Root()->SetAttributes(u"v", u"<&\">");
    EXPECT_EQ(Lines(o.doc), std::vector<std::string>{"<r v=\"&lt;&amp;&quot;&gt;\"/>"});
    EXPECT_EQ(o.Root()->Attributes(u"v").AsWideString(), u"<&\">");
    // A name with a space, a prefix without a declaration in scope and a control character that
    // XML 1.0 cannot represent are all refused at the call, before they can spoil the saved text.
    EXPECT_THROW(o.Root()->SetAttributes(u"bad name", u"1"), EXMLDocError);
    EXPECT_THROW(o.Root()->SetAttributes(u"q:x", u"1"), EXMLDocError);  // undeclared prefix
    EXPECT_THROW(o.Root()->SetAttributes(u"v", u"\x01"), EXMLDocError);
    // The last refusal was aimed at the existing attribute v, so its old value must have survived
    // the attempt.
    EXPECT_EQ(Lines(o.doc), std::vector<std::string>{"<r v=\"&lt;&amp;&quot;&gt;\"/>"});
}

// A name without a prefix takes over both prefix and namespace from the parent: div under x:body
// becomes x:div in urn:x. A name with a prefix of its own keeps it, and the prefix is resolved
// through the declarations in scope, so y:div lands in urn:y and no new declaration is written.
TEST(AddChild, TakesTheParentsPrefixAndNamespace) {
    struct Case {
        const char* name;
        const char* text;
        const char* child;
        const char* nodeName;
        const char* ns;
        const char* listing;
    };
    const Case cases[] = {
        {"under an XHTML element", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body/></html>", "div", "div",
         kXhtmlNs, "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><div align=\"center\"/></body></html>"},
        {"under an element in no namespace", "<html><body/></html>", "div", "div", "",
         "<html><body><div align=\"center\"/></body></html>"},
        {"under a prefixed element", "<x:html xmlns:x=\"urn:x\"><x:body/></x:html>", "div", "x:div", "urn:x",
         "<x:html xmlns:x=\"urn:x\"><x:body><x:div align=\"center\"/></x:body></x:html>"},
        {"a prefix of its own", "<html xmlns=\"urn:d\" xmlns:y=\"urn:y\"><body/></html>", "y:div", "y:div", "urn:y",
         "<html xmlns=\"urn:d\" xmlns:y=\"urn:y\"><body><y:div align=\"center\"/></body></html>"},
    };
    for (const Case& c : cases) {
        Opened o(c.text);
        const IXMLNodePtr body = Child(o.Root(), 0);
        const IXMLNodePtr div = body->AddChild(W(c.child));
        // Attributes do not take over the parent's prefix as elements do: under x:div the listing
        // shows plain align. An attribute without a prefix is in no namespace.
        div->SetAttributes(u"align", u"center");
        EXPECT_EQ(U(div->NodeName()), c.nodeName) << c.name;
        EXPECT_EQ(U(div->NamespaceURI()), c.ns) << c.name;
        EXPECT_EQ(Lines(o.doc), std::vector<std::string>{c.listing}) << c.name;
        // The listing reads back with the child in the same namespace.
        TXMLDocument again;
        // The listing is parsed again by a second document, because a tree can report a namespace
        // that its saved text fails to declare. Reading it back proves that the text alone carries
        // it.
        again.XML().AddStrings(o.doc.XML());
        again.SetActive(true);
        EXPECT_EQ(U(Child(Child(again.DocumentElement(), 0), 0)->NamespaceURI()), c.ns) << c.name;
    }
}

TEST(AddChild, FramesNestUnderXhtmlWithoutDeclarations) {
    Opened o("<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><div id=\"TSPLAYAREAx\"/></body></html>");
    IXMLNodePtr node = Child(Child(o.Root(), 0), 0);
    // The node just added becomes the parent of the next one, so the namespace has to be passed on
    // through five levels that were all created in code.
    for (const char* name : {"div", "table", "tr", "td", "div"}) node = node->AddChild(W(name));
    node->SetText(u"x");
    const std::string listing = Joined(o.doc);
    EXPECT_NE(listing.find("<div id=\"TSPLAYAREAx\"><div><table><tr><td><div>x</div></td></tr></table></div></div>"),
              std::string::npos)
        << listing;
    // The search starts at the body tag, past the declaration on html, so any xmlns it finds would
    // be a repeated declaration on an added element.
    EXPECT_EQ(listing.find("xmlns", listing.find("<body>")), std::string::npos) << listing;
}

// Both the name and the place are checked: an unknown prefix, a name starting with a digit, an
// empty name, a parent that cannot have children, and position 5 in a list of one.
TEST(AddChild, RefusesWhatTheDomRefuses) {
    Opened o("<r xmlns:p=\"urn:p\"><!--c--></r>");
    EXPECT_THROW(o.Root()->AddChild(u"q:x"), EXMLDocError);  // undeclared prefix
    EXPECT_THROW(o.Root()->AddChild(u"1x"), EXMLDocError);
    EXPECT_THROW(o.Root()->AddChild(u""), EXMLDocError);
    EXPECT_THROW(Child(o.Root(), 0)->AddChild(u"x"), EXMLDocError);  // a comment holds no children
    EXPECT_THROW(o.Root()->AddChild(u"x", 5), EXMLDocError);
    // After five refusals the comment is still the sole child, so a failed call leaves no
    // half-inserted node behind.
    EXPECT_EQ(Names(o.Root()->ChildNodes()), std::vector<std::string>{"#comment"});
    // A position inside the list inserts there.
    o.Root()->AddChild(u"first", 0);
    EXPECT_EQ(Names(o.Root()->ChildNodes()), (std::vector<std::string>{"first", "#comment"}));
}

// XML allows one document element. There are three ways to add a top-level node, and all of them
// have to enforce this, with a message that names the document element.
TEST(DocumentElement, ASecondOneIsRefusedAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(TXMLDocument&)> addSecond;
    };
    const Case cases[] = {
        {"AddChild on the document object", [](TXMLDocument& d) { d.AddChild(u"second"); }},
        {"AddChild on the document node", [](TXMLDocument& d) { d.DocumentNode()->AddChild(u"second", -1); }},
        {"Add to the top-level list", [](TXMLDocument& d) { d.ChildNodes()->Add(d.CreateNode(u"second")); }},
    };
    for (const Case& c : cases) {
        TXMLDocument doc;
        doc.SetActive(true);
        doc.AddChild(u"root");
        // Taken before the attempt and compared after it along with a freshly fetched list, so
        // that neither the list a caller already holds nor the tree behind it may gain an entry.
        const IXMLNodeListPtr top = doc.ChildNodes();
        const auto listing = Lines(doc);
        const std::string message = MessageOf<EXMLDocError>([&] { c.addSecond(doc); });
        EXPECT_NE(message.find("document element"), std::string::npos) << c.name << ": " << message;
        EXPECT_EQ(top->Count(), 1) << c.name;
        EXPECT_EQ(doc.ChildNodes()->Count(), 1) << c.name;
        EXPECT_EQ(Lines(doc), listing) << c.name;
    }
}

// A document opened without any text is an empty tree that can be built up in code. Text is not
// allowed outside the document element, but a comment is, even while there is no element yet; it
// then stays in front of root.
TEST(DocumentElement, TopLevelTakesNoText) {
    TXMLDocument doc;
    doc.SetActive(true);
    EXPECT_THROW(doc.ChildNodes()->Add(doc.CreateNode(u"t", ntText)), EXMLDocError);
    doc.ChildNodes()->Add(doc.CreateNode(u"note", ntComment));
    doc.AddChild(u"root");
    EXPECT_EQ(Names(doc.ChildNodes()), (std::vector<std::string>{"#comment", "root"}));
}

// The event names the node that is about to change: the parent for an insertion, the element for
// an attribute or a new text, the comment for its own value, and the document node for the
// top-level list. SetText on c reports c, not the text node below it.
TEST(ChangeEvent, RaisedBeforeEveryChangeWithTheNodeAndKind) {
    struct Case {
        const char* name;
        std::function<void(TXMLDocument&, const IXMLNodePtr& root)> change;
        const char* node;  // the node the event names
        TNodeChange kind;
        const char* listing;
    };
    const Case cases[] = {
        {"AddChild", [](TXMLDocument&, const IXMLNodePtr& r) { r->AddChild(u"n"); }, "r", ncInsertChild,
         "<r><c>t</c><!--m--><n/></r>"},
        {"Add", [](TXMLDocument& d, const IXMLNodePtr& r) { r->ChildNodes()->Add(d.CreateNode(u"x", ntCData)); },
         "r", ncInsertChild, "<r><c>t</c><!--m--><![CDATA[x]]></r>"},
        {"SetAttributes", [](TXMLDocument&, const IXMLNodePtr& r) { r->SetAttributes(u"a", u"1"); }, "r",
         ncAddAttribute, "<r a=\"1\"><c>t</c><!--m--></r>"},
        {"SetText", [](TXMLDocument&, const IXMLNodePtr& r) { Child(r, 0)->SetText(u"u"); }, "c", ncUpdateValue,
         "<r><c>u</c><!--m--></r>"},
        {"SetNodeValue", [](TXMLDocument&, const IXMLNodePtr& r) { Child(r, 1)->SetNodeValue(u"v"); }, "#comment",
         ncUpdateValue, "<r><c>t</c><!--v--></r>"},
        {"Add to the top-level list",
         [](TXMLDocument& d, const IXMLNodePtr&) { d.ChildNodes()->Add(d.CreateNode(u"p", ntProcessingInstr, u"d")); },
         "#document", ncInsertChild, "<r><c>t</c><!--m--></r>|<?p d?>"},
    };
    for (const Case& c : cases) {
        TXMLDocument doc;
        doc.XML().Add("<r><c>t</c><!--m--></r>");
        doc.SetActive(true);
        const IXMLNodePtr root = doc.DocumentElement();
        // Saved before the handler is set, as the reference for what the handler should see.
        const std::string before = Joined(doc);
        struct Seen { std::string node; TNodeChange kind; std::string listing; };
        std::vector<Seen> seen;
        // The handler saves the document while a change is pending, so saving has to work at that
        // moment. It stores text instead of node pointers because the tree moves on after it
        // returns.
        doc.SetBeforeNodeChange([&](const IXMLNodePtr& node, TNodeChange kind) {
            // What the tree looks like while the handler runs: not changed yet.
            seen.push_back({U(node->NodeName()), kind, Joined(doc)});
        });
        c.change(doc, root);
        // Exactly one event per change, which also shows that CreateNode raises none: two of the
        // cases create a node inside the measured call. The assertion protects seen[0] below.
        ASSERT_EQ(seen.size(), 1u) << c.name;
        EXPECT_EQ(seen[0].node, c.node) << c.name;
        EXPECT_EQ(seen[0].kind, c.kind) << c.name;
        EXPECT_EQ(seen[0].listing, before) << c.name;
        std::string after;
        // Top-level nodes come out on lines of their own; joining them with a bar lets a case hold
        // its whole listing in one string.
        for (const auto& line : Lines(doc)) after += (after.empty() ? "" : "|") + line;
        EXPECT_EQ(after, c.listing) << c.name;
    }
}

// The event comes before the change, so an exception from the handler works as a veto. It must
// reach the caller with its message unaltered and leave both list and tree as they were.
TEST(ChangeEvent, AHandlerThatThrowsStopsTheChange) {
    TXMLDocument doc;
    doc.XML().Add("<r><c>t</c></r>");
    doc.SetActive(true);
    const IXMLNodePtr root = doc.DocumentElement();
    const IXMLNodeListPtr list = root->ChildNodes();
    // Created before the handler is set, so the attempt to add it is the sole thing the handler
    // can stop.
    const IXMLNodePtr cdata = doc.CreateNode(u"x", ntCData);
    doc.SetBeforeNodeChange([](const IXMLNodePtr&, TNodeChange) { throw EXMLDocError("refused"); });
    // The last entry goes through c to its text node t, which makes it a change of a text value in
    // place, unlike the SetText on the element above it.
    const std::vector<std::function<void()>> changes = {
        [&] { root->AddChild(u"n"); },
        [&] { list->Add(cdata); },
        [&] { root->SetAttributes(u"a", u"1"); },
        [&] { list->Nodes(0)->SetText(u"u"); },
        [&] { list->Nodes(0)->ChildNodes()->Nodes(0)->SetNodeValue(u"v"); },
    };
    for (const auto& change : changes) EXPECT_EQ(MessageOf<EXMLDocError>(change), "refused");
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(Lines(doc), std::vector<std::string>{"<r><c>t</c></r>"});
}

TEST(ChildList, AddAttachesThenListsAndReturnsTheIndex) {
    TXMLDocument doc;
    doc.SetActive(true);
    const IXMLNodePtr test = doc.AddChild(u"root")->AddChild(u"test");
    const IXMLNodeListPtr list = test->ChildNodes();
    // Starts at a count no list can have, so that 0 afterwards proves the handler has run.
    int countSeenByHandler = -1;
    doc.SetBeforeNodeChange([&](const IXMLNodePtr&, TNodeChange) { countSeenByHandler = list->Count(); });
    // Add returns the position of the new node: 0 in the empty list, then 1 for the comment.
    // During the first call the handler still counts 0 nodes, so the list grows after the event.
    // The angle brackets need no escaping inside a CDATA section.
    EXPECT_EQ(list->Add(doc.CreateNode(u"<><><><><><><>", ntCData)), 0);
    EXPECT_EQ(countSeenByHandler, 0);
    EXPECT_EQ(list->Add(doc.CreateNode(u"c", ntComment)), 1);
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(Lines(doc), std::vector<std::string>{"<root><test><![CDATA[<><><><><><><>]]><!--c--></test></root>"});
}

// Adding a node that already has a parent moves it instead of copying it. Both lists were fetched
// beforehand and have to follow: a drops to 0 and b gains x, as the very same node object.
TEST(ChildList, AddMovesANodeFromItsParent) {
    Opened o("<r><a><x/></a><b/></r>");
    const IXMLNodeListPtr a = Child(o.Root(), 0)->ChildNodes();
    const IXMLNodeListPtr b = Child(o.Root(), 1)->ChildNodes();
    const IXMLNodePtr x = a->Nodes(0);
    std::vector<TNodeChange> kinds;
    o.doc.SetBeforeNodeChange([&](const IXMLNodePtr&, TNodeChange kind) { kinds.push_back(kind); });
    EXPECT_EQ(b->Add(x), 0);
    EXPECT_EQ(a->Count(), 0);
    EXPECT_EQ(b->Nodes(0), x);
    // A move is announced as two events, the removal first and then the insertion, so a handler
    // that tracks contents sees the node leave before it arrives.
    EXPECT_EQ(kinds, (std::vector<TNodeChange>{ncRemoveChild, ncInsertChild}));
    EXPECT_EQ(Lines(o.doc), std::vector<std::string>{"<r><a/><b><x/></b></r>"});
    // A node cannot go into itself or below itself.
    EXPECT_THROW(x->ChildNodes()->Add(o.Root()), EXMLDocError);
    // The two attempts would form a ring, with the root below its own grandchild or x below
    // itself, and any walk through such a tree would not end. A null node is refused with the same
    // exception type.
    EXPECT_THROW(x->ChildNodes()->Add(x), EXMLDocError);
    EXPECT_THROW(b->Add(nullptr), EXMLDocError);
}

// A node belongs to the document that created it. That holds for a node not attached anywhere as
// well as for one in the other tree, so a detached node is no loophole.
TEST(ChildList, NodesFromAnotherDocumentAreRefused) {
    Opened one("<a/>");
    Opened two("<b/>");
    EXPECT_THROW(one.Root()->ChildNodes()->Add(two.doc.CreateNode(u"x")), EXMLDocError);
    EXPECT_THROW(one.Root()->ChildNodes()->Add(two.Root()), EXMLDocError);
    EXPECT_EQ(one.Root()->ChildNodes()->Count(), 0);
}

TEST(ChildList, PositionsOutOfRangeAreAClearError) {
    Opened o("<r><a/><b/></r>");
    const IXMLNodeListPtr list = o.Root()->ChildNodes();
    // The list has two items, so 2 is the first position past the end. The negative values check
    // that the index is compared as a signed number and appears as such in the message.
    for (int index : {-1, 2, 1000, INT32_MIN}) {
        EXPECT_EQ(MessageOf<EXMLDocError>([&] { list->Nodes(index); }), Format("List index out of bounds (%d)", index));
        EXPECT_EQ(MessageOf<EXMLDocError>([&] { list->NodeTypeAt(index); }),
                  Format("List index out of bounds (%d)", index));
    }
    // In an empty list even position 0 is out of range.
    const IXMLNodeListPtr empty = Child(o.Root(), 0)->ChildNodes();
    EXPECT_EQ(empty->Count(), 0);
    EXPECT_THROW(empty->Nodes(0), EXMLDocError);
}

// The list is fetched once, before the insertions, and must show them without being fetched again.
// From a alone it grows to first, a, b, #text. The positions shift, but the objects handed out
// earlier are still the ones returned.
TEST(ChildList, StaysInStepWithInsertionsMadeThroughTheObject) {
    Opened o("<r><a/></r>");
    const IXMLNodePtr root = o.Root();
    const IXMLNodeListPtr list = root->ChildNodes();
    const IXMLNodePtr a = list->Nodes(0);
    const IXMLNodePtr b = root->AddChild(u"b");
    const IXMLNodePtr first = root->AddChild(u"first", 0);
    root->ChildNodes()->Add(o.doc.CreateNode(u"t", ntText));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"first", "a", "b", "#text"}));
    EXPECT_EQ(list->Nodes(1), a);
    EXPECT_EQ(list->Nodes(2), b);
    EXPECT_EQ(list->Nodes(0), first);
    // Setting the text of an empty element lists its new text child.
    const IXMLNodeListPtr bList = b->ChildNodes();
    // The list was taken while b had no children. An empty text still makes a text node, so the
    // list goes from none to one.
    b->SetText(u"");
    EXPECT_EQ(Names(bList), std::vector<std::string>{"#text"});
}

// The xmlAddChild function of libxml2 merges a text node into neighbouring text and frees it,
// which would leave the added object pointing at freed memory. The nodes must therefore stay two
// in the tree, although the saved text ab no longer shows the border between them.
TEST(ChildList, TextNodesAddedSideBySideStaySeparate) {
    Opened o("<r>a</r>");
    const IXMLNodePtr added = o.doc.CreateNode(u"b", ntText);
    o.Root()->ChildNodes()->Add(added);
    EXPECT_EQ(o.Root()->ChildNodes()->Count(), 2);
    EXPECT_EQ(added->Text(), u"b");  // still its own node, still alive
    EXPECT_EQ(Lines(o.doc), std::vector<std::string>{"<r>ab</r>"});
}

// With an owner in no namespace, the full name is tried and then the local name, so b finds x:b.
// With an owner in a namespace, the local name must match and the namespace must be the owner's:
// under urn:d, a skips x:a at 0 and finds the element at 1. Names are compared with case,
// namespaces without.
TEST(FindNode, DomNameElseLocalNameInTheOwnersNamespace) {
    struct Case {
        const char* name;
        const char* text;
        const char* wanted;
        int found;  // position in the root's list, -1 for none
    };
    const Case cases[] = {
        {"no namespace: by DOM name", "<r xmlns:x=\"urn:x\"><a/><x:b/><c/></r>", "a", 0},
        {"no namespace: by qualified name", "<r xmlns:x=\"urn:x\"><a/><x:b/><c/></r>", "x:b", 1},
        {"no namespace: by local name", "<r xmlns:x=\"urn:x\"><a/><x:b/><c/></r>", "b", 1},
        {"names compare exactly", "<r><a/></r>", "A", -1},
        {"none of that name", "<r><root/><test/></r>", "kick", -1},
        {"other kinds by their DOM name", "<r><a/><!--c--></r>", "#comment", 1},
        {"owner's namespace only", "<r xmlns=\"urn:d\" xmlns:x=\"urn:x\"><x:a/><a/></r>", "a", 1},
        {"a name in another namespace is skipped", "<r xmlns=\"urn:d\" xmlns:x=\"urn:x\"><x:a/></r>", "x:a", -1},
        {"namespaces compare without case", "<r xmlns=\"URN:D\"><a xmlns=\"urn:d\"/></r>", "a", 0},
        {"no-namespace child of a namespaced owner", "<r xmlns=\"urn:d\"><a xmlns=\"\"/></r>", "a", -1},
    };
    for (const Case& c : cases) {
        Opened o(c.text);
        const IXMLNodeListPtr list = o.Root()->ChildNodes();
        const int count = list->Count();
        const IXMLNodePtr found = list->FindNode(W(c.wanted));
        // The branch keeps -1 away from Nodes, which would throw on it. A hit is compared by
        // object identity with the listed node, so an equal copy would not pass.
        if (c.found < 0)
            EXPECT_EQ(found, nullptr) << c.name;
        else
            EXPECT_EQ(found, list->Nodes(c.found)) << c.name;
        EXPECT_EQ(list->Count(), count) << c.name;  // nothing created
    }
}

// The document node is in no namespace, so its list is searched by DOM name, and the declaration
// is found under xml like any other node.
TEST(FindNode, OnTheTopLevelList) {
    Opened o("<?xml version=\"1.0\"?><!--c--><root/>");
    EXPECT_EQ(o.doc.ChildNodes()->FindNode(u"root"), o.Root());
    EXPECT_EQ(o.doc.ChildNodes()->FindNode(u"xml"), o.doc.ChildNodes()->Nodes(0));
    EXPECT_EQ(o.Root()->ChildNodes()->FindNode(u"kick"), nullptr);
}

// An element has a null NodeValue and gives its content through Text, while for a comment both
// return the same string with its spaces. For a processing instruction the target is the name and
// the data begins behind the separating space.
TEST(NodeText, ValuesAndTextOfEachKind) {
    Opened o("<r><e>inner</e><!-- spaced comment --><?target some data?><m>a<b/></m><empty/></r>");
    const IXMLNodeListPtr list = o.Root()->ChildNodes();
    EXPECT_EQ(list->Nodes(0)->Text(), u"inner");
    EXPECT_TRUE(list->Nodes(0)->NodeValue().IsNull());
    EXPECT_EQ(list->Nodes(1)->Text(), u" spaced comment ");
    EXPECT_EQ(list->Nodes(1)->NodeValue().AsWideString(), u" spaced comment ");
    EXPECT_EQ(list->Nodes(2)->NodeName(), u"target");
    EXPECT_EQ(list->Nodes(2)->Text(), u"some data");
    // The element m holds a text and an element, so it has no single text to return, and SetText
    // refuses it too because it would have to discard the b child. An element without children
    // simply reads as empty.
    EXPECT_THROW(list->Nodes(3)->Text(), EXMLDocError);  // not a single text node
    EXPECT_EQ(list->Nodes(4)->Text(), u"");
    EXPECT_THROW(list->Nodes(3)->SetText(u"x"), EXMLDocError);
}

// An empty text is not the same as no child: the empty text node makes the element save as
// <div></div>, whereas an element without children saves as <div/>.
TEST(NodeText, SetTextOnAnEmptyElementGivesOneTextChildEvenWhenEmpty) {
    Opened o("<r/>");
    const IXMLNodePtr div = o.Root()->AddChild(u"div");
    div->SetText(u"");
    ASSERT_EQ(div->ChildNodes()->Count(), 1);
    EXPECT_EQ(Child(div, 0)->NodeType(), ntText);
    EXPECT_EQ(Lines(o.doc), std::vector<std::string>{"<r><div></div></r>"});
    div->SetText(u"Main");
    // The second SetText changes the value of the existing text child, so the count stays at 1.
    EXPECT_EQ(div->ChildNodes()->Count(), 1);
    EXPECT_EQ(Lines(o.doc), std::vector<std::string>{"<r><div>Main</div></r>"});
}

// The third argument depends on the kind: for a processing instruction it is the data, for an
// element the namespace, which then appears as a declaration in the listing.
TEST(CreateNode, KindsAndTheirRules) {
    TXMLDocument doc;
    doc.SetActive(true);
    const IXMLNodePtr root = doc.AddChild(u"root");
    const IXMLNodeListPtr list = root->ChildNodes();
    // The sequence ]]> would end a CDATA section early, so it is split on saving: the first
    // section ends in a]] and the next begins with >b. In the list it is still one node, which is
    // why the count below is 5.
    list->Add(doc.CreateNode(u"a]]>b", ntCData));
    list->Add(doc.CreateNode(u"x<y", ntText));
    list->Add(doc.CreateNode(u"note", ntComment));
    list->Add(doc.CreateNode(u"pi", ntProcessingInstr, u"k=v"));
    list->Add(doc.CreateNode(u"e", ntElement, u"urn:e"));
    EXPECT_EQ(Lines(doc), std::vector<std::string>{"<root><![CDATA[a]]]]><![CDATA[>b]]>x&lt;y<!--note--><?pi k=v?>"
                                                   "<e xmlns=\"urn:e\"/></root>"});
    EXPECT_EQ(list->Nodes(4)->NamespaceURI(), u"urn:e");
    // What would make the listing unreadable is refused.
    EXPECT_THROW(doc.CreateNode(u"a--b", ntComment), EXMLDocError);
    EXPECT_THROW(doc.CreateNode(u"ends-", ntComment), EXMLDocError);
    EXPECT_THROW(doc.CreateNode(u"pi", ntProcessingInstr, u"?>"), EXMLDocError);
    // The target xml is reserved for the declaration, which is not created as a node. The checks
    // that follow refuse a vertical tab, half of a surrogate pair, and a second document node.
    EXPECT_THROW(doc.CreateNode(u"xml", ntProcessingInstr, u"version=\"1.0\""), EXMLDocError);
    EXPECT_THROW(doc.CreateNode(u"\x0b", ntText), EXMLDocError);
    EXPECT_THROW(doc.CreateNode(WideString(1, u'\xD800'), ntText), EXMLDocError);
    EXPECT_THROW(doc.CreateNode(u"a", ntDocument), EXMLDocError);
    EXPECT_EQ(list->Count(), 5);
}

// The pointers are declared outside the block so that they survive the document object. The nodes
// have to keep the tree alive between them, including cdata, which has no parent to hold it.
TEST(NodeLifetime, NodesOutliveTheirDocumentObject) {
    IXMLNodePtr root, cdata;
    IXMLNodeListPtr list;
    {
        TXMLDocument doc;
        doc.XML().Add("<r><a>t</a></r>");
        doc.SetActive(true);
        root = doc.DocumentElement();
        list = root->ChildNodes();
        cdata = doc.CreateNode(u"never added", ntCData);
        // Closing lets go of the tree before the object is destroyed, so both stages are covered:
        // nodes read after closing here, and after destruction below.
        doc.SetActive(false);
        EXPECT_EQ(U(root->NodeName()), "r");
    }
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Nodes(0)->Text(), u"t");
    // The tree is no longer the object's; it can still be worked on.
    root->AddChild(u"b");
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(cdata->Text(), u"never added");
}

// The handler runs in the middle of AddChild and takes the tree away from the document. The
// insertion still completes on the tree that root keeps alive, so root ends up with one child
// while the closed document keeps its stored text.
TEST(NodeLifetime, AHandlerMayCloseTheDocument) {
    TXMLDocument doc;
    doc.XML().Add("<r/>");
    doc.SetActive(true);
    const IXMLNodePtr root = doc.DocumentElement();
    doc.SetBeforeNodeChange([&](const IXMLNodePtr&, TNodeChange) { doc.SetActive(false); });
    root->AddChild(u"x");
    EXPECT_FALSE(doc.Active());
    EXPECT_EQ(root->ChildNodes()->Count(), 1);
    EXPECT_EQ(doc.XML().ToVector(), std::vector<std::string>{"<r/>"});  // closed: the stored text as it was
}

// The saved text contains just the reference, so a change made to the content below it would be
// lost on saving. Refusing it tells the caller at once.
TEST(Entities, InternalEntityContentIsReadOnly) {
    Opened o("<!DOCTYPE r [<!ENTITY e \"<b>x</b>\">]><r>&e;</r>");
    const IXMLNodePtr ref = Child(o.Root(), 0);
    EXPECT_EQ(ref->NodeType(), ntEntityRef);
    EXPECT_EQ(U(ref->NodeName()), "e");
    ASSERT_EQ(ref->ChildNodes()->Count(), 1);
    const IXMLNodePtr b = Child(ref, 0);
    EXPECT_EQ(U(b->NodeName()), "b");
    EXPECT_THROW(b->AddChild(u"c"), EXMLDocError);
    EXPECT_THROW(b->SetAttributes(u"a", u"1"), EXMLDocError);
    EXPECT_NE(Joined(o.doc).find("<r>&e;</r>"), std::string::npos);
}

// Each reference lists copies of its entity's content, so their number is
// bounded: libxml2 lets a small entity be referenced many times.
TEST(Entities, ReferencesStandForABoundedNumberOfNodes) {
    // The entity holds 50 elements with one letter each, which makes 100 nodes per reference. With
    // 1500 references the document could stand for 150000 nodes while its text stays small.
    std::string text = "<!DOCTYPE r [<!ENTITY e \"";
    for (int i = 0; i < 50; ++i) text += "<i>l</i>";
    text += "\">]><r>";
    for (int i = 0; i < 1500; ++i) text += "&e;";
    Opened o(text + "</r>");
    const IXMLNodeListPtr refs = o.Root()->ChildNodes();
    ASSERT_EQ(refs->Count(), 1500);
    // 1000 references of 100 nodes each are within the bound; listing one
    // again copies nothing.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(refs->Nodes(i)->ChildNodes()->Count(), 50) << i;
    // The total is exactly 100000 at this point, so counting the first reference a second time
    // would exceed the bound and throw here.
    EXPECT_EQ(refs->Nodes(0)->ChildNodes()->Count(), 50);
    // Position 1000 is the 1001st reference, and its 100 nodes would bring the total to 100100.
    // The references are listed without being charged; the cost arises when the children of one
    // are asked for.
    EXPECT_EQ(MessageOf<EXMLDocError>([&] { refs->Nodes(1000)->ChildNodes()->Count(); }),
              "The entity \"e\" is referenced too often: the document's entity references stand for more than "
              "100000 nodes");
    // The tree itself is untouched and saves as before.
    o.Root()->SetAttributes(u"k", u"v");
    // The 21 characters are the start tag with 9 and four references with 3 each. The last line is
    // taken because the document type stands in front of the root.
    EXPECT_EQ(Lines(o.doc).back().substr(0, 21), "<r k=\"v\">&e;&e;&e;&e;");
}

TEST(Encodings, SavedAsDeclaredWideOnesBecomeUtf8) {
    USE_LOCALE("C.UTF-8");
    TempDir dir;
    struct Case {
        const char* name;
        // A std::string and not a C string, because UTF-16 text has a zero byte in each ASCII
        // character.
        std::string bytes;
        std::vector<std::string> lines;
    };
    // UTF-16LE with a byte-order mark.
    auto utf16 = [](const std::u16string& text) {
        // The low byte goes first: a becomes 61 00, and the character U+6A21 becomes 21 6A.
        std::string bytes = "\xFF\xFE";
        for (char16_t c : text) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        return bytes;
    };
    const Case cases[] = {
        {"ISO-8859-1 stays ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>caf\xE9</a>\n",
         {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "<a>caf\xE9</a>"}},
        {"UTF-16 becomes UTF-8 with its declaration",
         utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<a>caf\u00E9 \u6A21</a>\n"),
         {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<a>caf\xC3\xA9 \xE6\xA8\xA1</a>"}},
        {"UTF-8 declared stays UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xE6\xA8\xA1</a>",
         {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<a>\xE6\xA8\xA1</a>"}},
    };
    for (const Case& c : cases) {
        TXMLDocument doc;
        doc.SetFileName(W(dir.Write("e.xml", c.bytes)));
        doc.SetActive(true);
        // The lines hold the bytes of the document's own encoding, not of the locale: under a
        // UTF-8 locale the ISO-8859-1 case still expects the single byte E9.
        EXPECT_EQ(Lines(doc), c.lines) << c.name;
    }
}

// libxml2 hands some names to a converter other than iconv (ICU on Debian),
// which reads well but drops characters and breaks the markup when it
// writes: such a document is saved in UTF-8, its declaration naming UTF-8.
TEST(Encodings, NamesOnlyAnotherConverterKnowsAreSavedInUtf8) {
    USE_LOCALE("C.UTF-8");
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        // Selects the way in: a file read by the parser, or text already stored in the document.
        bool fromFile;
        const char* body;  // the saved body, after the declaration
    };
    const Case cases[] = {
        {"a character the declared encoding lacks",
         "<?xml version=\"1.0\" encoding=\"ISO8-859-1\"?><html><body><p>&#x4E2D;</p><div id=\"TSPLAYAREAx\">y</div></body></html>",
         true, "<html><body><p>\xE4\xB8\xAD</p><div id=\"TSPLAYAREAx\">y</div></body><div align=\"center\"/></html>"},
        {"read through that converter", "<?xml version=\"1.0\" encoding=\"x-mac-roman\"?><a>caf\x8E</a>", true,
         "<a>caf\xC3\xA9<div align=\"center\"/></a>"},
        {"a stored text whose id holds replaced bytes",
         FixtureBytes("fuzz/icu-encoding-name-invalid-utf8-id.xml"), false, nullptr},
        {"a stored text naming HTML, which libxml2 can only write",
         "<?xml version=\"1.0\" encoding=\"HTML\"?><a>caf\xC3\xA9</a>", false, "<a>caf\xC3\xA9<div align=\"center\"/></a>"},
    };
    for (const Case& c : cases) {
        TXMLDocument doc;
        // The body expectations show what must survive: the reference &#x4E2D; becomes the UTF-8
        // bytes E4 B8 AD instead of being dropped, and the byte 8E is decoded as an accented e and
        // written as C3 A9.
        if (c.fromFile) {
            doc.SetFileName(W(dir.Write("e.xml", c.bytes)));
        } else {
            doc.XML().SetText(c.bytes);
        }
        doc.SetActive(true);
        doc.DocumentElement()->AddChild(u"div")->SetAttributes(u"align", u"center");  // a change: saved anew
        const auto lines = Lines(doc);
        // Both the declaration and the body are read by position below. The fixture case has no
        // expected body and relies on the comparison after reading back.
        ASSERT_GE(lines.size(), 2u) << c.name;
        EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>") << c.name;
        if (c.body) {
            EXPECT_EQ(lines[1], c.body) << c.name;
        }
        // What was saved reads back as the same tree.
        TXMLDocument again;
        for (const auto& line : lines) again.XML().Add(line);
        again.SetActive(true);
        // Changed alike, both give the same text.
        again.DocumentElement()->SetAttributes(u"k", u"v");
        doc.DocumentElement()->SetAttributes(u"k", u"v");
        // Both documents went through the same change, so a difference in their listings means
        // that something was lost or altered between saving and reading.
        EXPECT_EQ(Lines(again), Lines(doc)) << c.name;
    }
}

// The text has no declaration, and a lone byte E9 in front of a tag is not valid UTF-8, the
// default of XML. It can be read as U+00E9 just because stored text is taken to be in the code
// page of the locale set above.
TEST(Encodings, StoredTextIsReadInTheLocalesCodePage) {
    USE_LOCALE("de_DE.ISO-8859-1");
    TXMLDocument doc;
    doc.XML().Add("<a>caf\xE9</a>");
    doc.SetActive(true);
    EXPECT_EQ(doc.DocumentElement()->Text(), u"caf\u00E9");
}

}  // namespace
