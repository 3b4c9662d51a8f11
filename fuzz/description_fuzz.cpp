// Fuzzes the stored form description reader: the input bytes are parsed as a
// description; a tree that parses is written out again and must parse to the
// same tree; then the binder builds a form of stand-in components from it,
// with the class and handler names of the program's own form.
//
// Build and run (from the top folder):
//   san="-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer"
//   cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
//     -DWORKBENCH_LOGIC_ONLY=ON -DWORKBENCH_BENCH=OFF -DWORKBENCH_FUZZ=ON \
//     -DCMAKE_CXX_FLAGS="$san" -DCMAKE_C_FLAGS="$san" -DCMAKE_EXE_LINKER_FLAGS="$san"
//   cmake --build build-fuzz --target description_fuzz -j2
//   mkdir -p form-corpus && cp app/Unit2.dfm app/PreviewForm.dfm form-corpus/
//   build-fuzz/fuzz/description_fuzz -dict=fuzz/description.dict -max_len=8192 -max_total_time=300 \
//     form-corpus tests/vcl/fixtures
// (-fork=6 runs six workers.)
// An input that it finds failing is kept as a test in tests/vcl/, the input
// itself under tests/vcl/fixtures/fuzz/.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "vcl/core/FormBinder.h"

namespace {

const AnsiString Source = "Fuzz.dfm";

using TObject = TComponent;

// A component that takes every kind of value.
struct TStandIn : TComponent {
    using TComponent::TComponent;
    std::function<void(TObject*)> onClick;
    void SetInt(int) {}
    void SetWide(const WideString&) {}
    void SetAnsi(const AnsiString&) {}
    void SetFlag(bool) {}
    void SetOnClick(std::function<void(TObject*)> handler) { onClick = std::move(handler); }
    void SetOnChange(std::function<void(TObject*, int)>) {}
    void SetPositive(int v) {
        if (v < 0) throw Exception("must not be negative");
    }
};

struct TFuzzForm : TStandIn {
    using TStandIn::TStandIn;
    TStandIn* XML = nullptr;
    TStandIn* Button1 = nullptr;
    TStandIn* Memo1 = nullptr;
    int clicks = 0;
    void Click(TObject*) { ++clicks; }
    void Change(TObject*, int) {}
};

const TComponentClass* FormClass = nullptr;

// The form class publishes some of the fields and handlers of the program's
// form; it takes the class name that the description gives, so that every
// description that parses goes on to be bound.
TPublishedTable Published(const AnsiString& className) {
    return TPublishedTable(className)
        .Field("XML", &TFuzzForm::XML)
        .Field("Button1", &TFuzzForm::Button1)
        .Field("Memo1", &TFuzzForm::Memo1)
        .Handler("FormCreate", &TFuzzForm::Click)
        .Handler("Button1Click", &TFuzzForm::Click)
        .Handler("Button2Click", &TFuzzForm::Click)
        .Handler("XMLBeforeNodeChange", &TFuzzForm::Change);
}

// The stand-in classes, registered as the window library registers its own:
// a base that reads the properties of the program's form and that, like the
// form class, cannot be created from a description; containers and leaves
// under the names that the program's form uses.
void RegisterStandIns() {
    TComponentClass& base = RegisterComponentClass("TControl", nullptr, nullptr);
    for (const char* name : {"Left", "Top", "Width", "Height", "TabOrder", "Font.Height", "PixelsPerInch", "TextHeight"})
        IntegerProperty(base, name, &TStandIn::SetInt);
    for (const char* name : {"FileName", "DOMVendorDesc"}) WideStringProperty(base, name, &TStandIn::SetWide);
    for (const char* name : {"Caption", "Text", "Font.Name"}) AnsiStringProperty(base, name, &TStandIn::SetAnsi);
    BooleanProperty(base, "Visible", &TStandIn::SetFlag);
    BooleanProperty(base, "KeyPreview", &TStandIn::SetFlag);
    IntegerProperty(base, "Tag", &TStandIn::SetPositive);
    EventProperty(base, "OnClick", &TStandIn::SetOnClick);
    EventProperty(base, "OnCreate", &TStandIn::SetOnClick);
    EventProperty(base, "BeforeNodeChange", &TStandIn::SetOnChange);
    for (const char* name : {"Align", "Position", "OnKeyDown"})
        base.Property(name, [](TComponent&, const TStreamValue& v, const TReader& r) { r.Identifier(v); });
    for (const char* name : {"Color", "Font.Charset", "Font.Color"})
        base.Property(name, [](TComponent&, const TStreamValue& v, const TReader& r) {
            if (v.kind != TStreamValue::Kind::Integer) r.Identifier(v);
        });
    base.Property("Font.Style", [](TComponent&, const TStreamValue& v, const TReader& r) { r.Set(v); });
    base.Property("Lines.Strings", [](TComponent&, const TStreamValue& v, const TReader& r) { r.Strings(v); });
    base.Property("ControlData", [](TComponent&, const TStreamValue& v, const TReader& r) { r.Binary(v); });

    for (const char* name : {"TButton", "TMemo", "TEdit", "TWebBrowser", "TXMLDocument", "TErrorBar"})
        RegisterComponentClass(name, &base, [](TComponent* owner, TComponent*) { return new TStandIn(owner); });
    RegisterComponentClass("TPanel", &base, [](TComponent* owner, TComponent*) { return new TStandIn(owner); })
        .AcceptsChildren();
    FormClass = &RegisterComponentClass("TForm", &base, nullptr).AcceptsChildren();
}

// The text of a tree, in the description's format, every text as character
// codes apart from plain ASCII.
void WriteValue(std::string& out, const TStreamValue& v) {
    switch (v.kind) {
        case TStreamValue::Kind::Integer: out += std::to_string(v.integer); break;
        case TStreamValue::Kind::String: {
            if (v.string.empty()) out += "''";
            bool quoted = false;
            for (const char16_t c : v.string) {
                const bool plain = c >= 0x20 && c < 0x7F;
                if (plain != quoted) out += '\'';
                quoted = plain;
                if (plain) {
                    out += static_cast<char>(c);
                    if (c == '\'') out += '\'';
                } else {
                    out += '#' + std::to_string(static_cast<unsigned>(c));
                }
            }
            if (quoted) out += '\'';
            break;
        }
        case TStreamValue::Kind::Identifier: out += v.identifier; break;
        case TStreamValue::Kind::Set:
            out += '[';
            for (std::size_t i = 0; i < v.set.size(); ++i) out += (i ? ", " : "") + v.set[i];
            out += ']';
            break;
        case TStreamValue::Kind::List:
            out += '(';
            for (const TStreamValue& item : v.list) {
                out += "\n ";
                WriteValue(out, item);
            }
            out += ')';
            break;
        case TStreamValue::Kind::Binary:
            out += '{';
            for (const uint8_t b : v.binary) {
                out += "0123456789ABCDEF"[b >> 4];
                out += "0123456789ABCDEF"[b & 15];
            }
            out += '}';
            break;
    }
}

void WriteObject(std::string& out, const TStreamObject& o) {
    out += "object " + o.name + ": " + o.className + "\n";
    for (const TStreamProperty& p : o.properties) {
        out += p.name + " = ";
        WriteValue(out, p.value);
        out += '\n';
    }
    for (const TStreamObject& child : o.children) WriteObject(out, child);
    out += "end\n";
}

bool SameValue(const TStreamValue& a, const TStreamValue& b) {
    if (a.kind != b.kind || a.integer != b.integer || a.string != b.string || a.identifier != b.identifier ||
        a.set != b.set || a.binary != b.binary || a.list.size() != b.list.size())
        return false;
    for (std::size_t i = 0; i < a.list.size(); ++i)
        if (!SameValue(a.list[i], b.list[i])) return false;
    return true;
}

bool SameTree(const TStreamObject& a, const TStreamObject& b) {
    if (a.name != b.name || a.className != b.className || a.properties.size() != b.properties.size() ||
        a.children.size() != b.children.size())
        return false;
    for (std::size_t i = 0; i < a.properties.size(); ++i)
        if (a.properties[i].name != b.properties[i].name || !SameValue(a.properties[i].value, b.properties[i].value))
            return false;
    for (std::size_t i = 0; i < a.children.size(); ++i)
        if (!SameTree(a.children[i], b.children[i])) return false;
    return true;
}

// Lines of a tree lie within the text, each after the one of its object.
bool LinesInOrder(const TStreamObject& o, int lines, int& count) {
    ++count;
    if (o.line < 1 || o.line > lines) return false;
    for (const TStreamProperty& p : o.properties)
        if (p.line < o.line || p.line > lines) return false;
    for (const TStreamObject& child : o.children)
        if (child.line < o.line || !LinesInOrder(child, lines, count)) return false;
    return true;
}

// An error message starts with the description's name and, but for a
// missing component, a line of the text.
bool NamesALine(const AnsiString& message, int lines, bool lineOptional) {
    if (message.compare(0, Source.size(), Source) != 0) return false;
    std::string_view rest = std::string_view(message).substr(Source.size());
    if (lineOptional && rest.substr(0, 2) == ": ") return true;
    if (rest.empty() || rest[0] != '(') return false;
    const std::size_t close = rest.find("): ");
    if (close == std::string_view::npos || close < 2 || close > 11) return false;
    long line = 0;
    for (const char c : rest.substr(1, close - 1)) {
        if (c < '0' || c > '9') return false;
        line = line * 10 + (c - '0');
    }
    return line >= 1 && line <= lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Texts go to 8-bit in the locale's code page: UTF-8 takes every
    // character, lone surrogates aside.
    std::setlocale(LC_ALL, "C.UTF-8");
    RegisterStandIns();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    int lines = 1;
    for (const char c : text) lines += c == '\n';

    TStreamObject tree;
    try {
        tree = ParseFormDescription(text, Source);
    } catch (const EParserError& e) {
        if (!NamesALine(e.Message(), lines, false)) std::abort();
        return 0;
    }
    int objects = 0;
    if (!LinesInOrder(tree, lines, objects)) std::abort();

    std::string written;
    WriteObject(written, tree);
    try {
        if (!SameTree(ParseFormDescription(written, Source), tree)) std::abort();
    } catch (const EParserError&) {
        std::abort();  // a tree's own text must parse
    }

    TFuzzForm form;
    try {
        ReadComponent(form, *FormClass, Published(tree.className), text, Source);
    } catch (const EReadError& e) {
        if (!NamesALine(e.Message(), lines, true)) std::abort();
        return 0;
    }
    if (!form.XML || !form.Button1 || !form.Memo1) std::abort();
    if (form.ComponentCount() != objects - 1) std::abort();
    if (form.Button1->onClick) {
        form.Button1->onClick(form.Button1);
        if (form.clicks != 1) std::abort();
    }
    return 0;
}
