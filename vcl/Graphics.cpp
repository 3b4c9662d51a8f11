/*
 * Turns a form's colours and fonts into their Qt counterparts, and reads colours, character sets
 * and font styles from the values of a stored description. Names are looked up in the tables here,
 * and an unknown one goes to the reader's Fail. The Qt conversions depend on the application's
 * palette and the installed fonts, so the same values can look different from one system to
 * another.
 */
#include "vcl/Graphics.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPalette>
#include <algorithm>
#include <utility>

#include "vcl/QtText.h"
#include "vcl/core/FormBinder.h"

QColor ToQColor(TColor color) {
    const QPalette palette = QApplication::palette();
    switch (color) {
        case clBtnFace: return palette.color(QPalette::Button);
        case clBtnText: return palette.color(QPalette::ButtonText);
        case clWindow: return palette.color(QPalette::Base);
        case clWindowText: return palette.color(QPalette::WindowText);
        default: {
            // The lowest byte is red, then green, then blue; the top byte is dropped. For example
            // 0xFF8000 gives red 0, green 128, blue 255.
            const auto rgb = static_cast<uint32_t>(color);
            return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                          static_cast<int>((rgb >> 16) & 0xFF));
        }
    }
}

QFont ToQFont(const TFont& font) {
    QFont f;
    const QString family = ToQt(font.Name);
    if (QFontDatabase::hasFamily(family)) {
        f.setFamily(family);
    } else {
        f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        f.setStyleHint(QFont::SansSerif);
    }
    // A negative height is the em size in pixels, a positive one a whole cell; zero leaves the
    // size of the font chosen above.
    if (font.Height < 0) {
        f.setPixelSize(-font.Height);
    } else if (font.Height > 0) {
        // A cell height: the em size that gives it.
        QFont probe = f;
        probe.setPixelSize(100);
        const int cell = QFontMetrics(probe).height();
        // Adding half the cell rounds to the nearest size: height 13 with a measured cell of 120
        // gives (1300 + 60) / 120 = 11.
        f.setPixelSize(std::max(1, cell > 0 ? (font.Height * 100 + cell / 2) / cell : font.Height));
    }
    f.setBold(font.Style & fsBold);
    f.setItalic(font.Style & fsItalic);
    f.setUnderline(font.Style & fsUnderline);
    f.setStrikeOut(font.Style & fsStrikeOut);
    return f;
}

namespace {

constexpr std::pair<const char*, TColor> ColorNames[] = {
    {"clBlack", clBlack}, {"clWhite", clWhite},         {"clWindow", clWindow},
    {"clWindowText", clWindowText}, {"clBtnFace", clBtnFace}, {"clBtnText", clBtnText},
};

constexpr std::pair<const char*, int> CharsetNames[] = {
    {"ANSI_CHARSET", 0},    {"DEFAULT_CHARSET", 1}, {"SYMBOL_CHARSET", 2},     {"SHIFTJIS_CHARSET", 128},
    {"GB2312_CHARSET", 134}, {"CHINESEBIG5_CHARSET", 136}, {"OEM_CHARSET", 255},
};

constexpr std::pair<const char*, TFontStyle> StyleNames[] = {
    {"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}};

// A value given as a number, or as one of the names of table.
template <class T, std::size_t N>
T ReadNamed(const TStreamValue& value, const TReader& reader, const std::pair<const char*, T> (&table)[N],
            const char* what) {
    // A number is taken as it stands, without being looked up in the table.
    if (value.kind == TStreamValue::Kind::Integer) return static_cast<T>(reader.Integer(value));
    const AnsiString name = reader.Identifier(value);
    for (const auto& [n, v] : table)
        if (name == n) return v;
    // No value is returned on this path, so the function relies on Fail not coming back.
    reader.Fail(AnsiString("Unknown ") + what + " " + name);
}

}  // namespace

TColor ReadColor(const TStreamValue& value, const TReader& reader) {
    return ReadNamed(value, reader, ColorNames, "colour");
}

int ReadCharset(const TStreamValue& value, const TReader& reader) {
    return ReadNamed(value, reader, CharsetNames, "character set");
}

TFontStyles ReadFontStyles(const TStreamValue& value, const TReader& reader) {
    // Styles are bits joined by OR: an empty set gives 0, and a name given twice changes nothing.
    TFontStyles styles = 0;
    for (const AnsiString& name : reader.Set(value)) {
        bool known = false;
        for (const auto& [n, style] : StyleNames)
            if (name == n) {
                styles |= style;
                known = true;
            }
        if (!known) reader.Fail("Unknown font style " + name);
    }
    return styles;
}
