/*
 * Turns a parsed description into live components. The two entry functions at the end parse the
 * text and hand the tree to a TFormReader, which walks it depth first: it creates a component,
 * names it, stores it in its published field, applies its properties and then descends into its
 * children. Each property gets a TReader of its own, which checks the value's kind, converts it
 * and puts the place into any error. The loaded hooks wait until the whole tree is built and every
 * published field is bound.
 */
#include "FormBinder.h"

#include <limits>

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"

namespace {

// The phrases carry their article because they complete messages such as "an integer expected, not
// a text".
const char* KindName(TStreamValue::Kind kind) {
    switch (kind) {
        case TStreamValue::Kind::Integer: return "an integer";
        case TStreamValue::Kind::String: return "a text";
        case TStreamValue::Kind::Identifier: return "an identifier";
        case TStreamValue::Kind::Set: return "a set";
        case TStreamValue::Kind::List: return "a list";
        case TStreamValue::Kind::Binary: return "binary data";
    }
    return "a value";
}

// Builds root's components from the tree of its description.
class TFormReader {
public:
    // With publishedOnly, only the components that published has fields for
    // are read, and root's own properties are left alone.
    TFormReader(TComponent& root, const TPublishedTable& published, const AnsiString& sourceName, bool publishedOnly)
        : root_(root),
          published_(published),
          sourceName_(sourceName),
          publishedOnly_(publishedOnly),
          fieldBound_(published.Fields().size(), false) {}

    // rootClass is null when only the published components are read.
    void Read(const TStreamObject& tree, const TComponentClass* rootClass) {
        // Checked before anything is changed, so a description of another class leaves root as it
        // was.
        if (!SameName(tree.className, published_.ClassName()))
            FailAt(tree.line, "The description is of " + tree.className + ", not of " + published_.ClassName());
        root_.SetName(tree.name);
        if (rootClass) ApplyProperties(root_, *rootClass, tree);
        ReadChildren(root_, rootClass, tree);
        // This comes before the hooks, so no hook runs while a published field is still without
        // its component.
        for (std::size_t i = 0; i < fieldBound_.size(); ++i)
            if (!fieldBound_[i])
                throw EReadError(sourceName_ + ": " + published_.ClassName() + "." + published_.Fields()[i].name +
                                 " has no component in the description");
        // Creation order puts a parent's hook before those of its children; root's own hook
        // follows last.
        for (auto& [component, cls] : created_)
            if (const auto* hook = cls->FindLoaded()) (*hook)(*component);
        if (rootClass)
            if (const auto* hook = rootClass->FindLoaded()) (*hook)(root_);
    }

private:
    TComponent& root_;
    const TPublishedTable& published_;
    const AnsiString& sourceName_;
    bool publishedOnly_;
    // Runs parallel to published_.Fields() by index, so the table must not gain fields during a
    // read.
    std::vector<bool> fieldBound_;
    std::vector<std::pair<TComponent*, const TComponentClass*>> created_;

    [[noreturn]] void FailAt(int line, const AnsiString& what) const {
        throw EReadError(Format("%s(%d): ", sourceName_.c_str(), line) + what);
    }

    void ApplyProperties(TComponent& component, const TComponentClass& cls, const TStreamObject& object) {
        for (const TStreamProperty& property : object.properties) {
            // The place only views these strings; they belong to the tree and the caller, which
            // outlive the reader.
            const TReader reader(root_, published_, {sourceName_, object.name, property.name, property.line});
            const TPropertyReader* apply = cls.FindProperty(property.name);
            if (!apply) reader.Fail("Property " + property.name + " does not exist in " + cls.Name());
            try {
                (*apply)(component, property.value, reader);
            } catch (const EReadError&) {
                // Already names its place; the handler below would put a second prefix in front of
                // it.
                throw;
            } catch (const Exception& e) {
                reader.Fail(e.Message());
            }
        }
    }

    bool Published(const TStreamObject& object) const {
        for (const auto& field : published_.Fields())
            if (SameName(field.name, object.name)) return true;
        return false;
    }

    // parentClass is null only for root in a published-only read, where the check for holding
    // children is skipped.
    void ReadChildren(TComponent& parent, const TComponentClass* parentClass, const TStreamObject& object) {
        if (!object.children.empty() && parentClass && !parentClass->CanHoldChildren())
            FailAt(object.children.front().line, object.name + " cannot hold other components");
        for (const TStreamObject& child : object.children) {
            // Skipping drops the whole subtree: a published component inside an unpublished one is
            // not reached, and its field is then reported as having no component.
            if (publishedOnly_ && !Published(child)) continue;
            const TComponentClass* cls = FindComponentClass(child.className);
            if (!cls) FailAt(child.line, "Class " + child.className + " not found");
            // Root owns the components of every level, so names must be unique across the whole
            // form, not just among siblings, and Button1 clashes with BUTTON1.
            for (int i = 0; i < root_.ComponentCount(); ++i)
                if (SameName(root_.Components(i)->Name(), child.name))
                    FailAt(child.line, "A component named " + child.name + " already exists");
            TComponent* component = nullptr;
            try {
                component = cls->Create(&root_, &parent);
            } catch (const Exception& e) {
                FailAt(child.line, e.Message());
            }
            component->SetName(child.name);
            created_.emplace_back(component, cls);
            // Bound before its properties are applied, so code that a setter runs can already
            // reach the component through the field.
            Bind(*component, child);
            ApplyProperties(*component, *cls, child);
            ReadChildren(*component, cls, child);
        }
    }

    // A component without a matching field is no error; it is simply owned by root. A match whose
    // type does not fit the field makes bind return false.
    void Bind(TComponent& component, const TStreamObject& object) {
        const auto& fields = published_.Fields();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (!SameName(fields[i].name, object.name)) continue;
            if (!fields[i].bind(root_, &component))
                FailAt(object.line, published_.ClassName() + "." + fields[i].name + " cannot hold a " + object.className);
            fieldBound_[i] = true;
        }
    }
};

}  // namespace

void TReader::Fail(const AnsiString& what) const {
    // The names and what are joined on rather than passed through Format, so a percent sign in
    // them stays plain text.
    throw EReadError(AnsiString(place_.source) + Format("(%d): Error reading ", place_.line) +
                     AnsiString(place_.component) + "." + AnsiString(place_.property) + ": " + what);
}

int32_t TReader::Integer(const TStreamValue& value) const {
    if (value.kind != TStreamValue::Kind::Integer) Fail(AnsiString("an integer expected, not ") + KindName(value.kind));
    // The parsed value has 64 bits: 2147483647 passes, 2147483648 raises the error instead of
    // being cut to a negative number.
    if (value.integer < std::numeric_limits<int32_t>::min() || value.integer > std::numeric_limits<int32_t>::max())
        Fail(Format("%lld is out of range", static_cast<long long>(value.integer)));
    return static_cast<int32_t>(value.integer);
}

bool TReader::Boolean(const TStreamValue& value) const {
    // Only the two identifiers count; an integer 0 or 1 falls through to the error.
    if (value.kind == TStreamValue::Kind::Identifier) {
        if (SameName(value.identifier, "True")) return true;
        if (SameName(value.identifier, "False")) return false;
    }
    Fail("True or False expected");
}

WideString TReader::WideText(const TStreamValue& value) const {
    if (value.kind != TStreamValue::Kind::String) Fail(AnsiString("a text expected, not ") + KindName(value.kind));
    return value.string;
}

AnsiString TReader::AnsiText(const TStreamValue& value) const { return WideToAnsi(WideText(value)); }

AnsiString TReader::Identifier(const TStreamValue& value) const {
    if (value.kind != TStreamValue::Kind::Identifier)
        Fail(AnsiString("an identifier expected, not ") + KindName(value.kind));
    return value.identifier;
}

std::vector<AnsiString> TReader::Set(const TStreamValue& value) const {
    if (value.kind != TStreamValue::Kind::Set) Fail(AnsiString("a set expected, not ") + KindName(value.kind));
    return value.set;
}

std::vector<WideString> TReader::Strings(const TStreamValue& value) const {
    if (value.kind != TStreamValue::Kind::List) Fail(AnsiString("a list of texts expected, not ") + KindName(value.kind));
    std::vector<WideString> lines;
    lines.reserve(value.list.size());
    // One item of another kind fails the whole list, so the property never receives part of it.
    for (const TStreamValue& item : value.list) lines.push_back(WideText(item));
    return lines;
}

std::vector<uint8_t> TReader::Binary(const TStreamValue& value) const {
    if (value.kind != TStreamValue::Kind::Binary) Fail(AnsiString("binary data expected, not ") + KindName(value.kind));
    return value.binary;
}

std::any TReader::FindHandler(const AnsiString& name) const {
    // The first match wins. The result holds a std::function of the method's own signature, which
    // Handler then requires to equal the event's exactly.
    for (const auto& handler : published_.Handlers())
        if (SameName(handler.name, name)) return handler.make(root_);
    Fail("Handler " + name + " not found in " + published_.ClassName());
}

void ReadComponent(TComponent& root, const TComponentClass& rootClass, const TPublishedTable& published,
                   std::string_view text, const AnsiString& sourceName) {
    // The whole text is parsed first, so malformed text raises its error before root is touched.
    const TStreamObject tree = ParseFormDescription(text, sourceName);
    TFormReader(root, published, sourceName, false).Read(tree, &rootClass);
}

void ReadPublishedComponents(TComponent& root, const TPublishedTable& published, std::string_view text,
                             const AnsiString& sourceName) {
    const TStreamObject tree = ParseFormDescription(text, sourceName);
    // The null class leaves out root's properties and its loaded hook; root still takes its name
    // from the description.
    TFormReader(root, published, sourceName, true).Read(tree, nullptr);
}
