/*
 * Draws a tinted bar holding a heading, a quoted line with a caret under one character, and a list
 * of problems. The error bar object keeps the texts as its own state, and Update copies them into
 * the widget, sets which parts are shown, then fits the height and decides whether the bar itself
 * is visible. The height depends on the width, because the labels wrap, so it is worked out again
 * whenever the bounds change. Code that reaches for the widget first checks that it still exists.
 */
#include "vcl/ErrorBar.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QtMath>
#include <QFontMetricsF>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "vcl/NativeControl.h"
#include "vcl/core/FormBinder.h"

namespace {

const QColor BarBackground(255, 236, 236);
const QColor BarBorder(204, 51, 51);
const QColor HeadingText(122, 0, 0);
const QColor Mark(204, 0, 0);

// In pixels. The layout and HeightFor both use these two, so the computed height matches only
// while both apply them alike.
constexpr int Margin = 6;
constexpr int Spacing = 4;

// The fixed-pitch font of the quoted line, as large as the bar's own.
QFont LineFont(const QFont& barFont) {
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // pixelSize() is -1 for a font sized in points, so the size is copied in whichever unit the
    // bar's font was given.
    if (barFont.pixelSize() > 0)
        fixed.setPixelSize(barFont.pixelSize());
    else
        fixed.setPointSizeF(barFont.pointSizeF());
    return fixed;
}

// The quoted line with its mark: the text on the first row, the mark on the
// second, under the marked character.
class SourceLine : public QWidget {
public:
    SourceLine() { setFocusPolicy(Qt::NoFocus); }

    void Set(const QString& text, int markIndex) {
        text_ = text;
        markIndex_ = markIndex;
        setFixedHeight(RowsHeight());
        update();
    }
    // Two rows of the fixed font. The caret's base lies at 1.6 rows, so it fits: with a row of 16,
    // the caret runs from 17 to 25.6 of 32.
    int RowsHeight() const { return qCeil(QFontMetricsF(LineFont(font())).height() * 2); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFont font = LineFont(this->font());
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        const qreal row = metrics.height();
        qreal markLeft = -1;
        qreal markWidth = metrics.horizontalAdvance(QLatin1Char(' '));
        if (markIndex_ >= 0) {
            // An index past the end is held at the end, where the mark keeps the width of a space.
            const int index = std::min<int>(markIndex_, static_cast<int>(text_.size()));
            markLeft = metrics.horizontalAdvance(text_.left(index));
            if (index < text_.size()) {
                // A surrogate pair is two UTF-16 units but one character, so both are measured
                // together.
                const int length = index + 1 < text_.size() && text_[index].isHighSurrogate() ? 2 : 1;
                markWidth = metrics.horizontalAdvance(text_.mid(index, length));
            }
        }
        // A mark beyond the bar's width: the line is shifted left so that
        // the mark stands at two thirds of it, and an ellipsis shows the cut.
        qreal shift = 0;
        const QString ellipsis(QChar(0x2026));
        // With a width of 300 and the mark at 500, shift is 500 - 200 = 300, and the mark is drawn
        // at 200.
        if (markLeft + markWidth > width()) shift = markLeft - width() * 2.0 / 3.0;
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QPointF(-shift, metrics.ascent()), text_);
        if (shift > 0) {
            const qreal cover = metrics.horizontalAdvance(ellipsis) + 2;
            // Painted after the text, so that the ellipsis stands on a clear background and not
            // over the cut characters.
            painter.fillRect(QRectF(0, 0, cover, row), BarBackground);
            painter.drawText(QPointF(0, metrics.ascent()), ellipsis);
        }
        if (markLeft < 0) return;
        // The column underlined, and a filled caret under it.
        const qreal x = markLeft - shift;
        const qreal middle = x + markWidth / 2;
        // At least a quarter row to each side, so the caret stays visible under a very narrow
        // character.
        const qreal half = std::max<qreal>(markWidth / 2, row / 4);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Mark, 2));
        painter.drawLine(QPointF(x, row - 1), QPointF(x + markWidth, row - 1));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Mark);
        const QPointF caret[] = {{middle, row + 1}, {middle - half, row + row * 0.6}, {middle + half, row + row * 0.6}};
        painter.drawPolygon(caret, 3);
    }

private:
    QString text_;
    int markIndex_ = -1;
};

class ErrorBarWidget : public QFrame {
public:
    ErrorBarWidget() {
        setFocusPolicy(Qt::NoFocus);
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, BarBackground);
        colours.setColor(QPalette::WindowText, Qt::black);
        setPalette(colours);
        heading = new QLabel(this);
        heading->setWordWrap(true);
        // Plain text, because a QLabel otherwise guesses the format and could render a message
        // containing tags as markup.
        heading->setTextFormat(Qt::PlainText);
        heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Must follow the interaction flags: setting those makes QLabel choose a focus policy of
        // its own.
        heading->setFocusPolicy(Qt::NoFocus);
        QPalette headingColours = heading->palette();
        headingColours.setColor(QPalette::WindowText, HeadingText);
        heading->setPalette(headingColours);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        line = new SourceLine;
        problems = new QLabel(this);
        problems->setWordWrap(true);
        problems->setTextFormat(Qt::PlainText);
        problems->setTextInteractionFlags(Qt::TextSelectableByMouse);
        problems->setFocusPolicy(Qt::NoFocus);
        auto* layout = new QVBoxLayout(this);
        // The extra 3 on the left is the strip that paintEvent fills; HeightFor subtracts the same
        // 3 from the width.
        layout->setContentsMargins(Margin + 3, Margin, Margin, Margin);
        layout->setSpacing(Spacing);
        layout->addWidget(heading);
        // The line was made without a parent; adding it to the layout makes it a child of this
        // bar.
        layout->addWidget(line);
        layout->addWidget(problems);
    }

    // The height that shows all of it at width.
    int HeightFor(int width) const {
        const int inner = std::max(1, width - 2 * Margin - 3);
        int height = 2 * Margin;
        int shown = 0;
        for (QWidget* part : {static_cast<QWidget*>(heading), static_cast<QWidget*>(line),
                              static_cast<QWidget*>(problems)}) {
            // Asks whether the part would show if the bar did, so the height is right even while
            // the bar is hidden.
            if (!part->isVisibleTo(this)) continue;
            // Spacing goes before each shown part but the first: three parts get two gaps of 4.
            height += (shown++ ? Spacing : 0) +
                      (part == line ? this->line->RowsHeight() : static_cast<QLabel*>(part)->heightForWidth(inner));
        }
        // One more pixel for the border along the bottom edge.
        return height + 1;
    }

    QLabel* heading;
    SourceLine* line;
    QLabel* problems;

protected:
    void paintEvent(QPaintEvent* event) override {
        QFrame::paintEvent(event);
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, 3, height()), BarBorder);
        painter.fillRect(QRect(0, height() - 1, width(), 1), BarBorder);
    }
};

// The cast holds because the constructor gives every bar an ErrorBarWidget; a null widget stays
// null.
ErrorBarWidget* BarOf(const TErrorBar& bar) { return static_cast<ErrorBarWidget*>(WidgetOf(bar)); }

}  // namespace

TErrorBar::TErrorBar(TComponent* owner) : TControl(owner, std::make_unique<NativeControl>(new ErrorBarWidget)) {}

// Leaves the problems as they were. A line without a heading or problems does not make the bar
// visible.
void TErrorBar::ShowError(const WideString& heading, const WideString& line, int markIndex) {
    heading_ = heading;
    line_ = line;
    markIndex_ = line.empty() ? -1 : markIndex;
    Update();
}

void TErrorBar::ShowProblems(const std::vector<WideString>& problems) {
    problems_ = problems;
    Update();
}

// Empties only the stored texts; the labels keep their old ones, hidden, until the next Update.
void TErrorBar::Clear() {
    SetVisible(false);
    heading_.clear();
    line_.clear();
    markIndex_ = -1;
    problems_.clear();
}

void TErrorBar::Update() {
    if (ErrorBarWidget* bar = BarOf(*this)) {
        bar->heading->setText(QString::fromStdU16String(heading_));
        bar->heading->setVisible(!heading_.empty());
        bar->line->Set(QString::fromStdU16String(line_), markIndex_);
        bar->line->setVisible(!line_.empty());
        QString listed;
        const std::size_t count = problems_.size();
        if (count > 1) listed = QStringLiteral("%1 problems").arg(count);
        if (count > static_cast<std::size_t>(MaxListed))
            listed += QStringLiteral(", the %1 newest:").arg(MaxListed);
        else if (count > 1)
            listed += QLatin1Char(':');
        // With 8 problems the list starts at index 2, under "8 problems, the 6 newest:". A single
        // problem stands alone, without a count.
        for (std::size_t i = count > static_cast<std::size_t>(MaxListed) ? count - MaxListed : 0; i < count; ++i) {
            if (!listed.isEmpty()) listed += QLatin1Char('\n');
            listed += QString::fromStdU16String(problems_[i]);
        }
        bar->problems->setText(listed);
        bar->problems->setVisible(!listed.isEmpty());
    }
    // Needs the texts and the visibility of the parts set above, since HeightFor measures both.
    FitHeight();
    SetVisible(!heading_.empty() || !problems_.empty());
}

WideString TErrorBar::SelectedText() const {
    const ErrorBarWidget* bar = BarOf(*this);
    if (!bar) return WideString();
    // The visibility check keeps out a selection left in a hidden label. The heading's selection
    // wins over that of the problems.
    for (const QLabel* label : {bar->heading, bar->problems})
        if (label->isVisible() && label->hasSelectedText()) return label->selectedText().toStdU16String();
    return WideString();
}

bool TErrorBar::CopySelection() const {
    const WideString text = SelectedText();
    // Without a selection the clipboard keeps what it had.
    if (text.empty()) return false;
    QGuiApplication::clipboard()->setText(QString::fromStdU16String(text));
    return true;
}

void TErrorBar::BoundsChanged() { FitHeight(); }

void TErrorBar::FitHeight() {
    const ErrorBarWidget* bar = BarOf(*this);
    if (!bar) return;
    const int height = bar->HeightFor(Width());
    // Setting the height changes the bounds, which leads back here through BoundsChanged; the
    // comparison ends that loop once the height fits.
    if (height != Height()) SetHeight(height);
}

const TComponentClass& RegisterErrorBarClass() {
    static TComponentClass& registered = []() -> TComponentClass& {
        return RegisterComponentClass("TErrorBar", &RegisterControlClass(), ControlFactory<TErrorBar>());
    }();
    return registered;
}
