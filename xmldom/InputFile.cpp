/*
 * Supplies the XML parser with the bytes of a regular file or of a stream, and reads them again
 * when an error's line has to be quoted. A stream is copied piece by piece into a memory file and
 * served from that copy, so fd_ can be read from any offset for both kinds. Only the parser's own
 * reads move its position; looking at the head and quoting a line use pread. UTF-32 is told by the
 * first four bytes and decoded into UTF-8 on the way. When reading fails, ReadForParser returns -1
 * and readFailure_ holds the reason, while a file that cannot be opened raises from the
 * constructor.
 */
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
    // The path is added only where it differs from the name: "a.xml" opened as /srv/a.xml is shown
    // as "a.xml" (/srv/a.xml).
    where_ = (shown == mapped) ? "\"" + shown + "\"" : "\"" + shown + "\" (" + mapped + ")";
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) {
        // Saved first, since building the message may change errno.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            RaiseParseError(fileName_, "The system cannot find the file " + where_);
        RaiseParseError(fileName_, "The file " + where_ + " cannot be opened: " + std::strerror(error));
    }
    struct stat info {};
    // The checks go by the open descriptor, so they hold for the very file that is read. Fail must
    // close fd_, because the destructor does not run when a constructor throws.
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
        // Takes what one read gives, which from a pipe may be less than asked. atMost must not be
        // 0: the read would return 0 and pass for the end of the stream.
        const ssize_t got = read(stream_, chunk, std::min(sizeof chunk, atMost));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            readFailure_ = "The template cannot be read from " + where_ + ": " + std::strerror(errno);
            return false;
        }
        if (got == 0) return false;
        // Tested before the piece is stored: with limit_ 10 and size_ 8, two more bytes are
        // accepted and three are refused.
        if (size_ + static_cast<std::size_t>(got) > limit_) {
            readFailure_ = "The template from " + where_ + " is larger than " + SizeText(limit_) +
                             ", the most that is read of it";
            return false;
        }
        // pwrite may take only part of the piece, so writing goes on from put. size_ grows only
        // once the whole piece is stored, so that every byte below it can be read back.
        for (ssize_t put = 0; put < got;) {
            const ssize_t wrote = pwrite(fd_, chunk + put, static_cast<std::size_t>(got - put),
                                         static_cast<off_t>(size_ + static_cast<std::size_t>(put)));
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                readFailure_ = "The template from " + where_ + " cannot be held in memory: " +
                                 std::strerror(wrote < 0 ? errno : ENOSPC);
                return false;
            }
            put += wrote;
        }
        size_ += static_cast<std::size_t>(got);
        return true;
    }
}

int InputFile::ReadRaw(char* buffer, int size) {
    if (size <= 0) return 0;
    if (!IsStream()) {
        for (;;) {
            const ssize_t got = read(fd_, buffer, static_cast<std::size_t>(size));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) readFailure_ = "The file " + where_ + " cannot be read: " + std::strerror(errno);
            return static_cast<int>(got);
        }
    }
    // The stream is asked for more only when the parser has had the whole copy. If Head has
    // already fetched 4 bytes, the first call returns those 4 and the next one reads on. With
    // false from ReadMore, an empty readFailure_ means the end.
    if (served_ == size_ && !ReadMore(static_cast<std::size_t>(size))) return readFailure_.empty() ? 0 : -1;
    const std::size_t want = std::min(static_cast<std::size_t>(size), size_ - served_);
    for (;;) {
        const ssize_t got = pread(fd_, buffer, want, static_cast<off_t>(served_));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            readFailure_ = "The template from " + where_ + " cannot be read back from memory";
            return -1;
        }
        served_ += static_cast<std::size_t>(got);
        return static_cast<int>(got);
    }
}

InputFile::TUnits InputFile::Units() {
    if (units_) return *units_;
    const std::string head = Head(4);
    const std::string_view h = head;
    using namespace std::string_view_literals;
    // All four bytes must be compared, since FF FE alone is also the mark of UTF-16LE. The sv
    // literals keep their zero bytes, at which a plain C string would end. Input shorter than four
    // bytes matches nothing and counts as Bytes.
    if (h == "\xFF\xFE\0\0"sv || (h.size() == 4 && h[0] == '<' && h.substr(1) == "\0\0\0"sv))
        units_ = TUnits::Utf32LE;
    else if (h == "\0\0\xFE\xFF"sv || h == "\0\0\0<"sv)
        units_ = TUnits::Utf32BE;
    else
        units_ = TUnits::Bytes;
    // Units must have run before decoder_ is used; ReadForParser sees to that through IsUtf32.
    decoder_.bigEndian = *units_ == TUnits::Utf32BE;
    return *units_;
}

bool InputFile::Utf32Decoder::Decode(std::string_view raw, std::string& utf8, std::size_t& bad) {
    std::size_t at = 0;
    auto unit = [&](const char* p) {
        char32_t value = 0;
        // Goes from the highest byte to the lowest: 3C 00 00 00 read little-endian takes p[3]
        // first and p[0] last and gives 0x3C.
        for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(p[bigEndian ? i : 3 - i]);
        return value;
    };
    auto put = [&](char32_t c) {
        if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
        // Only a mark at the very start is dropped; a later U+FEFF is text and is encoded like the
        // rest.
        if (first && c == 0xFEFF) {
            first = false;
            return true;
        }
        first = false;
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+20AC, for example, becomes E2 82 AC.
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
        return true;
    };
    if (!carry.empty()) {
        // Completes the unit that the last piece cut. With 2 bytes carried and 1 new one it is
        // still short and waits on. offset has not moved past it, so bad names its first byte even
        // if that came in an earlier piece.
        const std::size_t need = 4 - carry.size();
        carry.append(raw.substr(0, need));
        at = std::min(need, raw.size());
        if (carry.size() < 4) return true;
        if (!put(unit(carry.data()))) {
            bad = offset;
            return false;
        }
        offset += 4;
        carry.clear();
    }
    for (; at + 4 <= raw.size(); at += 4, offset += 4) {
        if (!put(unit(raw.data() + at))) {
            bad = offset;
            return false;
        }
    }
    carry.assign(raw.substr(at));
    return true;
}

std::string InputFile::DecodedHead(std::size_t size) {
    const std::string head = Head(size);
    if (!IsUtf32()) return head;
    // A decoder of its own, so that the parser's decoder_ does not advance. size counts undecoded
    // bytes: 400 of them give at most 100 characters. A unit cut off at the end is left out.
    Utf32Decoder decoder;
    decoder.bigEndian = Units() == TUnits::Utf32BE;
    std::string utf8;
    std::size_t bad = 0;
    decoder.Decode(head, utf8, bad);
    return utf8;
}

int InputFile::ReadForParser(char* buffer, int size) {
    if (size <= 0) return 0;
    if (!IsUtf32()) return ReadRaw(buffer, size);
    // Reads on until the request is filled or the input ends. A piece that holds only the
    // byte-order mark or part of a unit decodes to nothing, and returning 0 for it would tell the
    // parser that the document has ended.
    while (decoded_.size() - decodedAt_ < static_cast<std::size_t>(size) && !rawEnded_) {
        if (decodedAt_ > 0) {
            decoded_.erase(0, decodedAt_);
            decodedAt_ = 0;
        }
        char raw[65536];
        const int got = ReadRaw(raw, sizeof raw);
        if (got < 0) return -1;
        if (got == 0) {
            rawEnded_ = true;
            if (!decoder_.carry.empty()) {
                readFailure_ = Format("The document is in %s but ends within a character", Utf32Name());
                return -1;
            }
            break;
        }
        std::size_t bad = 0;
        if (!decoder_.Decode(std::string_view(raw, static_cast<std::size_t>(got)), decoded_, bad)) {
            readFailure_ = Format("The document is in %s but its bytes at %zu are no character", Utf32Name(), bad);
            return -1;
        }
    }
    const std::size_t given = std::min(static_cast<std::size_t>(size), decoded_.size() - decodedAt_);
    std::memcpy(buffer, decoded_.data() + decodedAt_, given);
    decodedAt_ += given;
    return static_cast<int>(given);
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
    // A pipe may hand over fewer bytes than asked, so reading goes on until size_ reaches size or
    // the stream ends or fails. The bytes go into the copy and are still served to the parser
    // later.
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

ErrorLine InputFile::SourceLineOf(const char* encoding, const ErrorPosition& position) {
    SourceLine source(position);
    if (position.line < 1) return source.Result();
    if (IsUtf32()) {
        Utf32Decoder decoder;
        decoder.bigEndian = Units() == TUnits::Utf32BE;
        std::vector<char> chunk(65536);
        std::string utf8;
        std::size_t bad = 0;
        for (off_t offset = 0;;) {
            const ssize_t got = pread(fd_, chunk.data(), chunk.size(), offset);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            offset += got;
            utf8.clear();
            // A unit that is no character ends the reading, but the text before it is already in
            // utf8 and is taken first.
            const bool whole = decoder.Decode(std::string_view(chunk.data(), static_cast<std::size_t>(got)), utf8, bad);
            if (!source.Take(utf8) || !whole) break;
        }
        return source.Result();
    }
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
        // Moves what it can convert from in to out. out must be emptied after each round, or the
        // next Take would get the same text again.
        const int converted = xmlCharEncInFunc(handler, out, in);
        more = source.Take(std::string_view(reinterpret_cast<const char*>(xmlBufferContent(out)),
                                            static_cast<std::size_t>(xmlBufferLength(out))));
        xmlBufferEmpty(out);
        if (converted < 0) break;  // bytes the encoding does not allow: quote what came before
    }
    if (in) xmlBufferFree(in);
    if (out) xmlBufferFree(out);
    // Handlers that libxml2 builds on iconv are allocated for the caller and are released by this
    // call.
    if (handler) xmlCharEncCloseFunc(handler);
    return source.Result();
}

}  // namespace xmldom
