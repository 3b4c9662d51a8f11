/*
 * Turns the system's notices about paths into reports of the files whose stamps differ. SetFiles
 * records a stamp for each file and sets the watch; a notice only prompts Look, which compares the
 * stamps afresh and gathers the differing names in changed. Settled then queues one handler, which
 * empties changed and calls onChange.
 */
#include "vcl/FileSetWatcher.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <map>
#include <set>

#include "vcl/FileStamp.h"
#include "vcl/Handlers.h"

struct TFileSetWatcher::Impl : std::enable_shared_from_this<Impl> {
    std::vector<std::string> files;
    std::map<std::string, FileStamp> seen;
    std::set<std::string> changed;
    TChangeEvent onChange;
    // Made anew whenever the files or their kinds change, so that no watch
    // the system dropped by itself is ever asked to stop.
    std::unique_ptr<QFileSystemWatcher> watcher;
    QObject context;
    QTimer settle;
    bool queued = false;
    bool atFirstChange = false;

    void Start() {
        settle.setSingleShot(true);
        settle.setInterval(DefaultDelay);
        QObject::connect(&settle, &QTimer::timeout, &context, [this] { Settled(); });
    }

    void Watch() {
        // Look may call this from inside a signal of the old watcher, so that one is cut off and
        // deleted later, not destroyed while it is still emitting.
        if (watcher) {
            watcher->disconnect();
            watcher.release()->deleteLater();
        }
        if (files.empty()) return;
        watcher = std::make_unique<QFileSystemWatcher>();
        QStringList paths;
        std::set<QString> folders;
        for (const std::string& file : files) {
            const QFileInfo info(QFile::decodeName(QByteArray::fromStdString(file)));
            if (folders.insert(info.absolutePath()).second) paths << info.absolutePath();
            // A file that is not there cannot be watched itself; its folder's notice leads to
            // Look, which sees it appear and calls Watch again.
            if (info.exists()) paths << info.absoluteFilePath();
        }
        watcher->addPaths(paths);
        QObject::connect(watcher.get(), &QFileSystemWatcher::fileChanged, &context, [this](const QString&) { Look(); });
        QObject::connect(watcher.get(), &QFileSystemWatcher::directoryChanged, &context,
                         [this](const QString&) { Look(); });
    }

    // The files as they are now: each that changed is noted, and the watch
    // follows one that came, went or was replaced.
    void Look() {
        bool rewatch = false;
        for (const std::string& file : files) {
            const FileStamp now = FileStamp::Of(file);
            FileStamp& before = seen[file];
            if (now == before) continue;
            rewatch = rewatch || now.exists != before.exists || now.inode != before.inode;
            before = now;
            changed.insert(file);
        }
        if (rewatch) Watch();
        if (changed.empty()) return;
        // Starting the timer again restarts it: with the 200 ms delay, looks at 0 and 150 ms that
        // find changes lead to Settled at about 350 ms.
        if (atFirstChange)
            Settled();
        else
            settle.start();
    }

    void Settled() {
        if (queued) return;
        queued = true;
        // The handler may run after the component is gone; the weak pointer lets it find that out,
        // and lock keeps Impl alive while it runs.
        std::weak_ptr<Impl> self = weak_from_this();
        QueueHandler([self] {
            auto impl = self.lock();
            if (!impl) return;
            // Reset before onChange runs, so that a change noticed during it can queue another
            // run.
            impl->queued = false;
            std::vector<std::string> list;
            for (const std::string& file : impl->files)
                if (impl->changed.count(file)) list.push_back(file);
            impl->changed.clear();
            if (!list.empty() && impl->onChange) impl->onChange(list);
        });
    }
};

TFileSetWatcher::TFileSetWatcher(TComponent* owner) : TComponent(owner), impl_(std::make_shared<Impl>()) {
    impl_->Start();
}

TFileSetWatcher::~TFileSetWatcher() = default;

const std::vector<std::string>& TFileSetWatcher::Files() const { return impl_->files; }

void TFileSetWatcher::SetFiles(std::vector<std::string> paths) {
    Impl& d = *impl_;
    if (paths == d.files) return;
    d.files = std::move(paths);
    std::map<std::string, FileStamp> seen;
    for (const std::string& file : d.files) {
        const auto before = d.seen.find(file);
        // A file that stays in the set keeps its old stamp, so a change not yet looked at still
        // shows; a new one starts from its present state.
        seen[file] = before != d.seen.end() ? before->second : FileStamp::Of(file);
    }
    d.seen = std::move(seen);
    for (auto it = d.changed.begin(); it != d.changed.end();)
        it = d.seen.count(*it) ? std::next(it) : d.changed.erase(it);
    d.Watch();
}

void TFileSetWatcher::SetAtFirstChange(bool atFirstChange) { impl_->atFirstChange = atFirstChange; }

void TFileSetWatcher::SetOnChange(TChangeEvent handler) { impl_->onChange = std::move(handler); }
