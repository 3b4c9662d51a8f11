/*
 * Keeps the widget and a label as two pages of one stacked layout and changes which page is
 * current, so the form around them has nothing to rearrange. Show leaves a note for the next Hide:
 * whether the focus was inside the widget.
 */
#include "vcl/StillPicture.h"

#include <QLabel>
#include <QPixmap>
#include <QStackedLayout>
#include <QWidget>

StillPicture::StillPicture(QWidget& host, QWidget& widget) : widget_(&widget) {
    layout_ = new QStackedLayout(&host);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(&widget);
    picture_ = new QLabel(&host);
    picture_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The picture never asks for room of its own: the view's place is
    // what the form gives it.
    picture_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    picture_->setAutoFillBackground(true);
    picture_->setBackgroundRole(QPalette::Base);
    layout_->addWidget(picture_);
    layout_->setCurrentWidget(&widget);
}

void StillPicture::Show(const QPixmap& picture) {
    if (!widget_ || !layout_ || !picture_) return;
    // Asked before the switch, because hiding the widget can move its window's focus elsewhere.
    QWidget* focused = widget_->window()->focusWidget();
    tookFocus_ = focused && (focused == widget_ || widget_->isAncestorOf(focused));
    picture_->setPixmap(picture);
    layout_->setCurrentWidget(picture_);
}

void StillPicture::Hide() {
    // A Hide with no picture up ends here, so it cannot move the focus.
    if (!widget_ || !layout_ || !picture_ || layout_->currentWidget() == widget_) return;
    layout_->setCurrentWidget(widget_);
    picture_->clear();
    if (tookFocus_) widget_->setFocus();
    tookFocus_ = false;
}

bool StillPicture::Shown() const { return widget_ && layout_ && picture_ && layout_->currentWidget() == picture_; }
