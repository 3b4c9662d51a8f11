/*
 * Answers the engine's requests from the state that Serve leaves behind: the page's bytes, its
 * folder and its name. Serve ends in Readdress, which builds the prefix and the address that
 * IsPage and FolderPath compare requests with. A request is tried as the page first, then as a
 * file of the folder, and fails when it is neither.
 */
#include "vcl/PageScheme.h"

#include <unistd.h>

#include <QIODevice>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <filesystem>
#include <utility>

#include "vcl/FolderFiles.h"

void PageScheme::Register() {
    QWebEngineUrlScheme scheme(Name);
    // Written documents and their folders' files are found under one host.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

PageScheme::PageScheme(Reader reader, Used used) : reader_(std::move(reader)), used_(std::move(used)) {}

void PageScheme::Serve(QByteArray page, const std::string& file) {
    page_ = std::move(page);
    folder_.reset();
    name_ = QByteArrayLiteral("written");
    if (!file.empty()) {
        const std::filesystem::path path(file);
        // A bare "a.html" has no parent path, so its folder is the current directory;
        // "/docs/a.html" gives "/docs".
        const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
        folder_.emplace(folder.string());
        name_ = QByteArray::fromStdString(path.filename().string());
    }
    Readdress();
}

void PageScheme::Readdress() {
    // The serial is raised before it is used, so the first prefix is "/.p1/". The prefix comes
    // first because the address is built from it.
    prefix_ = "/.p" + QByteArray::number(++serial_) + "/";
    url_ = QUrl(QStringLiteral("%1://page/").arg(QLatin1String(Name)));
    // The name is escaped so that a '?', '#' or '%' in it stays part of the path: "a b.html"
    // becomes "a%20b.html".
    url_.setPath(QString::fromLatin1(prefix_ + name_.toPercentEncoding()), QUrl::StrictMode);
}

QByteArray PageScheme::PathBytes(const QUrl& url) {
    // The fully encoded path is plain ASCII, so Latin-1 loses nothing before the escapes are
    // undone.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

bool PageScheme::IsPage(const QUrl& url) const {
    return url.host() == url_.host() && PathBytes(url) == PathBytes(url_);
}

std::optional<QByteArray> PageScheme::FolderPath(const QUrl& url) const {
    if (!folder_ || url.scheme() != QLatin1String(Name) || url.host() != url_.host() || IsPage(url)) return std::nullopt;
    const QByteArray within = PathBytes(url);
    // By a relative address of the page's, or by a root-relative one.
    QByteArray path;
    // With the prefix "/.p3/", both "/.p3/img/a.png" and "/img/a.png" give "img/a.png".
    // "/.p2/img/a.png", from an earlier address, matches neither branch, and "/.p3/" alone leaves
    // an empty path.
    if (within.startsWith(prefix_))
        path = within.mid(prefix_.size());
    else if (within.startsWith('/') && !within.startsWith("/."))
        path = within.mid(1);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

TServedFolder::TOutcome PageScheme::Outcome(const QByteArray& path) const {
    TServedFolder::TOutcome outcome = TServedFolder::TOutcome::Missing;
    if (!folder_) return outcome;
    const int fd = folder_->Open(path.toStdString(), outcome);
    // The file is opened only to learn the outcome, so its descriptor is closed at once.
    if (fd >= 0) close(fd);
    return outcome;
}

void PageScheme::requestStarted(QWebEngineUrlRequestJob* job) {
    // Only the page itself asks: nothing but a GET of it is answered.
    if (job->requestMethod() != QByteArrayLiteral("GET")) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QUrl url = job->requestUrl();
    if (IsPage(url)) {
        QIODevice* device = reader_(page_);
        // The engine reads the device after this method has returned, so the device lives as long
        // as the job.
        QObject::connect(job, &QObject::destroyed, device, &QObject::deleteLater);
        ForbidTypeSniffing(*job);
        job->reply(QByteArrayLiteral("text/html;charset=utf-8"), device);
        return;
    }
    // FolderPath gives a path only when folder_ is set, which is what allows the dereference
    // below.
    if (const std::optional<QByteArray> path = FolderPath(url)) {
        const TServedFolder::TOutcome outcome = ReplyWithFolderFile(*job, *folder_, *path);
        if (used_) used_(*path, outcome);
        return;
    }
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
}
