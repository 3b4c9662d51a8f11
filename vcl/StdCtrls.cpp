/*
 * Puts a push button, a multi-line text box and a single-line edit behind controls that take and
 * give 8-bit text. Each constructor hands a new widget to the TControl base inside a
 * NativeControl; the methods fetch it through WidgetOf and cast it to the type created there. A
 * click goes from the Qt signal to TButton::Click, which runs the stored handler through the
 * application's CallHandler. The memo's lines are read from the editor's document on each call, so
 * they include what the user has typed.
 */
#include "StdCtrls.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "rtl/CodePage.h"
#include "vcl/Forms.h"
#include "vcl/QtBridge.h"

namespace {

QString ToQt(const AnsiString& text) { return QString::fromStdU16String(AnsiToWide(text)); }
AnsiString FromQt(const QString& text) { return WideToAnsi(text.toStdU16String()); }

// CR LF, CR and LF all become the editor's line break.
QString WithPlainBreaks(QString text) {
    // CR LF has to be replaced first: otherwise "a\r\nb" would become "a\n\nb", with an empty line
    // in between.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

class MemoStrings : public TStrings {
public:
    explicit MemoStrings(const TMemo& memo) : memo_(memo) {}

    int Count() const override {
        const QTextDocument* doc = Document();
        if (!doc || doc->isEmpty()) return 0;
        const int blocks = doc->blockCount();
        // An empty last block still has length 1, its separator. "a\n" makes two blocks but counts
        // as one line.
        return doc->lastBlock().length() <= 1 ? blocks - 1 : blocks;
    }

    AnsiString Get(int index) const override {
        // With the widget gone Count is 0, so every index raises here and the document is not
        // reached through a null pointer.
        if (index < 0 || index >= Count()) RaiseIndexError(index);
        return FromQt(Document()->findBlockByNumber(index).text());
    }

    int Add(const AnsiString& line) override {
        QPlainTextEdit* editor = EditorOf(memo_);
        // The count before the insertion is the index of the first line added, also when line
        // breaks in the text make several.
        const int index = Count();
        QTextDocument* doc = editor->document();
        // The text goes on a line of its own, and a line break follows it.
        const bool onNewLine = !doc->isEmpty() && doc->lastBlock().length() > 1;
        QString text = WithPlainBreaks(ToQt(line));
        // With "a" in the box, adding "b" inserts "\nb\n"; with "a\n" it inserts "b\n". Both end
        // as "a\nb\n".
        if (onNewLine) text.prepend(QLatin1Char('\n'));
        text += QLatin1Char('\n');
        QTextCursor cursor(doc);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        // Moves the editor's own cursor to the end, which drops the user's selection and lets the
        // next call scroll to the new text.
        editor->setTextCursor(cursor);
        editor->ensureCursorVisible();
        return index;
    }

    void Clear() override { EditorOf(memo_)->clear(); }

private:
    const QTextDocument* Document() const {
        const QPlainTextEdit* editor = EditorOf(memo_);
        return editor ? editor->document() : nullptr;
    }

    const TMemo& memo_;
};

// A push button that Return and Enter press as Space does, as users of the
// original platform expect of the button that has the focus. One key press
// is one click: a key held down does not repeat it.
class PushButton : public QPushButton {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Enter on the number pad carries the keypad modifier, so that one is masked out; with
        // Ctrl, Shift or Alt held the key goes to QPushButton instead.
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // Accepted for a repeat too, so that a held key does not pass on to the parent widget.
            event->accept();
            if (!event->isAutoRepeat()) click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

}  // namespace

QPlainTextEdit* EditorOf(const TMemo& memo) { return static_cast<QPlainTextEdit*>(WidgetOf(memo)); }

TButton::TButton(TComponent* owner) : TControl(owner, std::make_unique<NativeControl>(new PushButton)) {
    auto* button = static_cast<QPushButton*>(WidgetOf(*this));
    // An auto-default button in a dialog can be clicked by Return pressed in another field;
    // switching both off leaves Return to the button with the focus.
    button->setAutoDefault(false);
    button->setDefault(false);
    // The button is also the connection's context, so the connection ends with the widget.
    QObject::connect(button, &QPushButton::clicked, button, [this] { Click(); });
}

void TButton::SetCaption(const AnsiString& caption) {
    caption_ = caption;
    static_cast<QPushButton*>(WidgetOf(*this))->setText(ToQt(caption));
}

void TButton::Click() {
    Application->CallHandler([this] {
        // Calling an empty std::function throws, so a button without a handler has to be passed
        // over here.
        if (onClick_) onClick_(this);
    });
}

// The base comes first, so the editor exists before MemoStrings is made; the adapter itself only
// stores the reference.
TMemo::TMemo(TComponent* owner)
    : TControl(owner, std::make_unique<NativeControl>(new QPlainTextEdit)), lines_(std::make_unique<MemoStrings>(*this)) {
    QPlainTextEdit* editor = EditorOf(*this);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    editor->setTabChangesFocus(true);
}

TMemo::~TMemo() = default;

AnsiString TMemo::Text() const {
    return FromQt(EditorOf(*this)->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n")));
}

// Each line gets a closing break, so "a" and "b" give "a\nb\n" and a count of 2. A line with
// breaks inside becomes several.
void TMemo::SetLines(const std::vector<WideString>& lines) {
    QString text;
    for (const WideString& line : lines) {
        text += WithPlainBreaks(QString::fromStdU16String(line));
        text += QLatin1Char('\n');
    }
    EditorOf(*this)->setPlainText(text);
}

TEdit::TEdit(TComponent* owner) : TControl(owner, std::make_unique<NativeControl>(new QLineEdit)) {}

// Read from the widget on each call, so the user's typing is included.
AnsiString TEdit::Text() const { return FromQt(static_cast<QLineEdit*>(WidgetOf(*this))->text()); }

void TEdit::SetText(const AnsiString& text) { static_cast<QLineEdit*>(WidgetOf(*this))->setText(ToQt(text)); }
