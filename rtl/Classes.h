// Line lists: TStrings, the interface that the output log and the document
// object's stored text share, and TStringList, its plain implementation.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "System.h"

// The message of a position outside a list: "List index out of bounds
// (<index>)", for every kind of list.
AnsiString ListIndexErrorMessage(int index);

class TStrings {
public:
    virtual ~TStrings() = default;

    virtual int Count() const = 0;
    // The line at index; an index out of range raises
    // ListIndexErrorMessage(index).
    virtual AnsiString Get(int index) const = 0;
    // Appends a line and returns its index.
    virtual int Add(const AnsiString& line) = 0;
    virtual void Clear() = 0;

    // Appends every line of other, in order.
    virtual void AddStrings(const TStrings& other);
    // Every line followed by CR LF, the last one included.
    virtual AnsiString Text() const;
    // Replaces the lines by text split at CR, LF or CR LF; a break at the very
    // end adds no empty line.
    virtual void SetText(std::string_view text);

    AnsiString operator[](int index) const { return Get(index); }
    std::vector<AnsiString> ToVector() const;

protected:
    [[noreturn]] static void RaiseIndexError(int index);
};

class TStringList : public TStrings {
public:
    TStringList() = default;
    TStringList(std::initializer_list<AnsiString> lines) : lines_(lines) {}

    int Count() const override { return static_cast<int>(lines_.size()); }
    AnsiString Get(int index) const override;
    int Add(const AnsiString& line) override;
    void Clear() override { lines_.clear(); }
    void SetText(std::string_view text) override;
    AnsiString Text() const override;

    const std::vector<AnsiString>& Lines() const { return lines_; }

private:
    std::vector<AnsiString> lines_;
};

// Calls f(line) for each line of text split at CR, LF or CR LF; a break at the
// very end adds no empty line, and the empty text has no lines.
template <class Char, class F>
void ForEachLineOf(std::basic_string_view<Char> text, F&& f) {
    // Each kind of break is found fast (memchr for 8-bit text); the next one
    // of each is kept until the scan passes it.
    using Traits = std::char_traits<Char>;
    const Char* p = text.data();
    const Char* const end = p + text.size();
    auto next = [end](const Char* from, Char c) {
        const Char* hit = from < end ? Traits::find(from, static_cast<std::size_t>(end - from), c) : nullptr;
        return hit ? hit : end;
    };
    const Char* lf = next(p, Char('\n'));
    const Char* cr = next(p, Char('\r'));
    while (p < end) {
        const Char* brk = lf < cr ? lf : cr;
        f(std::basic_string_view<Char>(p, static_cast<std::size_t>(brk - p)));
        if (brk == end) return;
        p = brk + 1;
        if (*brk == Char('\r') && p < end && *p == Char('\n')) ++p;
        if (lf < p) lf = next(p, Char('\n'));
        if (cr < p) cr = next(p, Char('\r'));
    }
}
template <class F>
void ForEachLine(std::string_view text, F&& f) {
    ForEachLineOf<char>(text, std::forward<F>(f));
}

// The text with each CR LF and each CR made a LF, as a text box and a
// terminal break lines.
std::string WithLineFeeds(std::string_view text);
std::u16string WithLineFeeds(std::u16string_view text);

enum TOperation { opInsert, opRemove };

// Base of every component on a form. A component owns the components created
// with it as owner and destroys them, last created first, when it is
// destroyed itself.
class TComponent {
public:
    explicit TComponent(TComponent* owner = nullptr);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const AnsiString& Name() const { return name_; }
    void SetName(const AnsiString& name) { name_ = name; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(static_cast<std::size_t>(index)); }
    // The owned component with that name, or nullptr.
    TComponent* FindComponent(std::string_view name) const;

protected:
    // Told when a component it owns is made (opInsert, before the
    // component's own constructor has run) and when one goes (opRemove,
    // after its destructor has run): only the address may be used.
    virtual void Notification(TComponent* component, TOperation operation) {
        (void)component;
        (void)operation;
    }

private:
    TComponent* owner_;
    AnsiString name_;
    std::vector<TComponent*> components_;
};

// Every sender of an event in this program is a component.
using TObject = TComponent;
// An event that tells only who raised it: a click, a form made, a change.
using TNotifyEvent = std::function<void(TObject* sender)>;
