/*
 * Catches drags anywhere in one window through an event filter on the whole application, and turns
 * a drop into a list of files and other items. The filter answers the drag itself, so the widget
 * under the cursor does not see it, and passes the items to the callback through the handler
 * queue. It lives as long as the target that owns it; destroying the target removes it and
 * silences a callback still queued.
 */
#include "vcl/FormDrops.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "vcl/Handlers.h"

// Installed on the toolkit's application, since a drag goes to the widget
// under the cursor.
class TDropTarget::Filter : public QObject {
public:
    Filter(QWidget* window, TakesText takesText, Dropped dropped)
        : window_(window), takesText_(std::move(takesText)), dropped_(std::move(dropped)) {
        window_->setAcceptDrops(true);
        qApp->installEventFilter(this);
    }
    ~Filter() override {
        if (qApp) qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
        auto* widget = qobject_cast<QWidget*>(receiver);
        // The window is held by a QPointer; once it is destroyed, events pass through untouched.
        if (!widget || !window_ || widget->window() != window_) return false;
        // Drag-enter and drag-move events derive from QDropEvent, so the cast fits all three types
        // let through above.
        auto* drag = static_cast<QDropEvent*>(event);
        const QMimeData* data = drag->mimeData();
        if (!data || (!data->hasUrls() && takesText_(widget))) return false;
        // A copy, never a move: the source keeps what it gave.
        const Qt::DropAction action = drag->possibleActions() & Qt::CopyAction ? Qt::CopyAction
                                      : drag->possibleActions() & Qt::LinkAction ? Qt::LinkAction
                                                                                  : Qt::IgnoreAction;
        if (action == Qt::IgnoreAction) {
            drag->ignore();
            return true;
        }
        drag->setDropAction(action);
        drag->accept();
        if (type == QEvent::Drop) {
            // The mime data is valid only during the event, so the items are copied out now; the
            // QPointer tells the queued handler whether the filter still exists.
            QPointer<Filter> self = this;
            QueueHandler([self, items = Items(*data)] {
                if (self) self->dropped_(items);
            });
        }
        return true;
    }

private:
    static TDroppedItems Items(const QMimeData& data) {
        TDroppedItems items;
        for (const QUrl& url : data.urls()) {
            if (url.isLocalFile())
                items.files.push_back(url.toLocalFile().toStdU16String());
            else
                items.others.push_back(url.toDisplayString().toStdU16String());
        }
        // Without URLs there is exactly one entry: the text, else the first format's name, else
        // "nothing".
        if (!data.hasUrls()) {
            if (data.hasText())
                items.others.push_back(data.text().toStdU16String());
            else
                items.others.push_back(data.formats().value(0, QStringLiteral("nothing")).toStdU16String());
        }
        return items;
    }

    QPointer<QWidget> window_;
    TakesText takesText_;
    Dropped dropped_;
};

TDropTarget::TDropTarget(QWidget* window, TakesText takesText, Dropped dropped)
    : filter_(std::make_unique<Filter>(window, std::move(takesText), std::move(dropped))) {}

TDropTarget::~TDropTarget() = default;
