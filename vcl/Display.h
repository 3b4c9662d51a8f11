// The X display that the window opens on: whether it answers before the
// toolkit starts, the toolkit's start on it, and the program's end when it
// goes away under the window. Used by vcl/Application.cpp only.
//
// An X server without clients resets (unless started with -noreset), and a
// reset drops every connection still being set up: one that a client begins
// just as the server's last other client leaves dies half made. The check
// below is such a client, and so is any other program that comes and goes;
// so the check tries again when its connection is dropped unanswered, and it
// stays connected while the toolkit connects, so that the server always has
// a client and cannot reset under the toolkit.
#pragma once

#include <functional>

struct xcb_connection_t;

// The connection that RequireDisplay opened, closed when the object goes.
class THeldDisplay {
public:
    THeldDisplay() = default;
    explicit THeldDisplay(xcb_connection_t* connection) : connection_(connection) {}
    THeldDisplay(THeldDisplay&& other) noexcept : connection_(other.connection_) { other.connection_ = nullptr; }
    THeldDisplay(const THeldDisplay&) = delete;
    THeldDisplay& operator=(const THeldDisplay&) = delete;
    THeldDisplay& operator=(THeldDisplay&&) = delete;
    ~THeldDisplay();

private:
    xcb_connection_t* connection_ = nullptr;
};

// When the toolkit's platform is X, connects to the display at DISPLAY and
// returns the connection, to be held until the toolkit has its own. Raises
// Exception with a one-line message naming the display when none is set, no
// X server answers there, or the server refuses (with the server's words).
// Other platforms (QT_QPA_PLATFORM, a Wayland session) are left to the
// toolkit, and nothing is held.
THeldDisplay RequireDisplay();

// Runs start, which makes the toolkit's application object. Meanwhile the
// toolkit's messages and what its libraries write on stderr are held back.
// When the toolkit cannot start, one line on stderr says why, in its own
// words and with the X server's answer when there was one, and the process
// ends with status 1, where the toolkit would abort. When it starts, what was
// held back follows as it would have.
//
// From then on, when the toolkit finds its display gone (the X server ended,
// or closed the connection), one line on stderr says so and the process ends
// at once with status 1: nothing of the window can be shown or taken down any
// more, and the program has nothing to save.
void StartToolkit(const std::function<void()>& start);
