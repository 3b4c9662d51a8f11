// Colours and fonts: as a description gives them, and as the toolkit draws
// them (ToQColor and ToQFont, for the library's sources).
#pragma once

#include <cstdint>

#include "rtl/System.h"

class QColor;
class QFont;
struct TStreamValue;
class TReader;

// A colour: 0x00BBGGRR, or one of the system's colours.
using TColor = int32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clWindow = static_cast<TColor>(0x80000005u);
inline constexpr TColor clWindowText = static_cast<TColor>(0x80000008u);
inline constexpr TColor clBtnFace = static_cast<TColor>(0x8000000Fu);
inline constexpr TColor clBtnText = static_cast<TColor>(0x80000012u);

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

// A font. Height is in pixels: a negative height is the character height
// without the internal leading (the em size), a positive one the cell height.
struct TFont {
    AnsiString Name = "MS Sans Serif";
    int Height = -11;
    TFontStyles Style = 0;
    TColor Color = clWindowText;
    int Charset = 1;  // DEFAULT_CHARSET; the toolkit's fonts cover every script
};

// A system colour as the toolkit's palette has it, any other as it is.
QColor ToQColor(TColor color);
// The font's family where the system has it, else the system's sans font.
QFont ToQFont(const TFont& font);

// A colour, a character set or a font's styles as a description gives it:
// a number, or one of the names (clBtnFace, DEFAULT_CHARSET, [fsBold]).
// Raises EReadError for a name it does not know.
TColor ReadColor(const TStreamValue& value, const TReader& reader);
int ReadCharset(const TStreamValue& value, const TReader& reader);
TFontStyles ReadFontStyles(const TStreamValue& value, const TReader& reader);
