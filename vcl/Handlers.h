// How the window library runs the handlers of events. Every handler that the
// library calls (a click, a form's creation, a drop, a watched file's change,
// a page's dialog) runs through CallHandler, so that an exception it raises
// never travels through the toolkit: it is shown in the standard error box,
// what the handler did before it stays done, and the program goes on.
#pragma once

#include <exception>
#include <functional>

#include "rtl/System.h"

class QWidget;

// Calls handler; an exception it raises is shown in the error box.
void CallHandler(const std::function<void()>& handler) noexcept;

// True while a handler runs, its error box included: the box's own message
// loop delivers events and timers meanwhile.
bool InHandler();

// Runs action as a handler from the message loop, after the events before
// it, and never inside another handler: while one runs (showing its error
// box, say), the action waits until it has ended. Without a toolkit it runs
// at once.
void QueueHandler(std::function<void()> action);

// QueueHandler(action) on the thread of the message loop, from any thread:
// for a worker handing its result to the window. Without a toolkit it runs
// at once, on the calling thread.
void PostHandler(std::function<void()> action);

// Shows the error box for the exception (the one being handled when none is
// given).
void HandleException(std::exception_ptr error = std::current_exception()) noexcept;

// The standard error box (vcl/ErrorBox.h): the message with the full-stop
// rule as text, the program's title as caption. Over the active window, else
// over the owner set below; on stderr while there is no toolkit.
void ShowException(const AnsiString& message);

// Puts a recorder in place of the error box (an empty one restores the box)
// and returns the one before.
using TErrorBox = std::function<void(const AnsiString& caption, const AnsiString& text)>;
TErrorBox SetErrorBox(TErrorBox box);

// The window that the error box belongs to when no window is active, or
// nullptr: the application gives its main form's while it is shown.
void SetErrorBoxOwner(std::function<QWidget*()> owner);
