// Stored form descriptions: their text format, the registry of component
// classes that can be created from one, and the reader that builds a form's
// components from its description.
//
// The text format:
//
//   object Form2: TForm2            a component: its name and class
//     Left = 64                     integer ($ for hex), or 1.5 for a number
//     Caption = 'Form2'             text: quoted parts ('' is a quote) and
//     FileName = 'a'#26174'b'       #N character codes, joined by + when long
//     Font.Style = []               set of identifiers
//     Lines.Strings = (             list of values
//       'Memo1')
//     Color = clBtnFace             identifier: enum value, True/False, handler
//     Data = {0A0B}                 binary, as hex digits
//     object Button1: TButton       owned components, nested
//     end
//   end
//
// The text is UTF-8. Property names may be dotted (Font.Name). A component
// class declares what it can read: each property by name with the code that
// applies its value, the events among them binding a handler of the form by
// the handler's name.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/System.h"

// The description's text is malformed.
class EParserError : public Exception {
public:
    using Exception::Exception;
};

// The description names something this program does not have (a class, a
// property, a handler), or a value does not fit its property.
class EReadError : public Exception {
public:
    using Exception::Exception;
};

struct TStreamValue {
    enum class Kind { Integer, Float, String, Identifier, Set, List, Binary };
    Kind kind = Kind::Integer;
    int64_t integer = 0;
    double number = 0;
    WideString string;
    AnsiString identifier;
    std::vector<AnsiString> set;
    std::vector<TStreamValue> list;
    std::vector<uint8_t> binary;
};

struct TStreamProperty {
    AnsiString name;
    TStreamValue value;
    int line = 0;
};

struct TStreamObject {
    AnsiString name;
    AnsiString className;
    int line = 0;
    std::vector<TStreamProperty> properties;
    std::vector<TStreamObject> children;
};

// Parses a description; sourceName names it in error messages.
TStreamObject ParseFormDescription(std::string_view text, const AnsiString& sourceName);

class TReader;
using TPropertyReader = std::function<void(TComponent& instance, const TStreamValue& value, const TReader& reader)>;

// What the reader knows of a component class: how to create one and the
// properties it reads. A class searches its base for the properties it does
// not declare itself.
class TComponentClass {
public:
    // Creates a component owned by owner. parent is the component the
    // description nests it in (the form, or a container), for controls.
    using Factory = std::function<TComponent*(TComponent* owner, TComponent* parent)>;
    using LoadedHook = std::function<void(TComponent& instance)>;

    TComponentClass(AnsiString name, const TComponentClass* base, Factory factory);

    const AnsiString& Name() const { return name_; }
    const TComponentClass* Base() const { return base_; }
    TComponent* Create(TComponent* owner, TComponent* parent) const;

    TComponentClass& Property(const AnsiString& name, TPropertyReader reader);
    const TPropertyReader* FindProperty(std::string_view name) const;

    // Whether components may be nested in this one's description.
    TComponentClass& AcceptsChildren(bool accepts = true);
    bool CanHoldChildren() const;

    // Runs once the whole description is read, for each component made of
    // this class (or a class derived from it that sets no hook of its own).
    TComponentClass& OnLoaded(LoadedHook hook);
    const LoadedHook* FindLoaded() const;

private:
    AnsiString name_;
    const TComponentClass* base_;
    Factory factory_;
    std::vector<std::pair<AnsiString, TPropertyReader>> properties_;
    int acceptsChildren_ = -1;  // -1: as the base says
    LoadedHook loaded_;
};

// Registers a class under its name (a second registration of a name replaces
// nothing and gives the class registered first). Registered classes live
// until the program ends.
TComponentClass& RegisterComponentClass(const AnsiString& name, const TComponentClass* base,
                                        TComponentClass::Factory factory);
// The class of that name, or nullptr.
const TComponentClass* FindComponentClass(std::string_view name);

// The fields and handlers that a form class publishes to its description:
// components are stored into the fields of their names, and events are bound
// to handlers by name.
class TPublishedTable {
public:
    explicit TPublishedTable(AnsiString className) : className_(std::move(className)) {}
    const AnsiString& ClassName() const { return className_; }

    template <class Form, class C>
    TPublishedTable& Field(const AnsiString& name, C* Form::*field) {
        fields_.push_back({name, [field](TComponent& root, TComponent* component) {
                               C* typed = dynamic_cast<C*>(component);
                               if (!typed) return false;
                               static_cast<Form&>(root).*field = typed;
                               return true;
                           }});
        return *this;
    }

    template <class Form, class... Args>
    TPublishedTable& Handler(const AnsiString& name, void (Form::*method)(Args...)) {
        handlers_.push_back({name, [method](TComponent& root) {
                                 Form* form = &static_cast<Form&>(root);
                                 return std::any(std::function<void(Args...)>(
                                     [form, method](Args... args) { (form->*method)(std::forward<Args>(args)...); }));
                             }});
        return *this;
    }

    struct FieldEntry {
        AnsiString name;
        std::function<bool(TComponent& root, TComponent* component)> bind;
    };
    struct HandlerEntry {
        AnsiString name;
        std::function<std::any(TComponent& root)> make;
    };
    const std::vector<FieldEntry>& Fields() const { return fields_; }
    const std::vector<HandlerEntry>& Handlers() const { return handlers_; }

private:
    AnsiString className_;
    std::vector<FieldEntry> fields_;
    std::vector<HandlerEntry> handlers_;
};

// The reader as a property sees it: conversions of the value to the type the
// property takes, each raising EReadError that names the property.
class TReader {
public:
    int32_t Integer(const TStreamValue& value) const;
    double Number(const TStreamValue& value) const;
    bool Boolean(const TStreamValue& value) const;
    WideString WideText(const TStreamValue& value) const;
    // Text converted to 8-bit in the thread locale's code page.
    AnsiString AnsiText(const TStreamValue& value) const;
    AnsiString Identifier(const TStreamValue& value) const;
    std::vector<AnsiString> Set(const TStreamValue& value) const;
    // A list of texts.
    std::vector<WideString> Strings(const TStreamValue& value) const;
    std::vector<uint8_t> Binary(const TStreamValue& value) const;

    // The handler that an event names, with the event's signature.
    template <class Signature>
    std::function<Signature> Handler(const TStreamValue& value) const {
        std::any handler = FindHandler(Identifier(value));
        auto* typed = std::any_cast<std::function<Signature>>(&handler);
        if (!typed) Fail("Handler " + value.identifier + " does not fit event " + property_);
        return *typed;
    }

    // Raises EReadError for the property being read.
    [[noreturn]] void Fail(const AnsiString& what) const;

private:
    friend class TFormReader;
    TReader(const AnsiString& sourceName, TComponent& root, const TPublishedTable& published)
        : sourceName_(sourceName), root_(root), published_(published) {}
    std::any FindHandler(const AnsiString& name) const;

    const AnsiString& sourceName_;
    TComponent& root_;
    const TPublishedTable& published_;
    AnsiString component_;
    AnsiString property_;
    int line_ = 0;
};

// Reads a description into root, whose class is rootClass: checks that the
// description is of published's class, applies root's properties, creates
// every nested component owned by root with its properties, stores each into
// the published field of its name, and then runs the loaded hooks, root's
// last. Every published field must receive a component. A failure raises
// EParserError or EReadError naming the line and what is wrong; components
// created before it stay owned by root.
void ReadComponent(TComponent& root, const TComponentClass& rootClass, const TPublishedTable& published,
                   std::string_view text, const AnsiString& sourceName);

// Typed property declarations: the value converted as the setter takes it.
template <class T>
void IntegerProperty(TComponentClass& cls, const AnsiString& name, void (T::*setter)(int)) {
    cls.Property(name, [setter](TComponent& c, const TStreamValue& v, const TReader& r) {
        (static_cast<T&>(c).*setter)(r.Integer(v));
    });
}

template <class T>
void BooleanProperty(TComponentClass& cls, const AnsiString& name, void (T::*setter)(bool)) {
    cls.Property(name, [setter](TComponent& c, const TStreamValue& v, const TReader& r) {
        (static_cast<T&>(c).*setter)(r.Boolean(v));
    });
}

template <class T>
void WideStringProperty(TComponentClass& cls, const AnsiString& name, void (T::*setter)(const WideString&)) {
    cls.Property(name, [setter](TComponent& c, const TStreamValue& v, const TReader& r) {
        (static_cast<T&>(c).*setter)(r.WideText(v));
    });
}

template <class T>
void AnsiStringProperty(TComponentClass& cls, const AnsiString& name, void (T::*setter)(const AnsiString&)) {
    cls.Property(name, [setter](TComponent& c, const TStreamValue& v, const TReader& r) {
        (static_cast<T&>(c).*setter)(r.AnsiText(v));
    });
}

template <class F>
struct TEventSignature;
template <class Signature>
struct TEventSignature<std::function<Signature>> {
    using type = Signature;
};

// An event: its value names the handler, which must have the event's
// signature.
template <class T, class Event>
void EventProperty(TComponentClass& cls, const AnsiString& name, void (T::*setter)(Event)) {
    using Signature = typename TEventSignature<std::decay_t<Event>>::type;
    cls.Property(name, [setter](TComponent& c, const TStreamValue& v, const TReader& r) {
        (static_cast<T&>(c).*setter)(r.Handler<Signature>(v));
    });
}
