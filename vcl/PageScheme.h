// The scheme through which the HTML view's written page and the files of its
// folder reach the engine. For the library's own sources and its tests.
#pragma once

#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>
#include <functional>
#include <optional>
#include <string>

#include "vcl/core/ServedFolder.h"

class QIODevice;

// Serves the page that the view was given last, and the files of the folder
// of the file that it stands for, to the engine's requests for addresses of
// the "workbench" scheme. The engine's in-memory page loader refuses pages
// above 2 MB; a request that it makes for an address of ours has no limit.
//
// Each page is served under an address of its own,
// workbench://page/.p<serial>/<name>, and under no other:
//   - the one host keeps every page in one of the engine's page processes;
//   - the serial is new with each Serve and each Readdress, so the engine
//     asks for the page and its files anew each time, and an address given
//     out before never finds anything again;
//   - the name is the name of the file that the page stands for ("written"
//     for none), so the page's relative addresses are files of that file's
//     folder.
//
// Only a GET is answered: the page's address with the device that the
// reader makes of the page's bytes; an address below "/.p<serial>/" with the
// file at the rest of its path in the page's folder, read-only, from that
// folder and below only (vcl/FolderFiles.h); an address of any other path
// that begins with no '.' (a root-relative address of the page's, such as
// "/style.css") with the file at that path, as a web server serves its
// folder at "/"; any other with "not found". No name of a served file
// begins with '.', so the two never meet. Before the first Serve, nothing
// is found. Each file of the folder asked for is told to the handler of
// uses, with what became of it.
//
// Register runs once, before the toolkit starts. The object is installed in
// a profile, which it must outlive.
class PageScheme : public QWebEngineUrlSchemeHandler {
public:
    static constexpr char Name[] = "workbench";
    // Makes the scheme known to the engine.
    static void Register();

    // The device that the engine reads the page's bytes from, made for one
    // request, which deletes it when it ends.
    using Reader = std::function<QIODevice*(const QByteArray& page)>;
    // A file of the page's folder asked for: its path in the folder ('/'
    // between names, the file system's bytes), and what became of it.
    using Used = std::function<void(const QByteArray& path, TServedFolder::TOutcome outcome)>;
    explicit PageScheme(Reader reader, Used used = nullptr);

    // Serves page (UTF-8) from now on, under a new address, as standing for
    // file (none: empty).
    void Serve(QByteArray page, const std::string& file);
    // Serves the same page under a new address.
    void Readdress();

    const QByteArray& Page() const { return page_; }
    const QUrl& Url() const { return url_; }
    // The start of the page's path, which its folder's files share:
    // "/.p<serial>/".
    const QByteArray& Prefix() const { return prefix_; }
    // Whether url is the page's address, however the engine escapes it.
    bool IsPage(const QUrl& url) const;
    // The path in the page's folder of a file that url names, by the page's
    // relative addresses or root-relative ones; none for the page itself or
    // for any other address.
    std::optional<QByteArray> FolderPath(const QUrl& url) const;
    // What would become of a request for the file at path of the folder.
    TServedFolder::TOutcome Outcome(const QByteArray& path) const;

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    // The path of url as the bytes it stands for, its escapes undone: the
    // file system's names, as a page's relative addresses give them.
    static QByteArray PathBytes(const QUrl& url);

    Reader reader_;
    Used used_;
    QByteArray page_;
    // The folder of the file that the page stands for.
    std::optional<TServedFolder> folder_;
    QByteArray name_;
    int serial_ = 0;
    QUrl url_;
    QByteArray prefix_;
};
