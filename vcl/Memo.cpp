/*
 * Backs a multi-line text control with a plain-text editor and presents the editor's document as a
 * list of lines. No copy of the text is kept: the line adapter holds a reference to its memo and
 * asks the widget on each call, so what the user types is seen at once. Line breaks are LF inside
 * the editor and CR LF in what Text returns. Registration ties Lines.Strings of a form description
 * to SetLines.
 */
#include "vcl/Memo.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "vcl/NativeControl.h"
#include "vcl/QtText.h"
#include "vcl/core/FormBinder.h"

namespace {

class MemoStrings : public TStrings {
public:
    explicit MemoStrings(const TMemo& memo) : memo_(memo) {}

    int Count() const override {
        const QTextDocument* doc = Document();
        if (!doc || doc->isEmpty()) return 0;
        const int blocks = doc->blockCount();
        // A block's length includes its separator, so an empty last block has length 1. "a\nb\n"
        // makes three blocks and counts 2; "a\nb" makes two blocks and also counts 2.
        return doc->lastBlock().length() <= 1 ? blocks - 1 : blocks;
    }

    AnsiString Get(int index) const override {
        if (index < 0 || index >= Count()) RaiseIndexError(index);
        return FromQt(Document()->findBlockByNumber(index).text());
    }

    int Add(const AnsiString& line) override {
        QPlainTextEdit* editor = EditorOf(memo_);
        // Taken before the insertion, the count is the index of the first line added: 1 when the
        // box holds "a\n".
        const int index = Count();
        QTextDocument* doc = editor->document();
        // The text goes on a line of its own, and a line break follows it.
        const bool onNewLine = !doc->isEmpty() && doc->lastBlock().length() > 1;
        QString text = ToQt(WithLineFeeds(line));
        if (onNewLine) text.prepend(QLatin1Char('\n'));
        text += QLatin1Char('\n');
        QTextCursor cursor(doc);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        editor->setTextCursor(cursor);
        editor->ensureCursorVisible();
        return index;
    }

    void Clear() override { EditorOf(memo_)->clear(); }

private:
    // The widget pointer turns null once Qt has deleted the widget; Count then gives 0, and Get
    // raises its index error before it touches the document.
    const QTextDocument* Document() const {
        const QPlainTextEdit* editor = EditorOf(memo_);
        return editor ? editor->document() : nullptr;
    }

    const TMemo& memo_;
};

}  // namespace

QPlainTextEdit* EditorOf(const TMemo& memo) { return static_cast<QPlainTextEdit*>(WidgetOf(memo)); }

// The base is built first, so the widget exists before the line adapter is made.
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

// The lines "a" and "b" become "a\nb\n", which Count reads as 2; an empty vector empties the box.
void TMemo::SetLines(const std::vector<WideString>& lines) {
    QString text;
    for (const WideString& line : lines) {
        text += QString::fromStdU16String(WithLineFeeds(line));
        text += QLatin1Char('\n');
    }
    EditorOf(*this)->setPlainText(text);
}

const TComponentClass& RegisterMemoClass() {
    // The static's initializer runs on the first call only, so the property is declared once and
    // later calls return the same class.
    static TComponentClass& registered = []() -> TComponentClass& {
        TComponentClass& memo = RegisterComponentClass("TMemo", &RegisterControlClass(), ControlFactory<TMemo>());
        memo.Property("Lines.Strings", [](TComponent& c, const TStreamValue& v, const TReader& r) {
            static_cast<TMemo&>(c).SetLines(r.Strings(v));
        });
        return memo;
    }();
    return registered;
}
