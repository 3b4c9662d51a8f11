// Helpers of the window tests: waiting for the toolkit and the engine,
// reading the page back, pressing buttons through the toolkit's events, and
// the main window as a fixture.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Unit2.h"
#include "rtl/CodePage.h"
#include "vcl/WebBrowserAccess.h"

// The home folder of this test run.
const std::filesystem::path& ScratchHome();
// QTWEBENGINE_DISABLE_SANDBOX as the tests found it, before the start.
const std::optional<std::string>& SandboxSettingBeforeStart();

// Processes events until ready() holds; false when it did not within the
// time given (which only bounds a hang, nothing is timed).
inline bool WaitUntil(const std::function<bool()>& ready, int timeoutMs = 120000) {
    return QTest::qWaitFor(ready, timeoutMs);
}

// Waits until the engine has loaded the page it was last given.
inline bool WaitIdle(const TWebBrowser& browser, int timeoutMs = 120000) {
    return WaitUntil([&] { return !browser.Busy(); }, timeoutMs);
}

// The result of a script run in the page.
inline QVariant RunScript(const TWebBrowser& browser, const QString& script) {
    QVariant result;
    bool done = false;
    WebViewOf(browser)->page()->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return done; })) << "the page did not answer";
    return result;
}

// The page as the engine holds it, once it has loaded.
inline std::string PageHtml(const TWebBrowser& browser) {
    EXPECT_TRUE(WaitIdle(browser)) << "the page did not load";
    QString html;
    bool done = false;
    WebViewOf(browser)->page()->toHtml([&](const QString& value) {
        html = value;
        done = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return done; })) << "the page did not answer";
    return html.toStdString();
}

// A left click in the middle of the control, through the toolkit's events.
inline void Click(const TControl& control) {
    QWidget* w = WidgetOf(control);
    ASSERT_TRUE(w && w->isVisible());
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) w = area->viewport();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

inline std::vector<std::string> LinesOf(TStrings& lines) { return lines.ToVector(); }

// Keeps a screenshot under build/artifacts/window/ and returns its path.
inline std::string SaveScreenshot(const QPixmap& shot, const std::string& name) {
    std::filesystem::create_directories(WORKBENCH_ARTIFACTS);
    const std::string path = std::string(WORKBENCH_ARTIFACTS) + "/" + name;
    EXPECT_TRUE(!shot.isNull() && shot.save(QString::fromStdString(path))) << "cannot save " << path;
    return path;
}

// What the error box was asked to show.
struct DropResult {
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Drags data onto target and drops it there, offering copy and move as a
// file manager does.
inline DropResult Drop(QWidget* target, const QMimeData& data) {
    const QPointF at = QRectF(target->rect()).center();
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return {drop.isAccepted(), drop.dropAction()};
}

inline std::unique_ptr<QMimeData> Files(const std::vector<std::string>& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const std::string& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
    data->setUrls(urls);
    return data;
}

struct ErrorBoxCall {
    std::string caption;
    std::string text;
};

// Records error boxes instead of showing them, for the life of the object.
class ErrorBoxRecorder {
public:
    ErrorBoxRecorder() {
        previous_ = SetErrorBox(
            [this](const AnsiString& caption, const AnsiString& text) { calls.push_back({caption, text}); });
    }
    ~ErrorBoxRecorder() { SetErrorBox(previous_); }
    std::vector<ErrorBoxCall> calls;

private:
    TErrorBox previous_;
};

// The main window as the program creates it, shown, with its start page
// loaded. Error boxes are recorded.
class MainWindow : public testing::Test {
protected:
    void SetUp() override {
        Application->CreateForm(Form2);
        Form2->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WindowOf(*Form2)));
        ASSERT_TRUE(WaitIdle(*Form2->WebBrowser1)) << "the start page did not load";
    }
    void TearDown() override {
        delete Form2;
        Form2 = nullptr;
    }

    ErrorBoxRecorder errors;
};
