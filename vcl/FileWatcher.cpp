#include "FileWatcher.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <memory>

#include "vcl/FileStamp.h"
#include "vcl/Handlers.h"

struct TFileWatcher::Impl : std::enable_shared_from_this<Impl> {
    static constexpr int LookInterval = 500;

    TFileWatcher* owner = nullptr;
    std::string fileName;
    QString file;
    QString folder;
    TNotifyEvent onChange;
    // The system's watches: made anew whenever what is watched moves, so
    // that no watch of a folder or file that went (which the system drops
    // by itself, and may then give its number to another) is ever asked
    // to stop, and none is left behind.
    std::unique_ptr<QFileSystemWatcher> watcher;
    QObject context;
    QTimer settle;
    // While the file is gone, its folder and the file are looked at on
    // this beat too, so that no moment the system's watches miss between
    // a folder going and coming back leaves the file unwatched.
    QTimer look;
    // The file as it was last seen, and the one the watch is on.
    FileStamp seen;
    FileStamp watched;
    // The folder the watch is on: the file's, or while that is gone the
    // nearest one above it that exists; and which folder that path named.
    QString watchedFolder;
    FileStamp watchedFolderStamp;
    bool queued = false;
    bool atFirstChange = false;
    // The file as it was when OnChange last began, and what waits for it
    // to stay so.
    FileStamp notified;
    QTimer hold;
    std::function<void()> held;

    void Start(TFileWatcher* self) {
        owner = self;
        settle.setSingleShot(true);
        settle.setInterval(DefaultDelay);
        QObject::connect(&settle, &QTimer::timeout, &context, [this] { Settled(); });
        hold.setSingleShot(true);
        QObject::connect(&hold, &QTimer::timeout, &context, [this] { Held(); });
        look.setInterval(LookInterval);
        QObject::connect(&look, &QTimer::timeout, &context, [this] { Looked(); });
        Rewatch(QString(), QString());
    }

    // A watcher of its own for folderPath and filePath (none: empty); the
    // one before it goes once its signal, if one is running, has returned.
    void Rewatch(const QString& folderPath, const QString& filePath) {
        if (watcher) {
            watcher->disconnect();
            watcher.release()->deleteLater();
        }
        watcher = std::make_unique<QFileSystemWatcher>();
        QObject::connect(watcher.get(), &QFileSystemWatcher::fileChanged, &context, [this](const QString&) {
            seen = FileStamp::Of(fileName);
            Changed();
        });
        QObject::connect(watcher.get(), &QFileSystemWatcher::directoryChanged, &context, [this](const QString&) {
            // The file's folder, or one above it, was removed or made.
            Looked();
        });
        if (!folderPath.isEmpty()) watcher->addPath(folderPath);
        if (!filePath.isEmpty()) watcher->addPath(filePath);
    }

    // The folders and the file as they are now: the watches follow them,
    // and a change of the file is a change.
    void Looked() {
        WatchTheFolder();
        const FileStamp now = FileStamp::Of(fileName);
        if (now == seen) return;  // another file of the folder
        seen = now;
        Changed();
    }

    void Watch(const std::string& path) {
        Rewatch(QString(), QString());
        settle.stop();
        look.stop();
        DropHeld();
        fileName = path;
        watched = FileStamp();
        watchedFolder.clear();
        watchedFolderStamp = FileStamp();
        seen = FileStamp::Of(fileName);
        if (path.empty()) return;
        const QFileInfo info(QFile::decodeName(QByteArray::fromStdString(path)));
        file = info.absoluteFilePath();
        folder = info.absolutePath();
        WatchTheFolder();
    }

    // The watch of the folder follows the file's folder: while it is gone
    // (removed, or not made yet), the nearest folder above it that exists,
    // until the file's folder is back; then that folder and the file again.
    // The watch of the file follows the file the path names: after a rename
    // over it or a new file under its name, the new one. A folder made in
    // the moment between the look and the watch is found by the next look.
    void WatchTheFolder() {
        for (int attempt = 0; attempt < 64; ++attempt) {
            const QString nearest = NearestFolder();
            const FileStamp folderNow = FolderStamp(nearest);
            const FileStamp fileNow = nearest == folder ? FileStamp::Of(fileName) : FileStamp();
            if (nearest != watchedFolder || !folderNow.SameFile(watchedFolderStamp) || !fileNow.SameFile(watched)) {
                Rewatch(nearest, fileNow.exists ? file : QString());
                watchedFolder = nearest;
                watchedFolderStamp = folderNow;
                watched = fileNow;
            }
            // Nothing came or went between the look and the watch.
            if (NearestFolder() == nearest && FolderStamp(nearest).SameFile(folderNow) &&
                (nearest == folder ? FileStamp::Of(fileName) : FileStamp()).SameFile(fileNow))
                break;
        }
        if (watched.exists)
            look.stop();
        else if (!look.isActive())
            look.start();
    }

    // The file's folder, or while it is gone the nearest one above it that
    // exists.
    QString NearestFolder() const {
        QString nearest = folder;
        while (!QFileInfo(nearest).isDir()) {
            const QString above = QFileInfo(nearest).absolutePath();
            if (above == nearest) break;
            nearest = above;
        }
        return nearest;
    }
    static FileStamp FolderStamp(const QString& path) { return FileStamp::Of(QFile::encodeName(path).toStdString()); }

    void Changed() {
        WatchTheFolder();
        DropHeld();
        if (atFirstChange)
            Notify();
        else
            settle.start();
    }

    void DropHeld() {
        hold.stop();
        held = nullptr;
    }

    void Hold(std::function<void()> report) {
        held = std::move(report);
        // The file stays as it is for as long as it does when OnChange waits
        // for it: the delay and twice the delay more.
        hold.start((atFirstChange ? 3 : 2) * settle.interval());
    }

    void Held() {
        std::function<void()> report = std::move(held);
        held = nullptr;
        if (report && FileStamp::Of(fileName) == notified) CallHandler(report);
    }

    void Settled() {
        WatchTheFolder();
        Notify();
    }

    void Notify() {
        if (queued) return;
        queued = true;
        std::weak_ptr<Impl> self = weak_from_this();
        QueueHandler([self] {
            auto impl = self.lock();
            if (!impl) return;
            impl->queued = false;
            impl->DropHeld();
            impl->notified = FileStamp::Of(impl->fileName);
            if (impl->onChange) impl->onChange(impl->owner);
        });
    }
};

TFileWatcher::TFileWatcher(TComponent* owner) : TComponent(owner), impl_(std::make_shared<Impl>()) {
    impl_->Start(this);
}

TFileWatcher::~TFileWatcher() = default;

const std::string& TFileWatcher::FileName() const { return impl_->fileName; }
void TFileWatcher::SetFileName(const std::string& path) { impl_->Watch(path); }
int TFileWatcher::Delay() const { return impl_->settle.interval(); }
bool TFileWatcher::AtFirstChange() const { return impl_->atFirstChange; }
void TFileWatcher::SetAtFirstChange(bool atFirstChange) {
    impl_->atFirstChange = atFirstChange;
    if (atFirstChange && impl_->settle.isActive()) {
        impl_->settle.stop();
        impl_->Notify();
    }
}
const TNotifyEvent& TFileWatcher::OnChange() const { return impl_->onChange; }
void TFileWatcher::SetOnChange(TNotifyEvent handler) { impl_->onChange = std::move(handler); }
void TFileWatcher::Notify() { impl_->Notify(); }
void TFileWatcher::ReportWhenStill(std::function<void()> report) { impl_->Hold(std::move(report)); }
