// The peer of the first-paint benchmark: the least a Qt program does to show
// a page of its own in a QWebEngineView. The same engine settings as the
// workbench's view (an off-the-record profile, shader caches in memory, the
// engine's log quiet, no sandbox as root), a page served from memory through
// a URL scheme of its own, after an empty start page from the same scheme,
// and a push button that loads it.
//
//   plain_view PAGE WX WY WW WH  VX VY VW VH  BX BY BW BH
//
// PAGE is read into memory at the start; W is the window's place and size on
// the screen, V the view's and B the button's within it. The window's title
// is "plain view".
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QPushButton>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

class PageHandler : public QWebEngineUrlSchemeHandler {
public:
    explicit PageHandler(QByteArray page) : page_(std::move(page)) {}

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QString path = job->requestUrl().path();
        if (path != QStringLiteral("/0/start.htm") && path != QStringLiteral("/1/page.htm")) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* device = new QBuffer;
        device->setData(path == QStringLiteral("/1/page.htm") ? page_ : QByteArrayLiteral("<html><body></body></html>"));
        device->open(QIODevice::ReadOnly);
        QObject::connect(job, &QObject::destroyed, device, &QObject::deleteLater);
        job->reply(QByteArrayLiteral("text/html;charset=utf-8"), device);
    }

private:
    QByteArray page_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 14) {
        std::fprintf(stderr, "usage: plain_view PAGE WX WY WW WH VX VY VW VH BX BY BW BH\n");
        return 2;
    }
    int g[12];
    for (int i = 0; i < 12; ++i) g[i] = std::atoi(argv[i + 2]);

    QWebEngineUrlScheme scheme("plain");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    qputenv("MESA_SHADER_CACHE_DISABLE", "true");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3");
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);

    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "plain_view: cannot read %s\n", argv[1]);
        return 1;
    }
    PageHandler handler(file.readAll());
    file.close();

    QWidget window;
    window.setWindowTitle(QStringLiteral("plain view"));
    window.setGeometry(g[0], g[1], g[2], g[3]);
    auto* profile = new QWebEngineProfile(&window);  // off the record
    profile->installUrlSchemeHandler("plain", &handler);
    auto* view = new QWebEngineView(&window);
    view->setPage(new QWebEnginePage(profile, view));
    view->setGeometry(g[4], g[5], g[6], g[7]);
    auto* button = new QPushButton(QStringLiteral("Button1"), &window);
    button->setGeometry(g[8], g[9], g[10], g[11]);
    QObject::connect(button, &QPushButton::clicked, view,
                     [view] { view->load(QUrl(QStringLiteral("plain://page/1/page.htm"))); });
    // An empty start page of the same scheme and host, so that the page
    // loads in the page process that is already running.
    view->load(QUrl(QStringLiteral("plain://page/0/start.htm")));
    window.show();
    const int status = app.exec();
    delete view;  // with its page, before the profile
    return status;
}
