/*
 * Runs callbacks so that no exception leaves them, and holds queued ones back while another is
 * running. CallHandler counts the nesting in one shared state; when the outermost call ends,
 * ScheduleQueued starts a zero timer, and RunQueued then passes the waiting actions through
 * CallHandler. Exceptions go through HandleException to ShowException, which picks the recorder,
 * stderr or the error box.
 */
#include "vcl/Handlers.h"

#include <QApplication>
#include <QTimer>
#include <iostream>
#include <utility>
#include <vector>

#include "rtl/SysUtils.h"
#include "vcl/ErrorBox.h"

namespace {

struct HandlerState {
    int depth = 0;
    std::vector<std::function<void()>> queued;
    bool runScheduled = false;
    TErrorBox errorBox;
    std::function<QWidget*()> owner;
};

HandlerState& State() {
    static HandlerState state;
    return state;
}

void RunQueued() noexcept;

void ScheduleQueued() {
    HandlerState& state = State();
    if (state.runScheduled || state.queued.empty() || !QCoreApplication::instance()) return;
    state.runScheduled = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] { RunQueued(); });
}

void RunQueued() noexcept {
    HandlerState& state = State();
    // Cleared before the depth check: if it stayed set after the early return, ScheduleQueued
    // would never start another timer.
    state.runScheduled = false;
    // Inside an error box's loop: the handler's end schedules the run again.
    if (state.depth > 0) return;
    std::vector<std::function<void()>> actions;
    // An action may queue more while the loop runs; these go into the emptied member, so the
    // vector being iterated never grows, and they wait for the next timer.
    actions.swap(state.queued);
    for (const auto& action : actions) CallHandler(action);
}

}  // namespace

void CallHandler(const std::function<void()>& handler) noexcept {
    HandlerState& state = State();
    ++state.depth;
    try {
        handler();
    } catch (...) {
        HandleException(std::current_exception());
    }
    // The actions queued meanwhile run once the outermost handler has ended.
    if (--state.depth == 0) ScheduleQueued();
}

bool InHandler() { return State().depth > 0; }

void QueueHandler(std::function<void()> action) {
    if (!QCoreApplication::instance()) {
        CallHandler(action);
        return;
    }
    State().queued.push_back(std::move(action));
    if (!InHandler()) ScheduleQueued();
}

void PostHandler(std::function<void()> action) {
    QCoreApplication* const application = QCoreApplication::instance();
    if (!application) {
        CallHandler(action);
        return;
    }
    // The state has no lock, so the action crosses to the application's thread before QueueHandler
    // touches the queue.
    QMetaObject::invokeMethod(
        application, [action = std::move(action)]() mutable { QueueHandler(std::move(action)); },
        Qt::QueuedConnection);
}

void HandleException(std::exception_ptr error) noexcept {
    try {
        ShowException(ExceptionMessage(error));
    } catch (...) {
        // Nothing can be shown; the loop goes on.
    }
}

void ShowException(const AnsiString& message) {
    HandlerState& state = State();
    const AnsiString& caption = ProgramTitle();
    const AnsiString text = ErrorBoxMessage(message);
    if (state.errorBox) {
        state.errorBox(caption, text);
        return;
    }
    // The cast also gives null for an application object without widgets, which cannot show a box.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::cerr << ProgramMessage(message) << '\n';
        return;
    }
    QWidget* parent = QApplication::activeWindow();
    if (!parent && state.owner) parent = state.owner();
    ExecErrorBox(caption, text, parent);
}

TErrorBox SetErrorBox(TErrorBox box) {
    std::swap(box, State().errorBox);
    return box;
}

void SetErrorBoxOwner(std::function<QWidget*()> owner) { State().owner = std::move(owner); }
