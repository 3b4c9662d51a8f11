/*
 * Searches the page as the text changes: textChanged and the return keys both go through Find, and
 * Escape clears the search but leaves the text, which Open selects so that typing replaces it.
 */
#include "vcl/FindBar.h"

#include <QKeyEvent>
#include <QWebEnginePage>
#include <QWebEngineView>

FindBar::FindBar(QWebEngineView& view) : QLineEdit(view.parentWidget()), view_(view) {
    setPlaceholderText(QStringLiteral("Find in the page"));
    setClearButtonEnabled(true);
    hide();
    QObject::connect(this, &QLineEdit::textChanged, this, [this] { Find(false); });
}

void FindBar::Open() {
    Place();
    show();
    raise();
    setFocus();
    selectAll();
}

void FindBar::Place() {
    const QWidget* host = parentWidget();
    const int height = sizeHint().height();
    // At most 360 wide, in the lower right corner: in a host of 1000 by 700 with a hinted height
    // of 30, the bar starts at 640, 670.
    const int width = std::min(host->width(), 360);
    setGeometry(host->width() - width, host->height() - height, width, height);
}

void FindBar::Find(bool backward) {
    view_.findText(text(), backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags());
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        view_.findText(QString());
        hide();
        view_.setFocus();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Find(event->modifiers() & Qt::ShiftModifier);
        return;
    }
    QLineEdit::keyPressEvent(event);
}
