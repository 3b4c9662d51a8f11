// How a large page comes into the HTML view: its first screen first. For
// the library's own sources.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QUrl>
#include <functional>

#include "vcl/StillPicture.h"

class QIODevice;
class QWebEngineView;
class QWidget;
class WrittenPage;

// Brings a page above LargePage bytes into a view on screen first screen
// first. While the view is on screen the engine lays a page out again with
// each part that arrives, which costs time that grows with the square of the
// page's size; so the hold
//   1. gives the engine the page's first part alone (WrittenPage::FirstPart)
//      until the engine has drawn a frame of the page, or for HoldBackMost
//      after its first read at most, and then the rest;
//   2. once the view shows that frame, puts a picture of it in the view's
//      place (StillPicture), so that the engine draws nothing more while it
//      loads the rest: StillWait after the engine drew it, and again each
//      StillWait while the view still shows what it showed as the engine
//      began to read the page, until StillWaitMost has passed;
//   3. shows the view live again at End, when the load is over, and at the
//      next Begin.
// A smaller page, or one given while the view is not on screen, is read
// whole at once and has no picture. A large page that takes the place of one
// of the same file (a render again, which keeps the scroll position) is read
// whole at once too, and from its first moment a picture of the view as it
// is stands in its place until End: its first screen is not the place it is
// put in, and the view never shows it at the top.
//
// The hold works for the page that the loads say is served now: what it
// waits for dies with that page's address (a new page, or the same page
// under a new address), and only while a load of the view's own is under
// way, and the view is at the page's address, is a frame the page's.
//
// The view and the picture belong to the host. The hold outlives the view:
// every wait that it leaves with Qt ends with the view, and once the view is
// gone, the engine reads each page whole at once.
class LargePageHold {
public:
    // What the hold asks of the view's loads.
    struct Loads {
        // The address of the page served now.
        std::function<QUrl()> page;
        // Whether a load that the view asked for is under way.
        std::function<bool()> loading;
    };
    // placed is a child of host, which has no layout yet: the view, or the
    // widget that holds it, whose place the picture takes.
    LargePageHold(QWidget& host, QWidget& placed, QWebEngineView& view, Loads loads);

    // A page of size bytes comes: what the hold did for the page before
    // ends, and a large page's first screen is awaited; again: the page
    // stands for the file of the page shown, whose place it keeps.
    void Begin(qsizetype size, bool again = false);
    // The view shows the page live: the rest of a page held back goes to
    // the engine, the picture gives way to the view, nothing is awaited.
    void End();
    // The device that the engine reads page from, for one request of it.
    QIODevice* Reader(const QByteArray& page);
    // The engine has drawn a frame of what the view shows.
    void FrameDrawn();

private:
    static constexpr qsizetype LargePage = 1 << 20;
    // How long after the engine has drawn its first frame the picture is
    // taken, and how long it waits at most for the view to show that frame.
    static constexpr int StillWait = 100;
    static constexpr int StillWaitMost = 2000;
    // How long the engine gets a large page's first part alone at most, when
    // it draws nothing of it.
    static constexpr int HoldBackMost = 250;

    void Release();
    void FirstPartRead();
    bool FirstScreenAwaited() const;
    void TakeStillLater(int ms);
    void TakeStill();

    QPointer<QWebEngineView> view_;
    Loads loads_;
    StillPicture still_;
    // Whether the first screen of the page being loaded is awaited for its
    // picture.
    bool awaiting_ = false;
    // What the view showed as the engine began to read the large page, and
    // when the engine first drew a frame of it.
    QImage before_;
    QElapsedTimer sinceFirstFrame_;
    // The large page's bytes while the engine may read their first part
    // only.
    QPointer<WrittenPage> held_;
};
