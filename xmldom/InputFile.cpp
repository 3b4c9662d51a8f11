/*
 * Opens a regular file for reading and keeps its descriptor for the life of the object, turning
 * what goes wrong on opening into a parse error that names the file. Head and SourceLineOf read
 * through that descriptor at offsets of their own, so they neither depend on its file position nor
 * move it. SourceLineOf converts the file to UTF-8 chunk by chunk where needed and hands the text
 * to a SourceLine until that asks for no more.
 */
#include "xmldom/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // Both names are shown only when they differ: C:\a.xml opened as /data/a.xml reads "C:\a.xml"
    // (/data/a.xml).
    where_ = (shown == mapped) ? "\"" + shown + "\"" : "\"" + shown + "\" (" + mapped + ")";
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) {
        // Kept at once, since building the message may itself change errno.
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

InputFile::~InputFile() {
    if (fd_ >= 0) close(fd_);
}

void InputFile::Fail(const AnsiString& reason) {
    // Closed here because Fail runs from the constructor, and an object whose constructor throws
    // never gets its destructor run.
    close(fd_);
    fd_ = -1;
    RaiseParseError(fileName_, reason);
}

std::string InputFile::Head(std::size_t size) const {
    std::string head(size, '\0');
    std::size_t got = 0;
    // pread may return fewer bytes than asked, so the loop goes on until size is reached, the file
    // ends or a read fails; a 3-byte file asked for 4 gives 3.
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
    // Without a handler no buffers are needed; if either could not be allocated, the loop is
    // skipped and the result comes from no text.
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
        // Take has had this text; left in place it would be handed over again with the next chunk.
        xmlBufferEmpty(out);
        if (converted < 0) break;  // bytes the encoding does not allow: quote what came before
    }
    if (in) xmlBufferFree(in);
    if (out) xmlBufferFree(out);
    if (handler) xmlCharEncCloseFunc(handler);
    return source.Result();
}

}  // namespace xmldom
