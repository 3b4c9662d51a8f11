// ExpandPlayAreas against the same expansion written with the node
// operations one by one (child list, count, node type, item, name, attribute,
// AddChild, SetAttributes, SetText), with BeforeNodeChange handlers that look at every
// node they are given and, seeded, change the tree while it is walked: both
// must raise the same events on nodes in the same state, end the same way
// and leave the same tree. And the frames, which share their attributes,
// each change on their own.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "template/PlayAreas.h"
#include "tests/support/ScopedLocale.h"
#include "tests/template/TemplateFixture.h"
#include "tests/template/TemplateGenerator.h"

namespace {

using namespace template_model;

// The expansion through the node operations, step by step.
void FrameByOperations(const IXMLNodePtr& block) {
    const IXMLNodePtr outer = block->AddChild(u"div", -1);
    outer->SetAttributes(u"align", u"center");
    const IXMLNodePtr table = outer->AddChild(u"table", -1);
    table->SetAttributes(u"width", u"100%");
    table->SetAttributes(u"height", u"100%");
    table->SetAttributes(u"border", u"1");
    table->SetAttributes(u"cellpadding", u"0");
    table->SetAttributes(u"cellspacing", u"0");
    const IXMLNodePtr cell = table->AddChild(u"tr", -1)->AddChild(u"td", -1);
    const IXMLNodePtr inner = cell->AddChild(u"div", -1);
    inner->SetAttributes(u"align", u"center");
    const AnsiString id = block->Attributes(u"id");
    inner->SetText(AnsiToWide(ReplaceFirst(id, PlayAreaPrefix, "")));
}

void ExpandByOperations(const IXMLNodePtr& node) {
    const IXMLNodeListPtr children = node->ChildNodes();
    const int count = children->Count();
    for (int i = 0; i < count; ++i) {
        const TNodeType type = children->NodeTypeAt(i);
        if (type != ntElement && type != ntEntityRef && type != ntDocument && type != ntDocFragment) continue;
        const IXMLNodePtr child = children->Nodes(i);
        if (type == ntElement && child->NodeName() == u"div") {
            const AnsiString id = child->Attributes(u"id");
            if (StartsStr(PlayAreaPrefix, id)) {
                FrameByOperations(child);
                continue;
            }
        }
        ExpandByOperations(child);
    }
}

// What a handler sees of a node: its name, the attributes of a frame and
// the id, and its number of children.
std::string Snapshot(const IXMLNodePtr& node) {
    std::string seen = WideToUtf8(node->NodeName());
    for (const char16_t* name : {u"id", u"align", u"width", u"height", u"border", u"cellpadding", u"cellspacing"}) {
        const Variant value = node->Attributes(name);
        seen += value.IsNull() ? " -" : " " + WideToUtf8(value.AsWideString());
    }
    return seen + " #" + std::to_string(node->ChildNodes()->Count());
}

// A handler that writes down every event and, when mutateOneIn is not 0,
// about once in that many events changes the tree: in a child list a few
// levels below the document element it moves a child to the end, or into
// the node it is told of, or adds a play area at the end.
struct Handler {
    TXMLDocument* xml = nullptr;
    std::mt19937 random;
    unsigned mutateOneIn = 0;
    std::string log;
    bool inside = false;

    void operator()(const IXMLNodePtr& node, TNodeChange change) {
        log += std::to_string(static_cast<int>(change)) + " " + Snapshot(node) + "\n";
        if (inside || mutateOneIn == 0 || random() % mutateOneIn != 0) return;
        inside = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{inside};
        // A list somewhere down from the document element, most likely one
        // the walk is in.
        const IXMLNodePtr root = xml->DocumentElement();
        IXMLNodePtr owner = root;
        for (unsigned depth = random() % 4; depth > 0; --depth) {
            const IXMLNodeListPtr children = owner->ChildNodes();
            const int count = children->Count();
            if (count == 0) break;
            const IXMLNodePtr child = children->Nodes(static_cast<int>(random() % static_cast<unsigned>(count)));
            if (child->NodeType() != ntElement || !child->HasChildNodes()) break;
            owner = child;
        }
        const IXMLNodeListPtr list = owner->ChildNodes();
        const int count = list->Count();
        switch (random() % 3) {
            case 0:  // to the end of its list
                if (count > 0) list->Add(list->Nodes(static_cast<int>(random() % static_cast<unsigned>(count))));
                break;
            case 1:  // into the node being changed, out of its list
                if (count > 0)
                    node->ChildNodes()->Add(list->Nodes(static_cast<int>(random() % static_cast<unsigned>(count))));
                break;
            default:
                owner->AddChild(u"div")->SetAttributes(u"id", u"TSPLAYAREAlate");
                break;
        }
    }
};

struct Outcome {
    std::string log, error, tree;
};

Outcome Expand(const std::string& path, unsigned seed, unsigned mutateOneIn, bool byOperations) {
    auto xml = OpenFile(path);
    Handler handler;
    handler.xml = xml.get();
    handler.random.seed(seed);
    handler.mutateOneIn = mutateOneIn;
    xml->SetBeforeNodeChange([&handler](const IXMLNodePtr& node, TNodeChange change) { handler(node, change); });
    Outcome outcome;
    try {
        if (byOperations)
            ExpandByOperations(xml->DocumentNode());
        else
            ExpandPlayAreas(xml->DocumentNode());
    } catch (const Exception& error) {
        outcome.error = error.Message();
    }
    xml->SetBeforeNodeChange(nullptr);
    outcome.log = std::move(handler.log);
    outcome.tree = Serialised(*xml);
    return outcome;
}

TEST(FrameWalk, HandlersSeeAndChangeWhatTheNodeOperationsShowThem) {
    USE_LOCALE("C.UTF-8");
    constexpr int kTemplates = 200;
    const unsigned base = BaseSeed("FRAME_WALK_SEED", 20261219u);
    Coverage seen;
    TempFile file("");
    int failures = 0, mutated = 0, stoppedByAnError = 0;
    for (int i = 0; i < kTemplates && failures < 5; ++i) {
        const unsigned seed = base + static_cast<unsigned>(i);
        TemplateGenerator generator(seed, seen);
        const std::string utf8 = generator.Make();
        file.Write(generator.Latin1() ? Latin1Bytes(utf8) : utf8);
        // Every template once with a handler that only looks, once with one
        // that changes the tree now and then.
        for (const unsigned mutateOneIn : {0u, 1u + seed % 7u}) {
            const Outcome expected = Expand(file.Path(), seed, mutateOneIn, true);
            const Outcome walked = Expand(file.Path(), seed, mutateOneIn, false);
            mutated += mutateOneIn != 0 && expected.tree != Expand(file.Path(), seed, 0, true).tree;
            stoppedByAnError += !expected.error.empty();
            if (walked.log != expected.log || walked.error != expected.error || walked.tree != expected.tree) {
                ++failures;
                ADD_FAILURE() << "seed " << seed << " (rerun with FRAME_WALK_SEED=" << seed << "), handler changing "
                              << (mutateOneIn ? "one event in " + std::to_string(mutateOneIn) : "nothing")
                              << "\ntemplate:\n" << utf8 << "\nerror: walk \"" << walked.error << "\", operations \""
                              << expected.error << "\"\nevents of the walk:\n" << walked.log
                              << "events of the operations:\n" << expected.log << "tree of the walk:\n"
                              << walked.tree << "tree of the operations:\n" << expected.tree;
            }
        }
    }
    // The handlers changed trees, and some walks ended with an error.
    EXPECT_GT(mutated, kTemplates / 4) << "base seed " << base;
    EXPECT_GT(stoppedByAnError, 0) << "base seed " << base;
}

// The frames of one walk share their attributes until one of them changes.
TEST(FrameWalk, AFrameChangedByItsNodesChangesAlone) {
    USE_LOCALE("C.UTF-8");
    auto xml = OpenText(
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><div id=\"TSPLAYAREAa\"/><div id=\"TSPLAYAREAb\"/>"
        "<div id=\"TSPLAYAREAc\"/></body></html>");
    ExpandPlayAreas(xml->DocumentNode());
    const IXMLNodeListPtr blocks = xml->DocumentElement()->ChildNodes()->Nodes(0)->ChildNodes();
    auto outerOf = [&](int block) { return blocks->Nodes(block)->ChildNodes()->Nodes(0); };
    auto tableOf = [&](int block) { return outerOf(block)->ChildNodes()->Nodes(0); };
    tableOf(0)->SetAttributes(u"border", u"2");    // changes one of them
    tableOf(1)->SetAttributes(u"summary", u"b");   // adds one behind them
    outerOf(2)->SetAttributes(u"align", u"left");  // the one of the outer block
    EXPECT_EQ(tableOf(0)->Attributes(u"border").AsWideString(), u"2");
    EXPECT_EQ(tableOf(1)->Attributes(u"border").AsWideString(), u"1");
    EXPECT_EQ(tableOf(2)->Attributes(u"border").AsWideString(), u"1");
    EXPECT_TRUE(tableOf(0)->Attributes(u"summary").IsNull());
    EXPECT_TRUE(tableOf(2)->Attributes(u"summary").IsNull());

    auto frame = [](const std::string& name, const std::string& outerAlign, const std::string& border,
                    const std::string& more) {
        return "<div id=\"TSPLAYAREA" + name + "\"><div align=\"" + outerAlign +
               "\"><table width=\"100%\" height=\"100%\" border=\"" + border +
               "\" cellpadding=\"0\" cellspacing=\"0\"" + more + "><tr><td><div align=\"center\">" + name +
               "</div></td></tr></table></div></div>";
    };
    EXPECT_EQ(Serialised(*xml), Canonical("<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>" +
                                          frame("a", "center", "2", "") + frame("b", "center", "1", " summary=\"b\"") +
                                          frame("c", "left", "1", "") + "</body></html>"));
    // A second walk frames anew, behind the frames that changed.
    ExpandPlayAreas(xml->DocumentNode());
    EXPECT_EQ(blocks->Nodes(0)->ChildNodes()->Count(), 2);
    EXPECT_EQ(blocks->Nodes(0)->ChildNodes()->Nodes(1)->ChildNodes()->Nodes(0)->Attributes(u"border").AsWideString(),
              u"1");
}

// Where the document type declares attributes (one of them an ID), each
// frame gets attributes of its own, as the node operations give them.
TEST(FrameWalk, DeclaredAttributesAreEachFramesOwn) {
    USE_LOCALE("C.UTF-8");
    const std::string text =
        "<!DOCTYPE html [<!ATTLIST table width ID #IMPLIED border CDATA \"1\">]>"
        "<html><body><div id=\"TSPLAYAREAa\"/><div id=\"TSPLAYAREAb\"/></body></html>";
    auto walked = OpenText(text), operated = OpenText(text);
    ExpandPlayAreas(walked->DocumentNode());
    ExpandByOperations(operated->DocumentNode());
    EXPECT_EQ(Serialised(*walked), Serialised(*operated));
    const IXMLNodeListPtr blocks = walked->DocumentElement()->ChildNodes()->Nodes(0)->ChildNodes();
    auto tableOf = [&](int block) { return blocks->Nodes(block)->ChildNodes()->Nodes(0)->ChildNodes()->Nodes(0); };
    tableOf(1)->SetAttributes(u"width", u"50%");
    EXPECT_EQ(tableOf(0)->Attributes(u"width").AsWideString(), u"100%");
    EXPECT_EQ(tableOf(1)->Attributes(u"width").AsWideString(), u"50%");
}

}  // namespace
