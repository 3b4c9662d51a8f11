#include "vcl/core/ServedFolder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <string_view>
#include <vector>

#include "rtl/SysUtils.h"

namespace {

// Found without being opened: its type and place are read first.
constexpr int FindFlags = O_PATH | O_CLOEXEC;
// As the system's own resolution counts the links it follows.
constexpr int MaxLinks = 40;

// The names of a path, in order; empty names (of "a//b", a leading or a
// trailing '/') are kept, so that the caller can refuse them.
std::vector<std::string> Names(std::string_view path) {
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        names.emplace_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) return names;
        start = slash + 1;
    }
}

using TOutcome = TServedFolder::TOutcome;

// Why a lookup that failed with error found nothing to serve.
TOutcome FailureOf(int error) { return error == ENOENT || error == ENOTDIR ? TOutcome::Missing : TOutcome::Refused; }

// The system's resolution beneath the folder; -2 where the system has none.
int OpenByKernel(int folder, const std::string& path, TOutcome& outcome) {
    open_how how{};
    how.flags = FindFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, folder, path.c_str(), &how, sizeof how);
    if (fd < 0) {
        if (errno == ENOSYS || errno == EPERM) return -2;
        outcome = FailureOf(errno);
        return -1;
    }
    return static_cast<int>(fd);
}

// The folders from the served one down to the one a walk has reached.
class FolderStack {
public:
    explicit FolderStack(int root) : root_(root) {}
    ~FolderStack() {
        for (const int fd : below_) close(fd);
    }
    FolderStack(const FolderStack&) = delete;
    FolderStack& operator=(const FolderStack&) = delete;
    int Top() const { return below_.empty() ? root_ : below_.back(); }
    bool AtRoot() const { return below_.empty(); }
    void Up() {
        close(below_.back());
        below_.pop_back();
    }
    void Down(int fd) { below_.push_back(fd); }

private:
    int root_;
    std::vector<int> below_;
};

int OpenByWalk(int folder, const std::vector<std::string>& names, TOutcome& outcome) {
    outcome = TOutcome::Refused;
    FolderStack folders(folder);
    std::deque<std::string> todo(names.begin(), names.end());
    int links = 0;
    while (!todo.empty()) {
        const std::string name = std::move(todo.front());
        todo.pop_front();
        if (name.empty() || name == ".") {
            // Within a link's target: the folder it stands in. A path that
            // ends so names a folder.
            if (todo.empty()) return -1;
            continue;
        }
        if (name == "..") {
            if (folders.AtRoot()) return -1;
            folders.Up();
            if (todo.empty()) return -1;
            continue;
        }
        struct stat st {};
        if (fstatat(folders.Top(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            outcome = FailureOf(errno);
            return -1;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > MaxLinks) return -1;
            std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
            const ssize_t length = readlinkat(folders.Top(), name.c_str(), target.data(), target.size());
            if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return -1;
            target.resize(static_cast<std::size_t>(length));
            if (target.front() == '/') return -1;
            const std::vector<std::string> more = Names(target);
            todo.insert(todo.begin(), more.begin(), more.end());
            continue;
        }
        if (todo.empty()) return openat(folders.Top(), name.c_str(), FindFlags | O_NOFOLLOW);
        if (!S_ISDIR(st.st_mode)) {
            outcome = TOutcome::Missing;  // a file where a folder would be
            return -1;
        }
        const int next = openat(folders.Top(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return -1;
        folders.Down(next);
    }
    return -1;
}

// Where a descriptor's file stands now, as the system names it.
std::string PathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::string path(4096, '\0');
    const ssize_t length = readlink(link, path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return std::string();
    path.resize(static_cast<std::size_t>(length));
    return path;
}

// The found file opened for reading when it may be served: a regular file
// (read from its descriptor, so that a FIFO or a device is never opened)
// whose place below the folder passes through no name that is never
// served. Closes found.
int OpenFound(int folder, int found, TOutcome& outcome) {
    if (found < 0) return -1;
    outcome = TOutcome::Refused;
    struct stat st {};
    const bool regular = fstat(found, &st) == 0 && S_ISREG(st.st_mode);
    const std::string top = PathOf(folder), file = PathOf(found);
    int fd = -1;
    if (regular && !top.empty() && file.size() > top.size() + 1 && file.compare(0, top.size(), top) == 0 &&
        (top == "/" || file[top.size()] == '/')) {
        bool allowed = true;
        const std::string_view below = std::string_view(file).substr(top == "/" ? 1 : top.size() + 1);
        for (std::size_t start = 0; allowed && start <= below.size();) {
            const std::size_t slash = below.find('/', start);
            const std::string_view name = below.substr(start, slash == std::string_view::npos ? slash : slash - start);
            allowed = !TServedFolder::NeverServed(name, slash == std::string_view::npos);
            if (slash == std::string_view::npos) break;
            start = slash + 1;
        }
        if (allowed) {
            char link[64];
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", found);
            // Reading a regular file never waits; the flag only keeps the
            // opening from waiting should the file have changed its kind.
            fd = open(link, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            struct stat opened {};
            if (fd >= 0 && (fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino ||
                            !S_ISREG(opened.st_mode))) {
                close(fd);
                fd = -1;
            }
            if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
    }
    close(found);
    if (fd >= 0) outcome = TOutcome::Served;
    return fd;
}

bool EndsWithAscii(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && SameTextAscii(text.substr(text.size() - end.size()), end);
}

}  // namespace

bool TServedFolder::NeverServed(std::string_view name, bool file) {
    if (!name.empty() && name.front() == '.') return true;
    if (!file) return false;
    for (const std::string_view key : {".pem", ".key", ".crt", ".p12", ".pfx", ".kdbx"})
        if (EndsWithAscii(name, key)) return true;
    for (const std::string_view key : {"id_rsa", "id_dsa", "id_ecdsa", "id_ed25519"})
        if (name.size() >= key.size() && SameTextAscii(name.substr(0, key.size()), key)) return true;
    return false;
}

TServedFolder::TServedFolder(const std::string& path)
    : folder_(path.empty() ? -1 : open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), path_(path) {}

TServedFolder::~TServedFolder() {
    if (folder_ >= 0) close(folder_);
}

TServedFolder::TServedFolder(TServedFolder&& other) noexcept : folder_(other.folder_), path_(std::move(other.path_)) {
    other.folder_ = -1;
}

TServedFolder& TServedFolder::operator=(TServedFolder&& other) noexcept {
    if (this != &other) {
        if (folder_ >= 0) close(folder_);
        folder_ = other.folder_;
        path_ = std::move(other.path_);
        other.folder_ = -1;
    }
    return *this;
}

int TServedFolder::Open(std::string_view path, TResolver resolver) const {
    TOutcome outcome;
    return Open(path, outcome, resolver);
}

int TServedFolder::Open(std::string_view path, TOutcome& outcome, TResolver resolver) const {
    outcome = TOutcome::Refused;
    if (folder_ < 0 || path.find('\0') != std::string_view::npos) return -1;
    const std::vector<std::string> names = Names(path);
    // The path itself names files by their names alone: no "." or "..",
    // nothing empty, so nothing that would be a folder or lead above one;
    // and no name that is never served.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].empty() || NeverServed(names[i], i + 1 == names.size())) return -1;
    if (resolver == TResolver::Kernel) {
        const int found = OpenByKernel(folder_, std::string(path), outcome);
        if (found != -2) return OpenFound(folder_, found, outcome);
    }
    const int found = OpenByWalk(folder_, names, outcome);
    return OpenFound(folder_, found, outcome);
}
