/*
 * Implements line lists and a tree of owned components. The TStrings methods are built on Count,
 * Get and Add, so they follow whatever storage a subclass has, while TStringList reads and fills
 * its vector directly. A component registers with its owner when constructed and leaves it when
 * destroyed, and an owner deletes what it still holds.
 */
#include "Classes.h"

#include <algorithm>

#include "SysUtils.h"

AnsiString ListIndexErrorMessage(int index) { return Format("List index out of bounds (%d)", index); }

void TStrings::RaiseIndexError(int index) { throw Exception(ListIndexErrorMessage(index)); }

void TStrings::AddStrings(const TStrings& other) {
    const int n = other.Count();  // other may be this list
    // A list of 3 lines added to itself ends with 6; asking Count() each round would never finish.
    for (int i = 0; i < n; ++i) Add(other.Get(i));
}

AnsiString TStrings::Text() const {
    AnsiString text;
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        text += Get(i);
        text += "\r\n";
    }
    return text;
}

namespace {

template <class Char>
std::basic_string<Char> LineFeedsOf(std::basic_string_view<Char> text) {
    std::basic_string<Char> out;
    out.reserve(text.size());
    bool first = true;
    ForEachLineOf<Char>(text, [&](std::basic_string_view<Char> line) {
        // Tests a flag, not out.empty(), because an empty first line must still be followed by its
        // break.
        if (!first) out += Char('\n');
        out += line;
        first = false;
    });
    if (!text.empty() && (text.back() == Char('\r') || text.back() == Char('\n'))) out += Char('\n');
    return out;
}

}  // namespace

std::string WithLineFeeds(std::string_view text) { return LineFeedsOf(text); }

std::u16string WithLineFeeds(std::u16string_view text) { return LineFeedsOf(text); }

void TStrings::SetText(std::string_view text) {
    Clear();
    ForEachLine(text, [this](std::string_view line) { Add(AnsiString(line)); });
}

std::vector<AnsiString> TStrings::ToVector() const {
    std::vector<AnsiString> lines;
    const int n = Count();
    lines.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) lines.push_back(Get(i));
    return lines;
}

AnsiString TStringList::Get(int index) const {
    if (index < 0 || index >= Count()) RaiseIndexError(index);
    return lines_[static_cast<std::size_t>(index)];
}

int TStringList::Add(const AnsiString& line) {
    lines_.push_back(line);
    return Count() - 1;
}

AnsiString TStringList::Text() const {
    std::size_t size = 0;
    // The 2 is for the "\r\n" after each line: "ab" and "c" reserve 4 + 3 = 7.
    for (const AnsiString& line : lines_) size += line.size() + 2;
    AnsiString text;
    text.reserve(size);
    for (const AnsiString& line : lines_) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void TStringList::SetText(std::string_view text) {
    lines_.clear();
    ForEachLine(text, [this](std::string_view line) { lines_.emplace_back(line); });
}

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (!owner_) return;
    owner_->components_.push_back(this);
    // The constructors of classes derived from this one have not run yet, so Notification must not
    // use their parts.
    owner_->Notification(this, opInsert);
}

TComponent::~TComponent() {
    while (!components_.empty()) {
        // Newest first. Unlinking the child and clearing its owner_ before the delete keeps its
        // destructor from searching this list or notifying an owner that is itself being
        // destroyed.
        TComponent* last = components_.back();
        components_.pop_back();
        last->owner_ = nullptr;
        delete last;
    }
    if (owner_) {
        auto& siblings = owner_->components_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        owner_->Notification(this, opRemove);
    }
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    // Direct children only; of equal names the earliest added wins.
    for (TComponent* c : components_)
        if (c->name_ == name) return c;
    return nullptr;
}
