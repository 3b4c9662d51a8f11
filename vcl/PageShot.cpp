/*
 * Drives the view from plain sequential code by running nested event loops until a condition holds
 * or time runs out. WaitForSettledPage first waits for the load, then polls a script in the page
 * through RunPageScriptAndWait. ViewPng grabs whatever the widget shows at that moment, so a
 * caller who wants the finished page waits first.
 */
#include "vcl/PageShot.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWebEngineView>
#include <QWidget>
#include <QtGlobal>

#include "vcl/HtmlEngine.h"
#include "vcl/NativeControl.h"
#include "vcl/WebBrowser.h"

namespace {

// Runs events until ready() holds or the deadline passes.
bool RunUntil(const std::function<bool()>& ready, const QDeadlineTimer& deadline) {
    // The condition is tested before the deadline, so one that already holds succeeds even with no
    // time left. The short timer ends each loop, which lets events through without spinning.
    while (!ready()) {
        if (deadline.hasExpired()) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

}  // namespace

void DrawWithoutDisplay() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform == "offscreen" || platform.startsWith("offscreen:")) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

void ShowAlone(TWebBrowser& browser, int width, int height) {
    QWidget* widget = WidgetOf(browser);
    // The flag is set before show because Qt hides a visible widget when its window flags change.
    widget->setWindowFlag(Qt::FramelessWindowHint);
    widget->resize(width, height);
    widget->show();
}

bool WaitForSettledPage(TWebBrowser& browser, int settleMs, int timeoutMs) {
    // One deadline covers both the load and the settling, so a slow load leaves less time for the
    // rest.
    const QDeadlineTimer deadline(timeoutMs);
    if (!RunUntil([&] { return !browser.Busy(); }, deadline)) return false;
    // Once the fonts are ready, the scripts get their time; then two frames,
    // the second drawn after the first was.
    const std::string settle = "(function () {"
                               "  if (window.workbenchSettled === undefined) {"
                               "    window.workbenchSettled = false;"
                               "    document.fonts.ready.then(function () {"
                               "      setTimeout(function () {"
                               "        requestAnimationFrame(function () {"
                               "          requestAnimationFrame(function () { window.workbenchSettled = true; });"
                               "        });"
                               "      }, " + std::to_string(settleMs) + ");"
                               "    });"
                               "  }"
                               "  return String(window.workbenchSettled);"
                               "})()";
    // The same script is sent on each round. Its first run in a page creates the flag and starts
    // the chain of waits; later runs find the flag defined and only report it, so polling doesn't
    // restart the settle time.
    while (true) {
        const std::optional<std::string> settled =
            RunPageScriptAndWait(browser, settle, static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)));
        if (!settled) return false;
        if (*settled == "true") break;
        if (deadline.hasExpired()) return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The frame the page drew last reaches the view.
    QEventLoop loop;
    // This pause is outside the deadline: a page that settles just in time still gets its 30 ms
    // and counts as settled.
    QTimer::singleShot(30, &loop, &QEventLoop::quit);
    loop.exec();
    return true;
}

std::optional<std::string> RunPageScriptAndWait(TWebBrowser& browser, const std::string& script, int timeoutMs) {
    // The callback may come after the wait has timed out and this function has returned. It holds
    // its own share of the result, so a late answer writes to live memory and is dropped with it.
    auto result = std::make_shared<std::optional<std::string>>();
    browser.RunPageScript(script, [result](const std::string& value) { *result = value; });
    if (!RunUntil([&] { return result->has_value(); }, QDeadlineTimer(timeoutMs))) return std::nullopt;
    return *result;
}

std::string ViewPng(const TWebBrowser& browser) {
    const QImage image = browser.Engine().View().grab().toImage();
    QByteArray bytes;
    // The buffer writes into bytes, which is declared first and so outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}
