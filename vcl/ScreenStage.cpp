#include "vcl/ScreenStage.h"

#include <QApplication>
#include <QWebEngineView>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

ScreenStage::ScreenStage(QWidget& parent, QWebEngineView& view) : QScrollArea(&parent), view_(&view) {
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignCenter);
    // Around a screen, the window's colour; the view covers the rest.
    setBackgroundRole(QPalette::Window);
    viewport()->setBackgroundRole(QPalette::Window);
    setFocusPolicy(Qt::NoFocus);
    setWidget(&view);
    setFocusProxy(&view);
    // The view's wheel events come to the widget it draws in, which the
    // engine makes: they are watched where the application hands them out.
    qApp->installEventFilter(this);
    Apply();
}

bool ScreenStage::eventFilter(QObject* watched, QEvent* event) {
    // The scroll area keeps the view in its place through its own filter.
    if (event->type() != QEvent::Wheel || !screen_ || !view_) return QScrollArea::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (!widget || (widget != view_ && !view_->isAncestorOf(widget)) || !(wheel->modifiers() & Qt::ControlModifier))
        return QScrollArea::eventFilter(watched, event);
    const int notches = wheel->angleDelta().y() / 120;
    if (notches != 0) SetScale(scale_ * std::pow(1.1, notches));
    return true;
}

void ScreenStage::SetScreen(std::optional<QSize> screen) {
    screen_ = screen;
    fitting_ = true;
    Apply();
}

void ScreenStage::Fit() {
    fitting_ = true;
    Apply();
}

void ScreenStage::SetScale(double scale) {
    fitting_ = false;
    scale_ = std::clamp(scale, LeastScale, MostScale);
    Apply();
}

void ScreenStage::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    if (screen_ && fitting_) Apply();
}

void ScreenStage::Apply() {
    if (!view_) return;
    if (!screen_) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        return;
    }
    if (fitting_) {
        // Fitted, the view never needs the scroll bars, which would take
        // room from it.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        const QSize room = size();
        if (room.width() > 0 && room.height() > 0)
            scale_ = std::clamp(std::min(static_cast<double>(room.width()) / screen_->width(),
                                         static_cast<double>(room.height()) / screen_->height()),
                                LeastScale, MostScale);
    } else {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    setWidgetResizable(false);
    // The engine lays the page out at the view's size over its zoom: the
    // view's pixels are rounded up, so that the page never gets less than
    // the screen.
    view_->resize(static_cast<int>(std::ceil(screen_->width() * scale_ - 1e-6)),
                 static_cast<int>(std::ceil(screen_->height() * scale_ - 1e-6)));
    if (view_->zoomFactor() != scale_) view_->setZoomFactor(scale_);
    if (scale_ != applied_) {
        applied_ = scale_;
        if (onScaleChanged_) onScaleChanged_(scale_);
    }
}
