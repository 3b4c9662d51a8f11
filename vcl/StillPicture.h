// A picture that stands in a widget's place. For the library's own sources
// and its tests.
#pragma once

#include <QPointer>

class QLabel;
class QPixmap;
class QStackedLayout;
class QWidget;

// Lays a widget out to fill its host, with a picture in reserve that can
// take the widget's place: the HTML view shows a still of its page there
// while the view itself is hidden, so that its engine draws nothing.
//
// Exactly one of the two is shown at a time: the widget from the start, the
// picture from Show until Hide. The picture never asks for room of its own
// (the host's size is what the form gives it) and is drawn from the top left
// corner on the base colour. When the keyboard was in the widget (on it, or
// on a widget inside it) as the picture took its place, Hide gives it back
// to the widget; otherwise the keyboard stays where it is.
//
// The layout and the picture's label belong to the host; once the host or
// the widget has deleted them, the object touches none of them.
class StillPicture {
public:
    // host has no layout yet; widget is a child of host.
    StillPicture(QWidget& host, QWidget& widget);

    // Shows picture in the widget's place.
    void Show(const QPixmap& picture);
    // Shows the widget in its place again and lets the picture go.
    void Hide();
    // The picture stands in the widget's place.
    bool Shown() const;

private:
    QPointer<QWidget> widget_;
    QPointer<QStackedLayout> layout_;
    QPointer<QLabel> picture_;
    // The keyboard was in the widget when the picture took its place.
    bool tookFocus_ = false;
};
