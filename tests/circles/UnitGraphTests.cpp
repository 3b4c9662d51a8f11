// The check for circles between units: what the scanner reads from a file,
// the edges of both kinds it makes from a tree, the circles it finds (also
// against a model on generated trees), and the program that the suite runs
// over the real tree.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <random>
#include <set>

#include "tests/circles/UnitGraph.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

namespace {

using Names = std::vector<std::string>;

// Each row is scanned by itself and its four lists are compared as vectors, so the order in which
// names appear in the text and any repeat count too. A function with a body at namespace scope is
// expected in both the declared and the defined list, as Inline is, while a member defined outside
// its class, such as C::Base, is expected in the defined list alone.
TEST(ScanFile, ReadsWhatStandsAtNamespaceScope) {
    struct Case {
        const char* what;
        const char* text;
        // In the same order as the fields of TFileFacts, since the rows below are filled in by
        // position.
        Names includes, declared, defined, classes;
    };
    // The rows pair what must be read with text that resembles it. G returns
    // std::function<void(int x)>, so the first parenthesis after a name does not mark the
    // function; Foo<T>::bar is expected as Foo::bar, without its template arguments; Raw stands
    // inside a raw string and must not show up at all.
    const Case cases[] = {
        {"quoted includes only, not in comments or texts",
         "#include \"a/B.h\"\n#include <vector>\n  #  include \"C.h\" // \"D.h\"\n// #include \"E.h\"\n"
         "/* #include \"F.h\" */ const char* t = \"#include \\\"G.h\\\"\";\n",
         {"a/B.h", "C.h"}, {}, {}, {}},
        {"free functions declared",
         "void F(int);\nstd::function<void(int x)> G(X y);\n[[noreturn]] void H();\nextern \"C\" int M(char*);\n"
         "AnsiString Format(const char* f, ...) __attribute__((format(printf, 1, 2)));\n"
         "bool operator==(const A&, const A&);\ntemplate <class T> void T1(T t);\n"
         "namespace ns { void N(); namespace inner { int I(); } }\nconstexpr bool Inline(char c) { return c > 'a'; }\n",
         {}, {"F", "G", "H", "M", "Format", "operator==", "T1", "ns::N", "ns::inner::I", "Inline"}, {"Inline"}, {}},
        {"what is no function",
         "using F = std::function<void(int)>;\ntypedef void (*P)(int);\ninline constexpr int X = f(1);\n"
         "extern int v;\nstatic void S();\nnamespace { void A(); int B() { return 0; } }\n"
         "enum E { a = f(1), b };\nMACRO(x);\nconst char* t = \"void Q();\";\n// void R();\n"
         "static_assert(sizeof(int) == 4);\nconst auto l = [](int) { return 1; };\n",
         {}, {}, {}, {}},
        {"classes, with their members left in them",
         "class A : public B { void m(); friend void fr(); struct Inner {}; };\nstruct N;\n"
         "template <class T> class Tm { T t; };\nstruct TWebBrowser::Impl : I, std::enable_shared_from_this<Impl> {\n"
         "  void f() {}\n};\nnamespace ns { union U { int i; }; }\nenum class K { a };\n",
         {}, {}, {}, {"A", "Tm", "TWebBrowser::Impl", "ns::U"}},
        {"definitions of free functions and members",
         "TForm::TForm(X* o) : Base(o), m_(new W(this)), n_{1} { go(); }\nTForm::~TForm() {}\n"
         "HRESULT A::B::Navigate(int i) { return 0; }\nnamespace ns { int F() { return 0; } }\n"
         "static int G() { return 1; }\nint main(int argc, char** argv) { return 0; }\n"
         "bool operator==(const A& a, const A& b) { return true; }\nconst X* C::Base() const { return b_; }\n"
         "std::string Y() { return {}; }\ntemplate <class T> T Foo<T>::bar() { return {}; }\n"
         "extern \"C\" { int Z() { return 0; } }\nconst char* r = R\"(void Raw() {})\";\n",
         {}, {"ns::F", "main", "operator==", "Y", "Z"},
         {"TForm::TForm", "TForm::~TForm", "A::B::Navigate", "ns::F", "main", "operator==", "C::Base", "Y",
          "Foo::bar", "Z"},
         {}},
    };
    for (const Case& c : cases) {
        // Names the row in each failure message, because all rows share the same four checks.
        SCOPED_TRACE(c.what);
        const TFileFacts facts = ScanFile(c.text);
        // EXPECT rather than ASSERT, so one run shows every list that differs, for this row and
        // the later ones.
        EXPECT_EQ(facts.includes, c.includes);
        EXPECT_EQ(facts.declaredFunctions, c.declared);
        EXPECT_EQ(facts.definedFunctions, c.defined);
        EXPECT_EQ(facts.classes, c.classes);
    }
}

using Edges = std::set<std::pair<std::string, std::string>>;

// Reduces the graph to its (from, to) pairs. The set makes the comparison independent of the order
// of the edges, and the reasons are left to Why.
Edges EdgesOf(const TUnitGraph& graph) {
    Edges edges;
    for (const TUnitEdge& e : graph.edges) edges.insert({e.from, e.to});
    return edges;
}

// Gives the reason of the first edge between the two units, or the text "no edge". A row can
// therefore also demand that an edge is absent by expecting that text, as the last row does for
// a/Y to a/X.
std::string Why(const TUnitGraph& graph, const std::string& from, const std::string& to) {
    for (const TUnitEdge& e : graph.edges)
        if (e.from == from && e.to == to) return e.why;
    return "no edge";
}

TEST(BuildUnitGraph, BothKindsOfEdge) {
    struct Case {
        const char* what;
        std::vector<TTreeFile> files;
        Names units;
        Edges edges;
        std::array<std::string, 3> why;  // from, to and the reason of one edge
        // The units of each expected circle; empty when the tree has none.
        std::vector<Names> circles;
    };
    // Two rows hold rules that are easy to break. The include of gone.h matches no file of the
    // tree and must give neither a unit nor an edge. Document.cpp has no header of its own and
    // defines what Doc.h declares, so it is counted in x/Doc: its include of Other.h becomes an
    // edge of x/Doc, and its include of Doc.h stays within the unit and makes none.
    const Case cases[] = {
        {"a source includes another unit's header, relative to its folder or to the top",
         {{"a/X.h", "void X();"}, {"a/X.cpp", "#include \"Y.h\"\n#include \"b/Z.h\"\n#include \"gone.h\"\n"},
          {"a/Y.h", ""}, {"b/Z.h", ""}},
         {"a/X", "a/Y", "b/Z"}, {{"a/X", "a/Y"}, {"a/X", "b/Z"}}, {"a/X", "b/Z", "a/X.cpp includes b/Z.h"}, {}},
        {"two units that include each other",
         {{"a/X.h", ""}, {"a/X.cpp", "#include \"a/Y.h\"\n"}, {"a/Y.h", "#include \"a/X.h\"\n"}},
         {"a/X", "a/Y"}, {{"a/X", "a/Y"}, {"a/Y", "a/X"}}, {"a/Y", "a/X", "a/Y.h includes a/X.h"}, {{"a/X", "a/Y"}}},
        {"a header declares a free function that another unit's source defines",
         {{"v/Forms.h", "void RegisterStandardClasses();\n"}, {"v/Forms.cpp", "#include \"v/Forms.h\"\n"},
          {"v/Registration.cpp", "#include \"v/Forms.h\"\nvoid RegisterStandardClasses() {}\n"},
          {"v/Registration.h", "int Other();"}},
         {"v/Forms", "v/Registration"}, {{"v/Forms", "v/Registration"}, {"v/Registration", "v/Forms"}},
         {"v/Forms", "v/Registration", "v/Forms.h declares RegisterStandardClasses, which v/Registration.cpp defines"},
         {{"v/Forms", "v/Registration"}}},
        {"a header declares a class whose member another unit's source defines",
         {{"a/X.h", "namespace n { class C { void m(); }; }"}, {"a/Y.h", ""},
          {"a/Y.cpp", "namespace n { void C::m() {} }"}},
         {"a/X", "a/Y"}, {{"a/X", "a/Y"}}, {"a/X", "a/Y", "a/X.h declares class n::C, whose member m a/Y.cpp defines"}, {}},
        {"a source without a header of its own belongs to the header it implements",
         {{"x/Doc.h", "class TDoc { void Open(); };\nstd::string DocPath();\n"}, {"x/Other.h", "void O();"},
          {"x/Other.cpp", "void O() {}"},
          {"x/Document.cpp", "#include \"x/Other.h\"\n#include \"x/Doc.h\"\nvoid TDoc::Open() {}\n"
                             "std::string DocPath() { return {}; }\n"},
          {"x/main.cpp", "#include \"x/Doc.h\"\nint main() { return 0; }"}},
         {"x/Doc", "x/Other", "x/main"}, {{"x/Doc", "x/Other"}, {"x/main", "x/Doc"}},
         {"x/Doc", "x/Other", "x/Document.cpp includes x/Other.h"}, {}},
        {"internal functions of the same name make no edge",
         {{"a/X.h", "void F();\nvoid G();"}, {"a/X.cpp", "void F() {}\nvoid G() {}"},
          {"a/Y.cpp", "static void F() {}\nnamespace { void G() {} }\n// void F() {}\n"}, {"a/Y.h", ""}},
         {"a/X", "a/Y"}, {}, {"a/Y", "a/X", "no edge"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TUnitGraph graph = BuildUnitGraph(c.files);
        // Compared as a vector, so the order of the units must match as well.
        EXPECT_EQ(graph.units, c.units);
        EXPECT_EQ(EdgesOf(graph), c.edges);
        EXPECT_EQ(Why(graph, c.why[0], c.why[1]), c.why[2]);
        std::vector<Names> circles;
        // Keeps the unit names alone; the path of a circle is checked in the tests below.
        for (const TUnitCircle& circle : FindCircles(graph)) circles.push_back(circle.units);
        EXPECT_EQ(circles, c.circles);
    }
}

// A circle of three units made from both kinds of edge: two includes and one class whose member
// another unit's source defines. Alone depends on System but nothing depends on Alone, so it must
// stay out of the circle.
TEST(FindCircles, GivesOneCircleEdgeByEdge) {
    const TUnitGraph graph = BuildUnitGraph({
        {"r/System.h", "class Variant { AnsiString AsAnsi() const; };\n"},
        {"r/System.cpp", ""},
        {"r/CodePage.h", "#include \"r/System.h\"\n"},
        {"r/Text.h", ""},
        {"r/Text.cpp", "#include \"r/CodePage.h\"\nAnsiString Variant::AsAnsi() const { return {}; }\n"},
        {"r/Alone.h", "#include \"r/System.h\"\n"},
    });
    const std::vector<TUnitCircle> circles = FindCircles(graph);
    // ASSERT, since the lines below index into the circle and its path.
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(circles[0].units, (Names{"r/CodePage", "r/System", "r/Text"}));
    ASSERT_EQ(circles[0].path.size(), 3u);
    // The path is expected to start at the first unit in sorted order. Each row's second name is
    // the next row's first, and the last row leads back to r/CodePage.
    const std::string want[][3] = {
        {"r/CodePage", "r/System", "r/CodePage.h includes r/System.h"},
        {"r/System", "r/Text", "r/System.h declares class Variant, whose member AsAnsi r/Text.cpp defines"},
        {"r/Text", "r/CodePage", "r/Text.cpp includes r/CodePage.h"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(circles[0].path[i].from, want[i][0]);
        EXPECT_EQ(circles[0].path[i].to, want[i][1]);
        EXPECT_EQ(circles[0].path[i].why, want[i][2]);
    }
    // The edge from Alone is in the graph, so its absence from the circle is the work of
    // FindCircles and not of a lost edge.
    EXPECT_EQ(Why(graph, "r/Alone", "r/System"), "r/Alone.h includes r/System.h");
}

// Generated trees: each pair of units joined by nothing, an include, a free
// function or a class member, with look-alikes that must make no edge. The
// units on circles are compared with those that a transitive closure of the
// generated edges puts on one.
TEST(FindCircles, AgreesWithAClosureOnGeneratedTrees) {
    // The seeds are fixed and the number sequence of std::mt19937 is set by the standard, so a
    // seed named in a failure builds the same tree again.
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        // From 2 to 8 units: the remainder is 0 to 6.
        const int n = 2 + static_cast<int>(random() % 7);
        std::vector<std::string> header(static_cast<std::size_t>(n)), source(static_cast<std::size_t>(n));
        // edge[a][b] is the model's record that unit a depends on unit b. It is filled while the
        // texts are written, without using the scanner.
        std::vector<std::vector<bool>> edge(static_cast<std::size_t>(n), std::vector<bool>(static_cast<std::size_t>(n)));
        auto unit = [](int i) { return "lib/U" + std::to_string(i); };
        // Gives each ordered pair of units a name of its own (f1, f2 and so on), so that a
        // declaration written for one pair cannot be matched by a definition written for another.
        int serial = 0;
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) {
                if (a == b) continue;
                const std::string name = "f" + std::to_string(++serial);
                auto& ha = header[static_cast<std::size_t>(a)];
                auto& sa = source[static_cast<std::size_t>(a)];
                auto& sb = source[static_cast<std::size_t>(b)];
                // Cases 0 to 3 make an edge, 4 writes look-alikes and 5 to 7 write nothing, so
                // about half of the pairs are joined.
                switch (random() % 8) {
                    // The include may stand in the header or in the source of a: either one makes
                    // the whole unit depend on b.
                    case 0: (random() % 2 ? ha : sa) += "#include \"" + unit(b) + ".h\"\n"; break;
                    // Written without the folder, so that it has to be found beside the including
                    // file.
                    case 1: sa += "#include \"U" + std::to_string(b) + ".h\"\n"; break;
                    case 2:
                        // a declares and b defines, so the edge runs from a to b although neither
                        // text includes the other. The parameter has parentheses of its own inside
                        // the list, which the scanner has to step over.
                        ha += "namespace ns { int " + name + "(const std::function<void(int)>& f); }\n";
                        sb += "namespace ns {\nint " + name + "(const std::function<void(int)>& f) { return 1; }\n}\n";
                        break;
                    case 3:
                        ha += "class C" + name + " : public Base<int> {\npublic:\n    void m(int x);\n};\n";
                        sb += "void C" + name + "::m(int x) { if (x) { return; } }\n";
                        break;
                    case 4:
                        // Look-alikes: an internal definition, a comment, a text.
                        ha += "void " + name + "();\n";
                        // The real definition is in a's own source, so the declaration leads to no
                        // other unit. The static and the unnamed-namespace copies in b must not be
                        // taken for it, and the include of a's header in b's comment and text
                        // would, if read, make an edge from b to a.
                        sa += "void " + name + "() {}\n";
                        sb += "static void " + name + "() {}\nnamespace {\nvoid " + name + "() {}\n}\n// #include \"" +
                              unit(a) + ".h\"\nconst char* t" + name + " = \"#include \\\"" + unit(a) + ".h\\\"\";\n";
                        // Goes on with the loop over b and so skips the line after the switch that
                        // records an edge; the cases that end in break reach that line.
                        continue;
                    default: continue;
                }
                edge[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = true;
            }
        std::vector<TTreeFile> files;
        // Each unit gets both files even if a text is empty, so every source has a header of its
        // own and is never assigned to another unit by what it defines.
        for (int i = 0; i < n; ++i) {
            files.push_back({unit(i) + ".h", header[static_cast<std::size_t>(i)]});
            files.push_back({unit(i) + ".cpp", source[static_cast<std::size_t>(i)]});
        }

        // The model: which generated edges there are, and the closure.
        Edges edges;
        // Starts as the direct edges and grows into "a leads to b in one or more steps". The edges
        // themselves stay unchanged for the comparison.
        auto reach = edge;
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                if (edge[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)]) edges.insert({unit(a), unit(b)});
        // Warshall's closure: k has to be the outer loop, so that after each round the paths
        // through units 0 to k are known. For the edges 0 to 1, 1 to 2 and 2 to 0, k=0 adds 2 to
        // 1, k=1 adds 0 to 2 and 2 to 2, and k=2 completes the rest.
        for (int k = 0; k < n; ++k)
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b)
                    if (reach[static_cast<std::size_t>(a)][static_cast<std::size_t>(k)] &&
                        reach[static_cast<std::size_t>(k)][static_cast<std::size_t>(b)])
                        reach[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = true;
        // No pair with a == b was generated, so the diagonal starts out false; it is true here
        // just for a unit that leads back to itself through others.
        std::set<std::string> onCircle;
        for (int a = 0; a < n; ++a)
            if (reach[static_cast<std::size_t>(a)][static_cast<std::size_t>(a)]) onCircle.insert(unit(a));

        const TUnitGraph graph = BuildUnitGraph(files);
        // ASSERT, because circles found in a graph with other edges could not be compared with the
        // model's.
        ASSERT_EQ(EdgesOf(graph), edges);
        std::set<std::string> found;
        for (const TUnitCircle& circle : FindCircles(graph)) {
            found.insert(circle.units.begin(), circle.units.end());
            // The path is a circle through units of the set.
            ASSERT_FALSE(circle.path.empty());
            // The remainder wraps the last edge round to the first: with three edges, i=2 is
            // compared with edge 0, which closes the circle. The edges are looked up in the
            // model's set, not in the graph under test.
            for (std::size_t i = 0; i < circle.path.size(); ++i) {
                EXPECT_TRUE(edges.count({circle.path[i].from, circle.path[i].to}));
                EXPECT_EQ(circle.path[i].to, circle.path[(i + 1) % circle.path.size()].from);
            }
        }
        EXPECT_EQ(found, onCircle);
    }
}

// Creates the folders on the way and replaces a file that exists, which the test below uses to
// change its tree. The stream is a temporary, so the file is closed before the next statement
// starts a program that reads it.
void Write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Runs the program on one tree twice, with a circle and after it is undone, and then on a folder
// that does not exist. The three exit statuses differ: 1 for a circle, 0 for none, 2 for a run
// that could not be done, so a caller can tell a finding from a failure.
TEST(UnitCirclesProgram, FailsOnACircleAndNamesIt) {
    const ScratchFolder tree;
    Write(tree.path / "lib" / "Forms.h", "void RegisterStandardClasses();\n");
    Write(tree.path / "lib" / "Forms.cpp", "#include \"Forms.h\"\n");
    Write(tree.path / "lib" / "Registration.cpp", "#include \"lib/Forms.h\"\nvoid RegisterStandardClasses() {}\n");
    Write(tree.path / "lib" / "Registration.h", "");
    Write(tree.path / "other" / "Main.cpp", "#include \"lib/Forms.h\"\nint main() { return 0; }\n");

    // The arguments are the top of the tree and then the folders to read. The five files make
    // three units, lib/Forms, lib/Registration and other/Main; the three dependencies are the two
    // of the circle and the one from Main to Forms.
    const ProgramRun circle = RunProgram({UNIT_CIRCLES, tree.path.string(), "lib", "other"}, {});
    EXPECT_EQ(circle.status, "exit status 1");
    EXPECT_EQ(circle.out,
              "circle of 2 units: lib/Forms lib/Registration\n"
              "  lib/Forms -> lib/Registration: lib/Forms.h declares RegisterStandardClasses, which "
              "lib/Registration.cpp defines\n"
              "  lib/Registration -> lib/Forms: lib/Registration.cpp includes lib/Forms.h\n"
              "5 files, 3 units, 3 dependencies, 1 circle\n");

    // Mended: the declaration moves to the unit that defines it.
    Write(tree.path / "lib" / "Forms.h", "");
    // Registration.cpp now defines what its own header declares, so the edge from Forms is gone.
    // The includes of Forms.h by Registration.cpp and Main.cpp remain, which makes the two
    // dependencies expected below.
    Write(tree.path / "lib" / "Registration.h", "void RegisterStandardClasses();\n");
    const ProgramRun mended = RunProgram({UNIT_CIRCLES, tree.path.string(), "lib", "other"}, {});
    EXPECT_EQ(mended.status, "exit status 0");
    EXPECT_EQ(mended.out, "5 files, 3 units, 2 dependencies, 0 circles\n");
    EXPECT_EQ(mended.err, "");

    const ProgramRun missing = RunProgram({UNIT_CIRCLES, tree.path.string(), "nowhere"}, {});
    EXPECT_EQ(missing.status, "exit status 2");
    // A part of the message is enough here; the whole of it is printed if the check fails.
    EXPECT_NE(missing.err.find("no folder"), std::string::npos) << missing.err;
}

}  // namespace
