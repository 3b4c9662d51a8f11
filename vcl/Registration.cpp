// The window library's component classes as form descriptions name them,
// with the properties each one reads.
#include <utility>

#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/WebBrowser.h"
#include "vcl/core/FormBinder.h"

namespace {

template <class T>
TComponentClass::Factory ControlFactory() {
    return [](TComponent* owner, TComponent* parent) {
        auto* control = new T(owner);
        control->SetParent(dynamic_cast<TWinControl*>(parent));
        return control;
    };
}

constexpr std::pair<const char*, TColor> ColorNames[] = {
    {"clBlack", clBlack}, {"clWhite", clWhite},         {"clWindow", clWindow},
    {"clWindowText", clWindowText}, {"clBtnFace", clBtnFace}, {"clBtnText", clBtnText},
};

// A value given as a number, or as one of the names of table.
template <class T, std::size_t N>
T ReadNamed(const TStreamValue& value, const TReader& reader, const std::pair<const char*, T> (&table)[N],
            const char* what) {
    if (value.kind == TStreamValue::Kind::Integer) return static_cast<T>(reader.Integer(value));
    const AnsiString name = reader.Identifier(value);
    for (const auto& [n, v] : table)
        if (name == n) return v;
    reader.Fail(AnsiString("Unknown ") + what + " " + name);
}

TColor ReadColor(const TStreamValue& value, const TReader& reader) {
    return ReadNamed(value, reader, ColorNames, "colour");
}

constexpr std::pair<const char*, int> CharsetNames[] = {
    {"ANSI_CHARSET", 0},    {"DEFAULT_CHARSET", 1}, {"SYMBOL_CHARSET", 2},     {"SHIFTJIS_CHARSET", 128},
    {"GB2312_CHARSET", 134}, {"CHINESEBIG5_CHARSET", 136}, {"OEM_CHARSET", 255},
};

int ReadCharset(const TStreamValue& value, const TReader& reader) {
    return ReadNamed(value, reader, CharsetNames, "character set");
}

constexpr std::pair<const char*, TFontStyle> StyleNames[] = {
    {"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}};

TFontStyles ReadStyle(const TStreamValue& value, const TReader& reader) {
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

// Changes one part of a form's font.
template <class F>
TPropertyReader FontPart(F change) {
    return [change](TComponent& c, const TStreamValue& v, const TReader& r) {
        auto& form = static_cast<TForm&>(c);
        TFont font = form.Font();
        change(font, v, r);
        form.SetFont(font);
    };
}

}  // namespace

void RegisterStandardClasses() {
    static const bool registered = [] {
        TComponentClass& control = RegisterComponentClass("TControl", nullptr, nullptr);
        IntegerProperty(control, "Left", &TControl::SetLeft);
        IntegerProperty(control, "Top", &TControl::SetTop);
        IntegerProperty(control, "Width", &TControl::SetWidth);
        IntegerProperty(control, "Height", &TControl::SetHeight);
        IntegerProperty(control, "TabOrder", &TControl::SetTabOrder);

        TComponentClass& button = RegisterComponentClass("TButton", &control, ControlFactory<TButton>());
        AnsiStringProperty(button, "Caption", &TButton::SetCaption);
        EventProperty(button, "OnClick", &TButton::SetOnClick);

        TComponentClass& memo = RegisterComponentClass("TMemo", &control, ControlFactory<TMemo>());
        memo.Property("Lines.Strings", [](TComponent& c, const TStreamValue& v, const TReader& r) {
            static_cast<TMemo&>(c).SetLines(r.Strings(v));
        });

        TComponentClass& edit = RegisterComponentClass("TEdit", &control, ControlFactory<TEdit>());
        AnsiStringProperty(edit, "Text", &TEdit::SetText);

        TComponentClass& browser = RegisterComponentClass("TWebBrowser", &control, ControlFactory<TWebBrowser>());
        // The persisted state of the platform's browser control: read and
        // left alone, since the engine here has a state of its own.
        browser.Property("ControlData", [](TComponent&, const TStreamValue& v, const TReader& r) { r.Binary(v); });

        // Forms are made by their own class; the description fills them in.
        TComponentClass& form = RegisterComponentClass("TForm", &control, nullptr);
        form.AcceptsChildren();
        AnsiStringProperty(form, "Caption", &TForm::SetCaption);
        form.Property("Color", [](TComponent& c, const TStreamValue& v, const TReader& r) {
            static_cast<TForm&>(c).SetColor(ReadColor(v, r));
        });
        form.Property("Font.Charset", FontPart([](TFont& f, const TStreamValue& v, const TReader& r) {
            f.Charset = ReadCharset(v, r);
        }));
        form.Property("Font.Color", FontPart([](TFont& f, const TStreamValue& v, const TReader& r) {
            f.Color = ReadColor(v, r);
        }));
        form.Property("Font.Height", FontPart([](TFont& f, const TStreamValue& v, const TReader& r) {
            f.Height = r.Integer(v);
        }));
        form.Property("Font.Name", FontPart([](TFont& f, const TStreamValue& v, const TReader& r) {
            f.Name = r.AnsiText(v);
        }));
        form.Property("Font.Style", FontPart([](TFont& f, const TStreamValue& v, const TReader& r) {
            f.Style = ReadStyle(v, r);
        }));
        EventProperty(form, "OnCreate", &TForm::SetOnCreate);
        IntegerProperty(form, "PixelsPerInch", &TForm::SetPixelsPerInch);
        IntegerProperty(form, "TextHeight", &TForm::SetDesignTextHeight);
        form.OnLoaded([](TComponent& c) { static_cast<TForm&>(c).Loaded(); });
        return true;
    }();
    (void)registered;
}
