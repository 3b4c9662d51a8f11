#include "vcl/ScreenStage.h"

#include <QWebEngineView>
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
    Apply();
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
    const double before = scale_;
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
    if (scale_ != before && onScaleChanged_) onScaleChanged_(scale_);
}
