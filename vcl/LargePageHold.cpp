#include "vcl/LargePageHold.h"

#include <QPixmap>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <utility>

#include "vcl/WrittenPage.h"

LargePageHold::LargePageHold(QWidget& host, QWidget& placed, QWebEngineView& view, Loads loads)
    : view_(&view), loads_(std::move(loads)), still_(host, placed) {}

void LargePageHold::Begin(qsizetype size, bool again) {
    const bool large = size > LargePage;
    if (large && again && still_.Shown()) {
        // A picture of the page before it stands already: it stays.
        Release();
        awaiting_ = false;
        before_ = QImage();
        sinceFirstFrame_.invalidate();
        return;
    }
    End();
    if (!large) return;
    if (!again) {
        awaiting_ = true;
        return;
    }
    // The page shown, where it is scrolled to, until the new one has loaded
    // and is put in the same place.
    if (!view_ || !view_->isVisible()) return;
    const QPixmap screen = view_->grab();
    if (!screen.isNull()) still_.Show(screen);
}

void LargePageHold::End() {
    Release();
    awaiting_ = false;
    before_ = QImage();
    sinceFirstFrame_.invalidate();
    still_.Hide();
}

// The engine has drawn a frame of a large document: once the view shows
// it, a picture of it stands in the view's place and the view is hidden,
// so that the engine draws no more until the document has loaded.
void LargePageHold::FrameDrawn() {
    if (!FirstScreenAwaited() || !loads_.loading() || view_->page()->url() != loads_.page()) return;
    sinceFirstFrame_.start();
    Release();
    TakeStillLater(StillWait);
}

// A large document's first screen is awaited: the engine gets its first part
// alone until it has drawn that, or for HoldBackMost at most.
QIODevice* LargePageHold::Reader(const QByteArray& page) {
    Release();
    const bool holdBack = FirstScreenAwaited() && page.size() > WrittenPage::FirstPart;
    // The engine may ask for the page until its profile is gone, and read it
    // later still: the view's pointer tells whether the hold is still there.
    auto* device = new WrittenPage(page, holdBack, [this, view = view_, read = loads_.page()] {
        if (view && loads_.page() == read) FirstPartRead();
    });
    if (holdBack) held_ = device;
    return device;
}

void LargePageHold::Release() {
    if (held_) held_->Release();
    held_.clear();
}

// The engine has had the first part of a large document: the view still
// shows what it showed before, which the picture of the new first screen
// must differ from. Taken here and not when the document is given, since
// the engine waits for nothing of it now.
void LargePageHold::FirstPartRead() {
    if (held_) {
        QTimer::singleShot(HoldBackMost, view_, [page = held_] {
            if (page) page->Release();
        });
    }
    if (FirstScreenAwaited()) before_ = view_->grab().toImage();
}

// A large document's first screen is yet to be drawn in a view on screen.
bool LargePageHold::FirstScreenAwaited() const {
    return awaiting_ && !sinceFirstFrame_.isValid() && view_ && view_->isVisible();
}

void LargePageHold::TakeStillLater(int ms) {
    QTimer::singleShot(ms, view_, [this, drawn = loads_.page()] {
        if (loads_.page() == drawn) TakeStill();
    });
}

// The frame reaches the view's own picture a little after the engine says
// it is drawn: while the view still shows what it showed before, it is
// given a little longer (a first screen just like the one before shows
// the same either way).
void LargePageHold::TakeStill() {
    if (!awaiting_ || !loads_.loading() || view_->page()->url() != loads_.page() || !view_->isVisible()) return;
    const QPixmap screen = view_->grab();
    if (screen.isNull()) return;
    if (screen.toImage() == before_ && sinceFirstFrame_.elapsed() < StillWaitMost) {
        TakeStillLater(StillWait);
        return;
    }
    awaiting_ = false;
    still_.Show(screen);
}
