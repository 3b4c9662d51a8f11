#include "vcl/Display.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rtl/SysUtils.h"
#include "rtl/System.h"
#include "vcl/QtText.h"

namespace {

// True when the toolkit will open an X display: its platform is xcb, named
// or by default.
bool PlatformIsX() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty()) {
        // The toolkit tries Wayland first in a Wayland session.
        return qgetenv("XDG_SESSION_TYPE") != "wayland";
    }
    // One platform, perhaps with options after a ':'; a list of several
    // falls back from one to the next, which only the toolkit can judge.
    if (platform.contains(';')) return false;
    return platform == "xcb" || platform.startsWith("xcb:");
}

enum class TListener { None, Listening, Unknown };

// Whether anything accepts connections where the X library looks for a
// display of this machine (its abstract socket, then its socket file); a
// display on another host is Unknown. The connection made to see is closed
// before its setup, which an X server takes as a client that never came.
TListener ListenerAt(const char* display) {
    char* host = nullptr;
    int number = 0;
    if (!xcb_parse_display(display, &host, &number, nullptr)) return TListener::None;
    const bool local = !*host || std::strcmp(host, "unix") == 0;
    std::free(host);
    if (!local) return TListener::Unknown;
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    for (const bool abstract : {true, false}) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
        const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return TListener::Unknown;
        const bool accepted = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
        close(fd);
        if (accepted) return TListener::Listening;
    }
    return TListener::None;
}

// A text on one line, without the white space around it.
std::string Trimmed(const std::string& text) {
    std::string line;
    for (const char c : text) line += c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// Holds back what the process writes on stderr (file descriptor 2, which the
// X libraries write to directly) from construction to Release. What is held
// is kept in a pipe; should it fill up, the rest is lost rather than the
// writer blocked.
class HeldStderr {
public:
    HeldStderr() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
        Flush();
        saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (saved_ < 0 || dup2(fds[1], 2) < 0) {
            if (saved_ >= 0) close(saved_);
            saved_ = -1;
            close(fds[0]);
        } else {
            held_ = fds[0];
        }
        close(fds[1]);
    }
    ~HeldStderr() { Release(); }
    HeldStderr(const HeldStderr&) = delete;
    HeldStderr& operator=(const HeldStderr&) = delete;

    // Puts stderr back and returns what was written meanwhile.
    std::string Release() {
        std::string text;
        if (held_ < 0) return text;
        Flush();
        dup2(saved_, 2);
        close(saved_);
        char buffer[4096];
        ssize_t n;
        while ((n = read(held_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
        close(held_);
        held_ = saved_ = -1;
        return text;
    }

private:
    static void Flush() {
        std::cerr.flush();
        std::fflush(stderr);
    }

    int saved_ = -1;
    int held_ = -1;
};

// Writes the program's message in one write, so that it stays one line
// whichever thread writes it.
void WriteErrorLine(const AnsiString& message) {
    const std::string line = ProgramMessage(message) + "\n";
    std::fflush(stderr);
    ssize_t ignored = write(2, line.data(), line.size());
    (void)ignored;
}

// A message of the toolkit's, kept to be passed on later.
struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};

enum class Phase { Before, Starting, Running };

struct ToolkitWatch {
    std::atomic<Phase> phase{Phase::Before};
    QtMessageHandler next = nullptr;
    std::mutex heldMutex;
    std::vector<HeldMessage> held;  // while starting
    HeldStderr* heldStderr = nullptr;
    AnsiString lostLine;  // what to say when the display goes away
    std::atomic<bool> ending{false};
};

ToolkitWatch& Watch() {
    static ToolkitWatch watch;
    return watch;
}

void PassOn(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (Watch().next) Watch().next(type, context, text);
}

void PassOnHeld() {
    ToolkitWatch& watch = Watch();
    std::vector<HeldMessage> held;
    {
        const std::lock_guard<std::mutex> lock(watch.heldMutex);
        held.swap(watch.held);
    }
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
        PassOn(message.type, context, message.text);
    }
}

// Why the toolkit could not start: the first thing its platform said
// (qt.qpa.*), else its first warning, else the fatal message without its
// advice; with the X server's answer when it gave one. With the held
// messages' lock taken.
AnsiString StartFailure(const QString& fatal, const std::string& written) {
    const std::vector<HeldMessage>& held = Watch().held;
    const HeldMessage* reason = nullptr;
    for (const HeldMessage& message : held)
        if (message.type != QtDebugMsg && message.type != QtInfoMsg && message.category.rfind("qt.qpa", 0) == 0) {
            reason = &message;
            break;
        }
    for (const HeldMessage& message : held)
        if (!reason && (message.type == QtWarningMsg || message.type == QtCriticalMsg)) reason = &message;
    QString words = reason ? reason->text : fatal.section('\n', 0, 0);
    words.remove(QStringLiteral(" Reinstalling the application may fix this problem."));
    AnsiString message = "The window toolkit could not start: " + Trimmed(FromQt(words));
    const std::string answer = Trimmed(written);
    if (!answer.empty()) message += " (the X server answered: " + answer + ")";
    return message;
}

// The toolkit's words when it finds its X connection broken, just before it
// ends the process with exit(), whose destructors would pull the window
// down under threads that still use it.
bool SaysDisplayIsGone(const QString& text) { return text.startsWith(QLatin1String("The X11 connection broke")); }

void WatchHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    ToolkitWatch& watch = Watch();
    switch (watch.phase.load()) {
        case Phase::Before: break;
        case Phase::Starting:
            if (type == QtFatalMsg) {
                const std::string written = watch.heldStderr ? watch.heldStderr->Release() : std::string();
                AnsiString failure;
                {
                    const std::lock_guard<std::mutex> lock(watch.heldMutex);
                    failure = StartFailure(text, written);
                }
                PassOnHeld();
                WriteErrorLine(failure);
                std::_Exit(1);
            }
            {
                const std::lock_guard<std::mutex> lock(watch.heldMutex);
                watch.held.push_back({type, context.category ? context.category : "", text});
            }
            return;
        case Phase::Running:
            if (type == QtWarningMsg && SaysDisplayIsGone(text)) {
                PassOn(type, context, text);
                // Another thread that finds the same waits for the end.
                if (watch.ending.exchange(true)) {
                    for (;;) pause();
                }
                WriteErrorLine(watch.lostLine);
                std::_Exit(1);
            }
            break;
    }
    PassOn(type, context, text);
}

}  // namespace

THeldDisplay::~THeldDisplay() {
    if (connection_) xcb_disconnect(connection_);
}

THeldDisplay RequireDisplay() {
    if (!PlatformIsX()) return {};
    static const char* const what = ". Set DISPLAY to a running X server, or run under xvfb-run -a";
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) throw Exception(std::string("No display: DISPLAY is not set") + what);
    const std::string named = std::string("Cannot open display \"") + display + "\"";
    // A connection that the server drops unanswered may have met its reset:
    // while a server listens there, it is tried again for a while; where
    // that cannot be seen (a display on another host), a few times.
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    std::chrono::milliseconds pause = 20ms;
    for (int attempt = 1;; ++attempt) {
        HeldStderr written;
        xcb_connection_t* connection = xcb_connect(display, nullptr);
        const std::string answer = Trimmed(written.Release());
        if (xcb_connection_has_error(connection) == 0) return THeldDisplay(connection);
        xcb_disconnect(connection);
        // A refusal, which the X library writes on stderr as the server gave it.
        if (!answer.empty()) throw Exception(named + ": " + answer);
        const TListener listener = ListenerAt(display);
        if (listener == TListener::None || (listener == TListener::Unknown && attempt == 4)) throw Exception(named + what);
        if (std::chrono::steady_clock::now() + pause > deadline)
            throw Exception(named + ": the X server there closed every connection before it was set up");
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(320));
    }
}

void StartToolkit(const std::function<void()>& start) {
    ToolkitWatch& watch = Watch();
    const char* display = std::getenv("DISPLAY");
    watch.lostLine = std::string("The display \"") + (display ? display : "") + "\" went away";
    const QtMessageHandler previous = qInstallMessageHandler(WatchHandler);
    if (previous != WatchHandler) watch.next = previous;
    HeldStderr written;
    watch.heldStderr = &written;
    watch.phase = Phase::Starting;
    // What was held back follows, however start ends.
    struct Started {
        ToolkitWatch& watch;
        HeldStderr& written;
        ~Started() {
            watch.phase = Phase::Running;
            watch.heldStderr = nullptr;
            const std::string text = written.Release();
            if (!text.empty()) {
                ssize_t ignored = write(2, text.data(), text.size());
                (void)ignored;
            }
            PassOnHeld();
        }
    } started{watch, written};
    start();
}
