/*
 * Holds the registered component classes in one list and answers questions about them.
 * Registration returns the class itself, so its properties, nesting rule and hook are chained on
 * afterwards; a lookup then starts at the class asked and climbs its bases until one has an
 * answer.
 */
#include "ClassRegistry.h"

#include <memory>

namespace {

std::vector<std::unique_ptr<TComponentClass>>& Registry() {
    // Held by pointer so that the references and base pointers handed out stay valid when the
    // vector grows.
    static std::vector<std::unique_ptr<TComponentClass>> classes;
    return classes;
}

}  // namespace

TComponentClass::TComponentClass(AnsiString name, const TComponentClass* base, Factory factory)
    : name_(std::move(name)), base_(base), factory_(std::move(factory)) {}

TComponent* TComponentClass::Create(TComponent* owner, TComponent* parent) const {
    if (!factory_) throw EReadError("Class " + name_ + " cannot be created from a description");
    return factory_(owner, parent);
}

TComponentClass& TComponentClass::Property(const AnsiString& name, TPropertyReader reader) {
    properties_.emplace_back(name, std::move(reader));
    return *this;
}

const TPropertyReader* TComponentClass::FindProperty(std::string_view name) const {
    // Starting at the class itself lets its own reader hide a base's reader of the same name;
    // within one class the first declared wins.
    for (const TComponentClass* c = this; c; c = c->base_)
        for (const auto& [n, reader] : c->properties_)
            if (SameName(n, name)) return &reader;
    return nullptr;
}

TComponentClass& TComponentClass::AcceptsChildren(bool accepts) {
    acceptsChildren_ = accepts ? 1 : 0;
    return *this;
}

bool TComponentClass::CanHoldChildren() const {
    // A class that says false stops the climb too; only -1 passes the question to its base.
    for (const TComponentClass* c = this; c; c = c->base_)
        if (c->acceptsChildren_ >= 0) return c->acceptsChildren_ == 1;
    return false;
}

TComponentClass& TComponentClass::OnLoaded(LoadedHook hook) {
    loaded_ = std::move(hook);
    return *this;
}

const TComponentClass::LoadedHook* TComponentClass::FindLoaded() const {
    for (const TComponentClass* c = this; c; c = c->base_)
        if (c->loaded_) return &c->loaded_;
    return nullptr;
}

TComponentClass& RegisterComponentClass(const AnsiString& name, const TComponentClass* base,
                                        TComponentClass::Factory factory) {
    for (auto& c : Registry())
        if (SameName(c->Name(), name)) return *c;
    Registry().push_back(std::make_unique<TComponentClass>(name, base, std::move(factory)));
    return *Registry().back();
}

const TComponentClass* FindComponentClass(std::string_view name) {
    for (auto& c : Registry())
        if (SameName(c->Name(), name)) return c.get();
    return nullptr;
}
