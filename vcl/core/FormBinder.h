// The binder: builds a form's components from its parsed description. It
// creates each nested component from its registered class, applies every
// property through the class's property readers, stores the components into
// the form's published fields and binds events to the form's handlers by
// name.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/System.h"
#include "vcl/core/ClassRegistry.h"
#include "vcl/core/DescriptionParser.h"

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

// Where a property's value stands, for the messages of the errors it raises.
struct TValuePlace {
    std::string_view source;  // the description's name
    std::string_view component;
    std::string_view property;
    int line = 0;
};

// The reader as a property sees it: conversions of the value to the type the
// property takes, each raising EReadError that names the value's place, and
// the handlers of the form being read.
class TReader {
public:
    // Reads the value at place; handlers are looked up in published and bound
    // to root.
    TReader(TComponent& root, const TPublishedTable& published, TValuePlace place)
        : root_(root), published_(published), place_(place) {}

    int32_t Integer(const TStreamValue& value) const;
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
        if (!typed) Fail("Handler " + value.identifier + " does not fit event " + AnsiString(place_.property));
        return *typed;
    }

    // Raises EReadError for the value being read:
    // "<source>(<line>): Error reading <component>.<property>: <what>".
    [[noreturn]] void Fail(const AnsiString& what) const;

private:
    std::any FindHandler(const AnsiString& name) const;

    TComponent& root_;
    const TPublishedTable& published_;
    TValuePlace place_;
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
// Reads only the components that published has fields for, as ReadComponent
// does, for a program that needs some of a form's components without the
// form: root's own properties, every other component and what it holds are
// left out. Every published field must still receive a component.
void ReadPublishedComponents(TComponent& root, const TPublishedTable& published, std::string_view text,
                             const AnsiString& sourceName);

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
