// The scroll position that a page in the HTML view keeps from the one
// before. For the library's own sources.
#pragma once

#include <QPointF>
#include <functional>
#include <optional>
#include <string>

class QByteArray;
class QWebEngineView;

// Keeps the scroll position when the view is given a page of the same file
// as the page it shows, so that a render of the file again stays where the
// user was; a page of another file, or of none, starts at the top.
//
// For each page that the view is given (Next), the keeper calls startLoad
// exactly once, unless a later page comes first:
//   - at once, for a page of another file, or while the page before is
//     still loading where it was put (the new one goes to the same place):
//     a page busy loading answers late. One put at the top goes there only
//     while the engine's note of the position says the top too, since the
//     user may have scrolled it while it loaded;
//   - otherwise once the page shown has said where it is scrolled, or after
//     KeepScrollWait without an answer (a page busy in a script of its own),
//     and then without a place: the engine's own note of the position is not
//     kept up to date in every view, so the page is asked.
// Just before the page loads (Loading), a script of the view's own, which
// the page's scripts do not see, is put in place: it scrolls the page as
// soon as its content is there, and again once its pictures are, unless the
// user has scrolled meanwhile, and does nothing on any other page. A page
// given a new address before it loads goes through Loading again.
//
// The keeper outlives the view: every wait that it leaves with Qt ends with
// the view.
class ScrollKeeper {
public:
    // Loads the page that the view was given last.
    using StartLoad = std::function<void()>;
    ScrollKeeper(QWebEngineView& view, StartLoad startLoad);

    // The view is given a page that stands for file (none: empty); busy: it
    // is still loading the page before.
    void Next(const std::string& file, bool busy);
    // A page that stands for file keeps the place of the page given last.
    bool Keeps(const std::string& file) const { return !file.empty() && file == file_; }
    // The page given last is about to load, its path starting with prefix.
    void Loading(const QByteArray& prefix);

private:
    // The name of the script that puts a page in its place, and how long the
    // page before is given to say where that is.
    static constexpr char Script[] = "workbench-keep-scroll";
    static constexpr int KeepScrollWait = 250;

    void Answered(int ask, std::optional<QPointF> at);

    QWebEngineView& view_;
    StartLoad startLoad_;
    // The file that the page given last stands for.
    std::string file_;
    // Where the page given last is to be scrolled to once it has loaded,
    // when it keeps the place of the one before.
    std::optional<QPointF> kept_;
    // Whether the place of the page given last is known: kept_, or the top.
    bool placeKnown_ = false;
    // The asks for the position, numbered, and the one whose answer the
    // page given last waits for (0: none).
    int asks_ = 0;
    int awaited_ = 0;
};
