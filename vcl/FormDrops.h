// Drops on a form: whatever is dragged onto a form's window can be dropped on
// any of its controls, as a copy (the source keeps its files), and the form
// is told what was dropped once the drop is over. A text dragged onto a
// control that takes text drops (a text box) still goes into it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/System.h"

class QWidget;

// What was dropped on a form: the paths of the local files (folders too),
// and for every other item what it is (a web address, a text).
struct TDroppedItems {
    std::vector<WideString> files;
    std::vector<WideString> others;
};
using TDropFilesEvent = std::function<void(TObject* sender, const TDroppedItems& items)>;

// Takes every drag over a window, whichever of its widgets is under the
// cursor, so that nothing dropped there reaches a control (the HTML view
// would open a dropped file or address itself), except a text dragged onto a
// widget for which takesText says yes. dropped runs as a queued handler
// (vcl/Handlers.h), once the drop is over, so that its error box does not
// hold up the program the drag came from; never once the target is gone.
class TDropTarget {
public:
    using TakesText = std::function<bool(const QWidget* widget)>;
    using Dropped = std::function<void(const TDroppedItems& items)>;
    TDropTarget(QWidget* window, TakesText takesText, Dropped dropped);
    ~TDropTarget();
    TDropTarget(const TDropTarget&) = delete;
    TDropTarget& operator=(const TDropTarget&) = delete;

private:
    class Filter;
    std::unique_ptr<Filter> filter_;
};
