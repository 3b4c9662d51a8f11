#include "app/ScriptFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

AnsiString Reason(int error) { return std::strerror(error); }

// Writes all of text to fd; false with errno set when that fails.
bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t put = write(fd, text.data(), text.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write that returns 0 sets no errno, so one is supplied for the caller's message.
            if (put == 0) errno = EIO;
            return false;
        }
        // A write may take only a part: when 4 of 10 bytes go, the next pass offers the other 6.
        text.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

[[noreturn]] void CannotWrite(const std::string& path, int error) {
    throw Exception("The page cannot be written to \"" + path + "\": " + Reason(error));
}

}  // namespace

namespace {

// The named temporary file a write makes where the file system has no
// unnamed ones, removed by the signals that end the program (SIGTERM,
// SIGINT, SIGHUP) while it exists: the handler removes it and ends the
// program as the signal would have.
char pendingTemporary[PATH_MAX];
volatile sig_atomic_t temporaryPending = 0;

constexpr int EndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

void RemoveTemporaryAndEnd(int signal) {
    if (temporaryPending) unlink(pendingTemporary);
    struct sigaction restore {};
    restore.sa_handler = SIG_DFL;
    sigemptyset(&restore.sa_mask);
    sigaction(signal, &restore, nullptr);
    raise(signal);
}

class TTemporaryName {
public:
    explicit TTemporaryName(const std::string& path) {
        if (path.size() >= sizeof pendingTemporary) return;
        std::memcpy(pendingTemporary, path.c_str(), path.size() + 1);
        temporaryPending = 1;
        struct sigaction handler {};
        handler.sa_handler = RemoveTemporaryAndEnd;
        sigemptyset(&handler.sa_mask);
        for (int i = 0; i < 3; ++i) sigaction(EndingSignals[i], &handler, &saved_[i]);
        armed_ = true;
    }
    ~TTemporaryName() {
        if (!armed_) return;
        temporaryPending = 0;
        for (int i = 0; i < 3; ++i) sigaction(EndingSignals[i], &saved_[i], nullptr);
    }
    TTemporaryName(const TTemporaryName&) = delete;
    TTemporaryName& operator=(const TTemporaryName&) = delete;

private:
    bool armed_ = false;
    struct sigaction saved_[3] {};
};

// The signals that end the program held back while the object lives, for
// the moment in which a file has a name it must not keep.
class THeldSignals {
public:
    THeldSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (const int signal : EndingSignals) sigaddset(&set, signal);
        sigprocmask(SIG_BLOCK, &set, &saved_);
    }
    ~THeldSignals() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    THeldSignals(const THeldSignals&) = delete;
    THeldSignals& operator=(const THeldSignals&) = delete;

private:
    sigset_t saved_;
};

// The permissions and owner of the new file: those of the file it
// replaces, or 0666 less the umask.
bool TakeOwnership(int fd, bool exists, const struct stat& existing) {
    mode_t mode = 0666;
    if (exists) {
        mode = existing.st_mode & 07777;
        // The owner stays where this process may give the file away (root).
        const int owned = fchown(fd, existing.st_uid, existing.st_gid);
        (void)owned;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode &= ~mask;
    }
    return fchmod(fd, mode) == 0;
}

// Writes text whole into fd and onto the disk, and closes fd; false with
// errno set when any of that fails.
bool WriteAndClose(int fd, bool exists, const struct stat& existing, std::string_view text) {
    bool ok = TakeOwnership(fd, exists, existing) && WriteAll(fd, text) && fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    errno = error;
    return ok;
}

// A name beside target that no file has yet: "." name ".XXXXXX".
std::string TemporaryName(const std::string& folder, const std::string& name) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string temporary = folder + "/." + name + ".";
    unsigned seed = static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&seed));
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    seed ^= static_cast<unsigned>(now.tv_nsec);
    for (int i = 0; i < 6; ++i) temporary += letters[rand_r(&seed) % (sizeof letters - 1)];
    return temporary;
}

}  // namespace

void WriteFileWhole(const std::string& path, std::string_view text) {
    struct stat existing {};
    const bool exists = stat(path.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) CannotWrite(path, errno);
    if (exists && S_ISDIR(existing.st_mode)) CannotWrite(path, EISDIR);
    if (exists && !S_ISREG(existing.st_mode)) {
        // Nothing to replace: a device or a pipe takes the bytes as they come.
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) CannotWrite(path, errno);
        const bool written = WriteAll(fd, text);
        const int error = errno;
        close(fd);
        if (!written) CannotWrite(path, error);
        return;
    }

    // The file a symbolic link names is the one to replace.
    std::string target = path;
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (!realpath(path.c_str(), resolved)) CannotWrite(path, errno);
        target = resolved;
    }
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

    // Written into a file without a name, which gets one once it is whole
    // and on disk: nothing is left behind whenever the program ends.
    const int unnamed = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        const std::string fdPath = "/proc/self/fd/" + std::to_string(unnamed);
        if (!TakeOwnership(unnamed, exists, existing) || !WriteAll(unnamed, text) || fsync(unnamed) != 0) {
            const int error = errno;
            close(unnamed);
            CannotWrite(path, error);
        }
        bool named = false;
        int error = 0;
        {
            const THeldSignals held;
            if (!exists) {
                named = linkat(AT_FDCWD, fdPath.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
                error = named ? 0 : errno;
            }
            if (!named && (exists || error == EEXIST)) {
                // An existing file is replaced at once by a name given for
                // the moment of the rename.
                for (int attempt = 0; attempt < 16 && !named; ++attempt) {
                    const std::string temporary = TemporaryName(folder, name);
                    if (linkat(AT_FDCWD, fdPath.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                        error = errno;
                        if (error == EEXIST) continue;
                        break;
                    }
                    named = rename(temporary.c_str(), target.c_str()) == 0;
                    error = named ? 0 : errno;
                    if (!named) unlink(temporary.c_str());
                    break;
                }
            }
        }
        close(unnamed);
        if (!named) CannotWrite(path, error);
        return;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) CannotWrite(path, errno);

    // A file system without unnamed files: a named temporary file beside
    // it, removed after an error and by the signals that end the program.
    std::string temporary = folder + "/." + name + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) CannotWrite(path, errno);
    const TTemporaryName removedOnSignals(temporary);
    bool ok = WriteAndClose(fd, exists, existing, text);
    int error = ok ? 0 : errno;
    if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        CannotWrite(path, error);
    }
}

bool SameFile(const std::string& path, int fd) {
    struct stat named {}, read {};
    return stat(path.c_str(), &named) == 0 && fstat(fd, &read) == 0 && named.st_dev == read.st_dev &&
           named.st_ino == read.st_ino;
}

// Compares device and inode after following links, so hard and symbolic links match too; a path
// that stat cannot reach gives false.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}
