// The find bar of the HTML view. For the library's own sources.
#pragma once

#include <QLineEdit>
#include <functional>

class QWebEngineView;

// A line at the foot of the view, hidden until Open, which then gives it the
// keyboard: the text typed is found in the page at once and marked; Return
// finds the next match, Shift+Return the one before; Escape hides it, takes
// the marks away and gives the keyboard back to the view.
class FindBar : public QLineEdit {
public:
    explicit FindBar(QWebEngineView& view);
    void Open();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Place();
    void Find(bool backward);

    QWebEngineView& view_;
};
