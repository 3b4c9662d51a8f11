// The form description reader on components of the tests' own: the class
// registry and the binding of components, properties, fields and handlers.
// No window is made.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "vcl/core/FormBinder.h"

namespace {

using TObject = TComponent;

// Components of the tests' own, registered under names of their own.
struct TThing : TComponent {
    using TComponent::TComponent;
    // The setters below write these fields, and the defaults show that a property was never
    // applied: 0, false, empty or null.
    int size = 0;
    WideString label;
    AnsiString caption;
    AnsiString kind;
    std::vector<AnsiString> style;
    std::vector<WideString> lines;
    std::vector<uint8_t> data;
    bool on = false;
    // Set by the factories in RootClass from the parent they are handed. A root is built by the
    // test itself, so its own parent stays null.
    TComponent* parent = nullptr;
    std::function<void(TObject*)> onPoke;
    void SetSize(int v) { size = v; }
    void SetLabel(const WideString& v) { label = v; }
    void SetCaption(const AnsiString& v) { caption = v; }
    void SetOn(bool v) { on = v; }
    void SetOnPoke(std::function<void(TObject*)> h) { onPoke = std::move(h); }
    // The check comes before the assignment, so a refused value leaves size as it was. The plain
    // Exception has no position in it: for "Strict = -1" the reader must add the file, line and
    // property name, as ErrorsNameWhatIsWrong expects.
    void SetStrict(int v) {
        if (v < 0) throw Exception("must not be negative");
        size = v;
    }
};

// One list for the whole process, filled by the hook that RootClass sets. It is not emptied
// between tests, so a test that compares it has to clear it before reading.
std::vector<std::string>& LoadedOrder() {
    static std::vector<std::string> order;
    return order;
}

// Registers the test classes on the first call and returns the root's class on each call.
// Descriptions can name TStreamTestBox and TStreamTestBase only after it has run. The classes form
// a chain, root to box to base, so a root takes Size from the base and the other properties from
// the box.
const TComponentClass& RootClass() {
    // The static's initialiser does the registering, so properties and hook are added once however
    // often RootClass is called. The reference is kept because the box needs the base's address.
    static TComponentClass& base = [] () -> TComponentClass& {
        TComponentClass& c = RegisterComponentClass("TStreamTestBase", nullptr, [](TComponent* owner, TComponent* parent) {
            auto* t = new TThing(owner);
            t->parent = parent;
            return t;
        });
        IntegerProperty(c, "Size", &TThing::SetSize);
        // Set on the base alone, yet it also runs for boxes and for the root, whose classes
        // descend from it.
        c.OnLoaded([](TComponent& t) { LoadedOrder().push_back(t.Name()); });
        return c;
    }();
    static TComponentClass& box = [] () -> TComponentClass& {
        TComponentClass& c = RegisterComponentClass("TStreamTestBox", &base, [](TComponent* owner, TComponent* parent) {
            auto* t = new TThing(owner);
            t->parent = parent;
            return t;
        });
        // Only the box and its descendants may hold components. The base lacks this, which is why
        // an object nested in a TStreamTestBase gives "Inner cannot hold other components".
        c.AcceptsChildren();
        WideStringProperty(c, "Label", &TThing::SetLabel);
        BooleanProperty(c, "On", &TThing::SetOn);
        IntegerProperty(c, "Strict", &TThing::SetStrict);
        EventProperty(c, "OnPoke", &TThing::SetOnPoke);
        AnsiStringProperty(c, "Caption", &TThing::SetCaption);
        // A property without a ready-made helper gets the raw value and the reader that converts
        // it. The cast holds because both factories make a TThing and the root derives from one.
        c.Property("Kind", [](TComponent& t, const TStreamValue& v, const TReader& r) {
            static_cast<TThing&>(t).kind = r.Identifier(v);
        });
        c.Property("Style", [](TComponent& t, const TStreamValue& v, const TReader& r) {
            static_cast<TThing&>(t).style = r.Set(v);
        });
        c.Property("Lines", [](TComponent& t, const TStreamValue& v, const TReader& r) {
            static_cast<TThing&>(t).lines = r.Strings(v);
        });
        c.Property("Data", [](TComponent& t, const TStreamValue& v, const TReader& r) {
            static_cast<TThing&>(t).data = r.Binary(v);
        });
        return c;
    }();
    (void)box;
    // Named in descriptions, but made by no factory.
    RegisterComponentClass("TStreamTestAbstract", &base, nullptr);
    // Not registered: it is handed to ReadComponent directly. It needs no factory, since the
    // caller has already made the root.
    static TComponentClass root("TStreamTestRoot", &box, nullptr);
    return root;
}

// Plays the form: Inner is to be filled with the component of that name, and Poke counts its calls
// so that a test can tell which object a handler was bound to.
struct TRootThing : TThing {
    using TThing::TThing;
    TThing* Inner = nullptr;
    int pokes = 0;
    void Poke(TObject*) { ++pokes; }
    // Takes an int where OnPoke passes a TObject*, so binding it must fail with "Handler Count
    // does not fit event OnPoke".
    void Count(int) {}
};

// The name given here is the one a description's root must carry. "object R: TStreamTestRoot" is
// refused although the class passed beside this table bears that very name.
const TPublishedTable& RootTable() {
    static const TPublishedTable table = TPublishedTable("TRootThing")
                                             .Field("Inner", &TRootThing::Inner)
                                             .Handler("Poke", &TRootThing::Poke)
                                             .Handler("Count", &TRootThing::Count);
    return table;
}

TEST(FormReader, CreatesAppliesBindsAndRunsTheLoadedHooks) {
    // Another test may have read components before this one, and their names would still be in the
    // list.
    LoadedOrder().clear();
    TRootThing root;
    // "size" and "poke" are in lower case on purpose, while the registered names are Size and
    // Poke.
    ReadComponent(root, RootClass(), RootTable(),
                  "object Root: TRootThing\n"
                  "  size = 3\n"
                  "  Label = 'top'\n"
                  "  object Outer: TStreamTestBox\n"
                  "    On = True\n"
                  "    OnPoke = poke\n"
                  "    object Inner: TStreamTestBase\n"
                  "      Size = 7\n"
                  "    end\n"
                  "  end\n"
                  "end\n",
                  "Good.dfm");
    EXPECT_EQ(root.Name(), "Root");
    EXPECT_EQ(root.size, 3) << "names compare without regard to case";
    EXPECT_EQ(root.label, u"top");
    // Inner counts here although it is nested in Outer: nesting decides the parent, not the owner.
    ASSERT_EQ(root.ComponentCount(), 2) << "every component is owned by the root";
    auto* outer = static_cast<TThing*>(root.FindComponent("Outer"));
    ASSERT_TRUE(outer && root.Inner);
    EXPECT_TRUE(outer->on);
    EXPECT_EQ(outer->parent, &root);
    EXPECT_EQ(root.Inner->parent, outer) << "a nested component's parent is the one it is nested in";
    EXPECT_EQ(root.Inner->size, 7);
    ASSERT_TRUE(outer->onPoke);
    outer->onPoke(outer);
    EXPECT_EQ(root.pokes, 1);
    // The root's hook runs last, after those of the components in it, although its description
    // begins first.
    EXPECT_EQ(LoadedOrder(), (std::vector<std::string>{"Outer", "Inner", "Root"}));
}

// Reads in binary mode so that the bytes reach the reader unchanged. A gtest ASSERT cannot be used
// in a function that returns a value, so a missing file records a failure and yields an empty
// text.
std::string Fixture(const char* name) {
    std::ifstream in(std::string(VCL_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FormReader, EveryKindOfValueReachesItsProperty) {
    TRootThing root;
    ReadComponent(root, RootClass(), RootTable(), Fixture("EveryKind.dfm"), "EveryKind.dfm");
    EXPECT_EQ(root.size, 16);
    EXPECT_EQ(root.label, u"D:\\Works\\\u663E\u793A\\t.htm");
    EXPECT_EQ(root.caption, "it's");
    EXPECT_EQ(root.kind, "clBtnFace");
    EXPECT_EQ(root.style, (std::vector<AnsiString>{"fsBold", "fsItalic"}));
    EXPECT_EQ(root.lines, (std::vector<WideString>{u"Memo1", u"two"}));
    EXPECT_EQ(root.data, (std::vector<uint8_t>{0x0A, 0x0B, 0xFF}));
    auto* outer = static_cast<TThing*>(root.FindComponent("Outer"));
    ASSERT_TRUE(outer && root.Inner);
    EXPECT_FALSE(outer->on);
    EXPECT_EQ(root.Inner->size, -7);
    ASSERT_TRUE(outer->onPoke);
    outer->onPoke(outer);
    EXPECT_EQ(root.pokes, 1);
}

// A message starts with the file and, where one line is to blame, its number. The missing Inner
// has no line, as that is a fault of the description as a whole.
TEST(FormReader, ErrorsNameWhatIsWrong) {
    struct Case {
        const char* text;
        const char* message;
    };
    // The cases for On, Size and Strict have no Inner either, yet expect the property's error: a
    // bad value is reported before the search for missing components. 3000000000 is beyond the
    // 2147483647 that a 32-bit int can hold.
    const Case cases[] = {
        {"object R: TRootThing\n  object Inner: TStreamTestBase\n    Label = 'x'\n  end\nend\n",
         "Err.dfm(3): Error reading Inner.Label: Property Label does not exist in TStreamTestBase"},
        {"object R: TRootThing\n  object Inner: TStreamTestBase\n    object X: TStreamTestBase\n    end\n  end\nend\n",
         "Err.dfm(3): Inner cannot hold other components"},
        {"object R: TRootThing\n  object Inner: TNoSuchClass\n  end\nend\n", "Err.dfm(2): Class TNoSuchClass not found"},
        {"object R: TRootThing\n  object Inner: TStreamTestBase\n  end\n  object A: TStreamTestAbstract\n  end\nend\n",
         "Err.dfm(4): Class TStreamTestAbstract cannot be created from a description"},
        {"object R: TRootThing\n  OnPoke = Count\n  object Inner: TStreamTestBase\n  end\nend\n",
         "Err.dfm(2): Error reading R.OnPoke: Handler Count does not fit event OnPoke"},
        {"object R: TRootThing\n  OnPoke = 'Poke'\n  object Inner: TStreamTestBase\n  end\nend\n",
         "Err.dfm(2): Error reading R.OnPoke: an identifier expected, not a text"},
        {"object R: TRootThing\n  On = 1\nend\n", "Err.dfm(2): Error reading R.On: True or False expected"},
        {"object R: TRootThing\n  Size = 3000000000\nend\n", "Err.dfm(2): Error reading R.Size: 3000000000 is out of range"},
        {"object R: TRootThing\n  Strict = -1\nend\n", "Err.dfm(2): Error reading R.Strict: must not be negative"},
        {"object R: TRootThing\nend\n", "Err.dfm: TRootThing.Inner has no component in the description"},
        {"object R: TStreamTestRoot\nend\n", "Err.dfm(1): The description is of TStreamTestRoot, not of TRootThing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new root for each case, so that nothing a failed read has already set or created
        // reaches the next one.
        TRootThing root;
        try {
            ReadComponent(root, RootClass(), RootTable(), c.text, "Err.dfm");
            // Records the failure without leaving the loop, so the remaining cases still run. An
            // exception of another type is not caught here and fails the test.
            ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST(FormReader, PublishedComponentsAloneAreReadWithoutTheForm) {
    // The root's own properties and the other components are not looked at,
    // not even when nothing could read them.
    (void)RootClass();  // registers the classes
    TRootThing root;
    // No class for the root is passed, only the table. Inner's class is looked up by name in the
    // registry, hence the call to RootClass above.
    ReadPublishedComponents(root, RootTable(),
                            "object Root: TRootThing\n"
                            "  NoSuchProperty = 3\n"
                            "  object Other: TNoSuchClass\n"
                            "    object Deeper: TStreamTestAbstract\n"
                            "    end\n"
                            "  end\n"
                            "  object Inner: TStreamTestBox\n"
                            "    Label = 'kept'\n"
                            "    OnPoke = Poke\n"
                            "  end\n"
                            "end\n",
                            "Some.dfm");
    EXPECT_EQ(root.Name(), "Root");
    EXPECT_EQ(root.size, 0);
    // Only Inner was made. Other, with its unknown class, and Deeper, whose class has no factory,
    // would each have raised an error if the reader had tried to create them.
    ASSERT_EQ(root.ComponentCount(), 1);
    ASSERT_TRUE(root.Inner);
    EXPECT_EQ(root.Inner->label, u"kept");
    ASSERT_TRUE(root.Inner->onPoke);
    root.Inner->onPoke(root.Inner);
    EXPECT_EQ(root.pokes, 1) << "handlers are bound to the root";

    struct Case {
        const char* text;
        const char* message;
    };
    // In the first case Inner sits inside Outer and counts as missing, for only the root's direct
    // children are considered here. ReadComponent does bind a nested Inner, as the first test
    // shows.
    const Case cases[] = {
        {"object R: TRootThing\n  object Outer: TStreamTestBox\n    object Inner: TStreamTestBase\n    end\n  end\nend\n",
         "Err.dfm: TRootThing.Inner has no component in the description"},
        {"object R: TRootThing\n  object Inner: TStreamTestBase\n    Label = 'x'\n  end\nend\n",
         "Err.dfm(3): Error reading Inner.Label: Property Label does not exist in TStreamTestBase"},
        {"object R: TStreamTestRoot\nend\n", "Err.dfm(1): The description is of TStreamTestRoot, not of TRootThing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TRootThing other;
        try {
            ReadPublishedComponents(other, RootTable(), c.text, "Err.dfm");
            ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

// The registry outlives the test, so the name is one that no other test here uses.
TEST(FormReader, TheFirstRegistrationOfANameStays) {
    const TComponentClass& first = RegisterComponentClass("TStreamTestOnce", nullptr, nullptr);
    // Differs from the first call in case and in its base class, yet must return the same object
    // and not a second class.
    const TComponentClass& second = RegisterComponentClass("tstreamtestonce", &first, nullptr);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(FindComponentClass("TSTREAMTESTONCE"), &first);
    // An unknown name gives null, not an exception. The "Class TNoSuchClass not found" error
    // arises when a description is read.
    EXPECT_EQ(FindComponentClass("TStreamTestNever"), nullptr);
}

}  // namespace
