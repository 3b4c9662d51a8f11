// Line lists: TStrings, the interface that the output log and the document
// object's stored text share, and TStringList, its plain implementation.
#pragma once

#include <cstring>
#include <string_view>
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
template <class F>
void ForEachLine(std::string_view text, F&& f) {
    // memchr finds each kind of break fast; the next one of each is kept until
    // the scan passes it.
    const char* p = text.data();
    const char* const end = p + text.size();
    auto next = [end](const char* from, char c) {
        const void* hit = from < end ? std::memchr(from, c, static_cast<std::size_t>(end - from)) : nullptr;
        return hit ? static_cast<const char*>(hit) : end;
    };
    const char* lf = next(p, '\n');
    const char* cr = next(p, '\r');
    while (p < end) {
        const char* brk = lf < cr ? lf : cr;
        f(std::string_view(p, static_cast<std::size_t>(brk - p)));
        if (brk == end) return;
        p = brk + 1;
        if (*brk == '\r' && p < end && *p == '\n') ++p;
        if (lf < p) lf = next(p, '\n');
        if (cr < p) cr = next(p, '\r');
    }
}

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

private:
    TComponent* owner_;
    AnsiString name_;
    std::vector<TComponent*> components_;
};
