// The text of a stored form description and its parser, which turns it into
// a tree of objects and their property values.
//
// The text format:
//
//   object Form2: TForm2            a component: its name and class
//     Left = 64                     integer, $ for hex ($FFFFFFFF is -1)
//     Caption = 'Form2'             text: quoted parts ('' is a quote) and
//     FileName = 'a'#26174'b'       #N character codes, joined by + when long
//     Font.Style = []               set of identifiers
//     Lines.Strings = (             list of values
//       'Memo1')
//     Color = clBtnFace             identifier: enum value, True/False, handler
//     Data = {0A0B}                 binary, as hex digits
//     object Button1: TButton       owned components, nested
//     end
//   end
//
// The text is UTF-8. Property names may be dotted (Font.Name).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "rtl/System.h"

// The description's text is malformed.
class EParserError : public Exception {
public:
    using Exception::Exception;
};

struct TStreamValue {
    enum class Kind { Integer, String, Identifier, Set, List, Binary };
    Kind kind = Kind::Integer;
    int64_t integer = 0;
    WideString string;
    AnsiString identifier;
    std::vector<AnsiString> set;
    std::vector<TStreamValue> list;
    std::vector<uint8_t> binary;
};

struct TStreamProperty {
    AnsiString name;
    TStreamValue value;
    int line = 0;
};

struct TStreamObject {
    AnsiString name;
    AnsiString className;
    int line = 0;
    std::vector<TStreamProperty> properties;
    std::vector<TStreamObject> children;
};

// Objects and lists nest at most this deep (the root object is at depth 1),
// which keeps the parser's and the binder's recursion well within the stack.
inline constexpr int MaxDescriptionNesting = 100;

// Parses a description. A malformed one raises EParserError with
// "<sourceName>(<line>): " and what is wrong.
TStreamObject ParseFormDescription(std::string_view text, const AnsiString& sourceName);

// Names in a description (keywords, classes, components, properties,
// handlers) compare without regard to ASCII case.
bool SameName(std::string_view a, std::string_view b);
