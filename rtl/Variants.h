// The variant that DOM attributes and node values are read as: Null or a
// text, converted strictly.
#pragma once

#include <optional>

#include "rtl/System.h"

// A variant could not be converted to the type asked for.
class EVariantTypeCastError : public Exception {
public:
    using Exception::Exception;
};

// A variant that holds either Null or a text. Default-constructed it is Null.
class Variant {
public:
    Variant() = default;
    Variant(WideString text) : text_(std::move(text)) {}  // NOLINT: implicit, as a text is a variant
    static Variant Null() { return Variant(); }

    bool IsNull() const noexcept { return !text_.has_value(); }

    // Strict conversions: Null is refused with EVariantTypeCastError
    // ("Could not convert variant of type (Null) into type (String)").
    const WideString& AsWideString() const;
    AnsiString AsAnsiString() const;  // through the thread locale's code page
    operator AnsiString() const { return AsAnsiString(); }  // NOLINT

private:
    std::optional<WideString> text_;
};
