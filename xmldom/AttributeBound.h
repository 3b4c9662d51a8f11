// The bound on the attributes of one element, held as the parser's input
// comes: libxml2 checks every attribute of a start tag against each one
// before it, which takes time that grows with the square of their number.
// Only xmldom/ includes this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xmldom {

// Reads the bytes that a parser is given, in order and in pieces of any
// size, and counts the attributes of each start tag (the '=' outside its
// quoted values) without parsing it, so that a start tag with more than
// MaxAttributes is found before the parser reads it. It knows XML's markup
// well enough for that: comments, processing instructions, CDATA sections
// and the document type with its internal subset are passed over, and
// nothing else counts. The input is read in code units of the width and
// byte order its first bytes give (UTF-8 and 8-bit encodings, UTF-16,
// UTF-32, with or without a byte-order mark), as XML finds its encoding.
// What is not well-formed is the parser's to find; a start tag of a well-
// formed document is counted exactly.
class AttributeBound {
public:
    static constexpr int MaxAttributes = 10000;

    // Reads the next bytes; false once a start tag has more attributes than
    // the bound, and from then on.
    bool Take(std::string_view bytes);
    bool Exceeded() const { return exceeded_; }
    // The most attributes that one start tag had so far.
    int Largest() const { return largest_; }

    // The start tag beyond the bound: its element's name (UTF-8, cut at 100
    // characters) and the line it begins on, counted from 1.
    const std::string& Element() const { return name_; }
    int Line() const { return tagLine_; }
    // What the error says of it.
    std::string Reason() const;

private:
    enum class State : std::uint8_t {
        Text, Open, Name, InTag, InValue, EndTag, Pi, Bang, BangDash, Comment, BangBracket, CData, Decl, DeclQuote,
        DeclOpen, DeclBang, DeclBangDash, DeclComment, DeclPi
    };
    bool Feed(std::string_view bytes);
    void Unit(char32_t c);
    // One character, in the state it finds.
    void Char(char32_t c);

    // The width of a code unit in bytes and its byte order, once known.
    int width_ = 0;
    bool bigEndian_ = false;
    std::string head_;     // the first bytes, until the width is known
    std::string partial_;  // a code unit cut by the end of a piece
    char16_t highSurrogate_ = 0;

    State state_ = State::Text;
    char32_t quote_ = 0;
    int depth_ = 0;
    int count_ = 0;
    int dashes_ = 0;  // '-' or ']' seen last, in a row
    int cdataAt_ = 0;
    bool questionLast_ = false;
    int line_ = 1;
    int tagLine_ = 0;
    std::string name_;
    std::size_t nameChars_ = 0;
    int largest_ = 0;
    bool exceeded_ = false;
};

}  // namespace xmldom
