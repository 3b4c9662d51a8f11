#include "xmldom/InputFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include <libxml/encoding.h>
#include <libxml/tree.h>

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "xmldom/ParseError.h"

namespace xmldom {

InputFile::InputFile(const WideString& fileName, const std::string& path) : fileName_(fileName), path_(path) {
    const AnsiString shown = WideToAnsi(fileName);
    const AnsiString mapped = WideToAnsi(Utf8ToWide(path));
    where_ = (shown == mapped) ? "\"" + shown + "\"" : "\"" + shown + "\" (" + mapped + ")";
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            RaiseParseError(fileName_, "The system cannot find the file " + where_);
        RaiseParseError(fileName_, "The file " + where_ + " cannot be opened: " + std::strerror(error));
    }
    struct stat info {};
    if (fstat(fd_, &info) != 0) Fail("The file " + where_ + " cannot be read: " + std::strerror(errno));
    if (S_ISDIR(info.st_mode)) Fail(where_ + " is a directory, not a file");
    if (!S_ISREG(info.st_mode)) Fail(where_ + " is not a regular file");
    size_ = static_cast<std::size_t>(info.st_size);
}

namespace {

// A size as a message says it: in GiB or MiB where it is a whole number of
// them, else in bytes.
AnsiString SizeText(std::size_t bytes) {
    if (bytes >= (std::size_t(1) << 30) && bytes % (std::size_t(1) << 30) == 0) return Format("%zu GiB", bytes >> 30);
    if (bytes >= (std::size_t(1) << 20) && bytes % (std::size_t(1) << 20) == 0) return Format("%zu MiB", bytes >> 20);
    return Format("%zu bytes", bytes);
}

}  // namespace

InputFile::InputFile(const WideString& shownAs, int fd, std::size_t limit)
    : fileName_(shownAs), stream_(fd), limit_(limit) {
    where_ = WideToAnsi(shownAs);
    fd_ = memfd_create("workbench-template", MFD_CLOEXEC);
    if (fd_ < 0) RaiseParseError(fileName_, "The template from " + where_ + " cannot be held in memory: " +
                                                std::strerror(errno));
}

bool InputFile::ReadMore(std::size_t atMost) {
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(stream_, chunk, std::min(sizeof chunk, atMost));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            streamFailure_ = "The template cannot be read from " + where_ + ": " + std::strerror(errno);
            return false;
        }
        if (got == 0) return false;
        if (size_ + static_cast<std::size_t>(got) > limit_) {
            streamFailure_ = "The template from " + where_ + " is larger than " + SizeText(limit_) +
                             ", the most that is read of it";
            return false;
        }
        for (ssize_t put = 0; put < got;) {
            const ssize_t wrote = pwrite(fd_, chunk + put, static_cast<std::size_t>(got - put),
                                         static_cast<off_t>(size_ + static_cast<std::size_t>(put)));
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                streamFailure_ = "The template from " + where_ + " cannot be held in memory: " +
                                 std::strerror(wrote < 0 ? errno : ENOSPC);
                return false;
            }
            put += wrote;
        }
        size_ += static_cast<std::size_t>(got);
        return true;
    }
}

int InputFile::ReadStream(char* buffer, int size) {
    if (size <= 0) return 0;
    if (served_ == size_ && !ReadMore(static_cast<std::size_t>(size))) return streamFailure_.empty() ? 0 : -1;
    const std::size_t want = std::min(static_cast<std::size_t>(size), size_ - served_);
    for (;;) {
        const ssize_t got = pread(fd_, buffer, want, static_cast<off_t>(served_));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            streamFailure_ = "The template from " + where_ + " cannot be read back from memory";
            return -1;
        }
        served_ += static_cast<std::size_t>(got);
        return static_cast<int>(got);
    }
}

InputFile::~InputFile() {
    if (fd_ >= 0) close(fd_);
}

void InputFile::Fail(const AnsiString& reason) {
    close(fd_);
    fd_ = -1;
    RaiseParseError(fileName_, reason);
}

std::string InputFile::Head(std::size_t size) {
    if (IsStream())
        while (size_ < size && ReadMore(size - size_)) {
        }
    std::string head(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t read = pread(fd_, head.data() + got, size - got, static_cast<off_t>(got));
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) break;
        got += static_cast<std::size_t>(read);
    }
    head.resize(got);
    return head;
}

ErrorLine InputFile::SourceLineOf(const char* encoding, const ErrorPosition& position) const {
    SourceLine source(position);
    if (position.line < 1) return source.Result();
    xmlCharEncodingHandlerPtr handler = nullptr;
    if (encoding && !SameTextAscii(encoding, "UTF-8") && !SameTextAscii(encoding, "UTF8")) {
        handler = xmlFindCharEncodingHandler(encoding);
        if (!handler) return source.Result();
    }
    constexpr std::size_t kChunk = 65536;
    xmlBufferPtr in = handler ? xmlBufferCreateSize(kChunk) : nullptr;
    xmlBufferPtr out = handler ? xmlBufferCreateSize(kChunk * 2) : nullptr;
    std::vector<char> chunk(kChunk);
    off_t offset = 0;
    bool more = !handler || (in && out);
    while (more) {
        const ssize_t got = pread(fd_, chunk.data(), chunk.size(), offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        offset += got;
        const std::string_view bytes(chunk.data(), static_cast<std::size_t>(got));
        if (!handler) {
            more = source.Take(bytes);
            continue;
        }
        // What the converter leaves unread (a character cut by the end of
        // the chunk) stays in front of the next chunk.
        if (xmlBufferAdd(in, reinterpret_cast<const xmlChar*>(bytes.data()), static_cast<int>(bytes.size())) != 0)
            break;
        const int converted = xmlCharEncInFunc(handler, out, in);
        more = source.Take(std::string_view(reinterpret_cast<const char*>(xmlBufferContent(out)),
                                            static_cast<std::size_t>(xmlBufferLength(out))));
        xmlBufferEmpty(out);
        if (converted < 0) break;  // bytes the encoding does not allow: quote what came before
    }
    if (in) xmlBufferFree(in);
    if (out) xmlBufferFree(out);
    if (handler) xmlCharEncCloseFunc(handler);
    return source.Result();
}

}  // namespace xmldom
