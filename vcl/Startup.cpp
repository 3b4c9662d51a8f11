#include "Startup.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rtl/System.h"

namespace {

QtMessageHandler toolkitHandler = nullptr;

bool ShownWhenQuiet(QtMsgType type, const char* category) {
    // What a page writes to its console belongs to the page.
    if (category && std::strcmp(category, "js") == 0) return false;
    return type == QtCriticalMsg || type == QtFatalMsg;
}

void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (ShownWhenQuiet(type, context.category) && toolkitHandler) toolkitHandler(type, context, message);
}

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

}  // namespace

void RequireDisplay() {
    if (!PlatformIsX()) return;
    static const char* const what = ". Set DISPLAY to a running X server, or run under xvfb-run -a";
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) throw Exception(std::string("No display: DISPLAY is not set") + what);
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool open = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!open) throw Exception(std::string("Cannot open display \"") + display + "\"" + what);
}

void KeepShaderCachesInMemory() {
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    qputenv("MESA_SHADER_CACHE_DISABLE", "true");
}

void ShowOnlyErrors() {
    QtMessageHandler previous = qInstallMessageHandler(QuietHandler);
    if (previous != QuietHandler) toolkitHandler = previous;
    // The engine's own log (Chromium's): fatal errors only.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--log-level=")) {
        if (!flags.isEmpty()) flags += ' ';
        flags += "--log-level=3";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}
