#include "FileWatcher.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include "vcl/Handlers.h"

namespace {

// What tells one state of a file from the next: which file the path names
// and when it last changed.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileStamp Of(const std::string& path) {
        FileStamp stamp;
        struct stat st {};
        if (path.empty() || stat(path.c_str(), &st) != 0) return stamp;
        stamp.exists = true;
        stamp.device = st.st_dev;
        stamp.inode = st.st_ino;
        stamp.size = st.st_size;
        stamp.modified = st.st_mtim;
        stamp.changed = st.st_ctim;
        return stamp;
    }
    bool SameFile(const FileStamp& other) const {
        return exists == other.exists && device == other.device && inode == other.inode;
    }
    bool operator==(const FileStamp& other) const {
        return SameFile(other) && size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
               changed.tv_nsec == other.changed.tv_nsec;
    }
};

}  // namespace

struct TFileWatcher::Impl : std::enable_shared_from_this<Impl> {
    TFileWatcher* owner = nullptr;
    std::string fileName;
    QString file;
    QString folder;
    TNotifyEvent onChange;
    QFileSystemWatcher watcher;
    QTimer settle;
    // The file as it was last seen, and the one the watch is on.
    FileStamp seen;
    FileStamp watched;
    // The folder the watch is on: the file's, or while that is gone the
    // nearest one above it that exists; and which folder that path named.
    QString watchedFolder;
    FileStamp watchedFolderStamp;
    bool queued = false;
    // The file as it was when OnChange last began, and what waits for it
    // to stay so.
    FileStamp notified;
    QTimer hold;
    std::function<void()> held;

    void Start(TFileWatcher* self) {
        owner = self;
        settle.setSingleShot(true);
        settle.setInterval(DefaultDelay);
        QObject::connect(&settle, &QTimer::timeout, &watcher, [this] { Settled(); });
        hold.setSingleShot(true);
        QObject::connect(&hold, &QTimer::timeout, &watcher, [this] { Held(); });
        QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &watcher, [this](const QString&) {
            seen = FileStamp::Of(fileName);
            Changed();
        });
        QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &watcher, [this](const QString&) {
            // The file's folder, or one above it, was removed or made.
            WatchTheFolder();
            const FileStamp now = FileStamp::Of(fileName);
            if (now == seen) return;  // another file of the folder
            seen = now;
            Changed();
        });
    }

    void Watch(const std::string& path) {
        if (!watcher.files().isEmpty()) watcher.removePaths(watcher.files());
        if (!watcher.directories().isEmpty()) watcher.removePaths(watcher.directories());
        settle.stop();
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
    // A folder made in the moment between the look and the watch is found
    // by the next look; a folder that cannot be watched is left unwatched.
    void WatchTheFolder() {
        for (int look = 0; look < 64; ++look) {
            QString nearest = folder;
            while (!QFileInfo(nearest).isDir()) {
                const QString above = QFileInfo(nearest).absolutePath();
                if (above == nearest) break;
                nearest = above;
            }
            const FileStamp now = FileStamp::Of(QFile::encodeName(nearest).toStdString());
            if (nearest == watchedFolder && now.SameFile(watchedFolderStamp) && watcher.directories().contains(nearest))
                break;
            if (!watcher.directories().isEmpty()) watcher.removePaths(watcher.directories());
            const bool watching = watcher.addPath(nearest);
            watchedFolder = nearest;
            watchedFolderStamp = now;
            if (!watching) break;
        }
        if (watchedFolder == folder) WatchTheFile();
    }

    // The watch of the file follows the file the path names: after a rename
    // over it or a new file under its name, the new one.
    void WatchTheFile() {
        const FileStamp now = FileStamp::Of(fileName);
        if (now.SameFile(watched) && watcher.files().contains(file)) return;
        if (watcher.files().contains(file)) watcher.removePath(file);
        if (now.exists) watcher.addPath(file);
        watched = now;
    }

    void Changed() {
        WatchTheFile();
        DropHeld();
        settle.start();
    }

    void DropHeld() {
        hold.stop();
        held = nullptr;
    }

    void Hold(std::function<void()> report) {
        held = std::move(report);
        hold.start(2 * settle.interval());
    }

    void Held() {
        std::function<void()> report = std::move(held);
        held = nullptr;
        if (report && FileStamp::Of(fileName) == notified) CallHandler(report);
    }

    void Settled() {
        WatchTheFile();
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
const TNotifyEvent& TFileWatcher::OnChange() const { return impl_->onChange; }
void TFileWatcher::SetOnChange(TNotifyEvent handler) { impl_->onChange = std::move(handler); }
void TFileWatcher::Notify() { impl_->Notify(); }
void TFileWatcher::ReportWhenStill(std::function<void()> report) { impl_->Hold(std::move(report)); }
