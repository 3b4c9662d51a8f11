// Basic types of the class library: the two text types, the exception root
// and the variant that DOM attributes are read as.
#pragma once

#include <exception>
#include <optional>
#include <string>

// 8-bit text in the code page of the thread's locale (see CodePage.h).
using AnsiString = std::string;
// UTF-16 text, as the DOM and the HTML view take it.
using WideString = std::u16string;

// Root of every error the program raises; handlers let it pass to the
// application, which shows Message() in the standard error box.
class Exception : public std::exception {
public:
    explicit Exception(AnsiString message) : message_(std::move(message)) {}
    const AnsiString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    AnsiString message_;
};

// A variant could not be converted to the type asked for.
class EVariantTypeCastError : public Exception {
public:
    using Exception::Exception;
};

// A variant that holds either Null or a text. Default-constructed it is Null.
class Variant {
public:
    Variant() = default;
    Variant(WideString text) : text_(std::move(text)) {}  // NOLINT: implicit like the original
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
