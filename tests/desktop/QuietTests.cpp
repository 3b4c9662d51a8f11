// What a quiet start lets through to stderr: the toolkit's errors, and none
// of its debug output, information or warnings, nor a page's console.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLoggingCategory>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "vcl/Startup.h"

namespace {

Q_LOGGING_CATEGORY(pageConsole, "js")
Q_LOGGING_CATEGORY(engineContext, "qt.webenginecontext")

// What the messages that say() sends reach stderr as.
std::string Stderr(void (*say)()) {
    fflush(stderr);
    char pattern[] = "/tmp/workbench-quiet-XXXXXX";
    const int file = mkstemp(pattern);
    const int saved = dup(2);
    dup2(file, 2);
    say();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(file);
    std::ifstream in(pattern);
    std::ostringstream text;
    text << in.rdbuf();
    unlink(pattern);
    return text.str();
}

TEST(QuietStart, OnlyTheToolkitsErrorsReachStderr) {
    qputenv("QT_MESSAGE_PATTERN", "%{type}: %{message}");
    ShowOnlyErrors();
    EXPECT_EQ(Stderr([] {
                  qDebug("debug output");
                  qInfo("information");
                  qWarning("QStandardPaths: XDG_RUNTIME_DIR not set");
                  qCInfo(engineContext, "GL Type: desktop");
                  qCWarning(pageConsole, "a page's console warning");
                  qCCritical(pageConsole, "a page's console error");
                  qCritical("a real error");
              }),
              "critical: a real error\n");
    // The HTML engine's own log keeps to fatal errors.
    EXPECT_NE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").indexOf("--log-level=3"), -1);
}

}  // namespace
