// The component classes that a form description can name: how each is
// created, the properties it reads and what runs once it is read. Classes are
// registered by name and found by name.
#pragma once

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "rtl/Classes.h"
#include "vcl/core/DescriptionParser.h"

// The description names something this program does not have (a class, a
// property, a handler), or a value does not fit its property.
class EReadError : public Exception {
public:
    using Exception::Exception;
};

class TReader;
// Applies a property's value to a component, converting it through the
// reader (see vcl/core/FormBinder.h).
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
    // Raises EReadError for a class without a factory.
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
