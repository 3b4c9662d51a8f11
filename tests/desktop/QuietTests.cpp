// What a quiet start lets through to stderr: the toolkit's errors, and none
// of its debug output, information or warnings, nor a page's console.
#include <gtest/gtest.h>

#include <QLoggingCategory>

#include "tests/support/CapturedStderr.h"
#include "vcl/Startup.h"

namespace {

Q_LOGGING_CATEGORY(pageConsole, "js")
Q_LOGGING_CATEGORY(engineContext, "qt.webenginecontext")

TEST(QuietStart, OnlyTheToolkitsErrorsReachStderr) {
    qputenv("QT_MESSAGE_PATTERN", "%{type}: %{message}");
    ShowOnlyErrors();
    CapturedStderr err;
    qDebug("debug output");
    qInfo("information");
    qWarning("QStandardPaths: XDG_RUNTIME_DIR not set");
    qCInfo(engineContext, "GL Type: desktop");
    qCWarning(pageConsole, "a page's console warning");
    qCCritical(pageConsole, "a page's console error");
    qCritical("a real error");
    EXPECT_EQ(err.Text(), "critical: a real error\n");
    // The HTML engine's own log keeps to fatal errors.
    EXPECT_NE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").indexOf("--log-level=3"), -1);
}

}  // namespace
