/*
 * Moves bytes for a render without a window: from a descriptor into a memory file, and from a text
 * to a path. Both ways write through WriteAll, which leaves the cause of a failure in errno, so
 * callers read it before another system call changes it. A regular file is replaced in a fixed
 * order: owner, mode, bytes, sync, close, rename.
 */
#include "app/ScriptFiles.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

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

TMemoryFileCopy::TMemoryFileCopy(int fd, const AnsiString& shownAs) {
    fd_ = memfd_create("workbench-template", MFD_CLOEXEC);
    if (fd_ < 0) throw Exception("The template from " + shownAs + " cannot be held in memory: " + Reason(errno));
    // Opening this path starts at offset 0, although the writes below leave fd_ at its end; it
    // leads to the copy only while fd_ is open.
    path_ = "/proc/self/fd/" + std::to_string(fd_);
    std::vector<char> chunk(1 << 16);
    for (;;) {
        const ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw Exception("The template cannot be read from " + shownAs + ": " + Reason(errno));
        if (got == 0) break;
        if (!WriteAll(fd_, std::string_view(chunk.data(), static_cast<std::size_t>(got))))
            throw Exception("The template from " + shownAs + " cannot be held in memory: " + Reason(errno));
    }
}

TMemoryFileCopy::~TMemoryFileCopy() {
    if (fd_ >= 0) close(fd_);
}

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
        // Kept before close, which may overwrite errno.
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
        // A link to a missing file fails here: stat gave ENOENT above, and realpath resolves only
        // what exists.
        if (!realpath(path.c_str(), resolved)) CannotWrite(path, errno);
        target = resolved;
    }
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // "out/page.html" gives "out/.page.html.XXXXXX": the same folder, since rename cannot cross
    // file systems.
    std::string temporary = folder + "/." + name + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) CannotWrite(path, errno);

    mode_t mode = 0666;
    if (exists) {
        mode = existing.st_mode & 07777;
        // The owner stays where this process may give the file away (root).
        const int owned = fchown(fd, existing.st_uid, existing.st_gid);
        (void)owned;
    } else {
        // umask() tells the old mask only while setting a new one, hence the second call; 022
        // turns 0666 into 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode &= ~mask;
    }
    // fchmod comes after fchown, which can clear the set-user-ID and set-group-ID bits.
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        CannotWrite(path, error);
    }
}

// Compares device and inode after following links, so hard and symbolic links match too; a path
// that stat cannot reach gives false.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}
