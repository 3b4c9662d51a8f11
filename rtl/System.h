// Basic types of the class library: the two text types and the exception
// root.
#pragma once

#include <exception>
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
