/*
 * Sets process-wide switches, through Qt and environment variables, that keep shader caches off
 * the disk and put a filter in front of the toolkit's message handler.
 */
#include "Startup.h"

#include <QCoreApplication>
#include <cstdlib>
#include <cstring>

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

}  // namespace

void KeepShaderCachesInMemory() {
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    qputenv("MESA_SHADER_CACHE_DISABLE", "true");
}

void ShowOnlyErrors() {
    QtMessageHandler previous = qInstallMessageHandler(QuietHandler);
    // A second call gets QuietHandler itself back; storing that would make the filter call itself
    // without end.
    if (previous != QuietHandler) toolkitHandler = previous;
    // The engine's own log (Chromium's): fatal errors only.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // A log level already in the variable stands. Otherwise ours is appended after a space, so
    // "--a" becomes "--a --log-level=3".
    if (!flags.contains("--log-level=")) {
        if (!flags.isEmpty()) flags += ' ';
        flags += "--log-level=3";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}
