// The file that opening reads. Only xmldom/ includes this header.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "rtl/System.h"
#include "xmldom/ParseError.h"

namespace xmldom {

// An open file that opening may read: a regular file, or EDOMParseError
// naming the path and what is wrong with it; or a stream (a pipe, a
// terminal, a file), read as the parser takes it, once, of which a copy in
// memory is kept for quoting an error's line.
class InputFile {
public:
    // The most that is read of a stream: the size of the largest document
    // whose entities may expand.
    static constexpr std::size_t MaxStreamBytes = std::size_t(1) << 30;

    // fileName as the document object holds it, path as the file system
    // takes it (UTF-8).
    InputFile(const WideString& fileName, const std::string& path);
    // The stream that fd reads, named shownAs, of which at most limit bytes
    // are read; fd stays the caller's.
    InputFile(const WideString& shownAs, int fd, std::size_t limit = MaxStreamBytes);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool IsStream() const { return stream_ >= 0; }
    // A file's descriptor; a stream's copy.
    int Fd() const { return fd_; }
    const WideString& FileName() const { return fileName_; }
    const std::string& Path() const { return path_; }
    // A file's size; of a stream, what was read so far.
    std::size_t Size() const { return size_; }

    // How the file's characters are written, as its first bytes tell: in
    // code units that libxml2 reads (UTF-8, UTF-16, 8-bit encodings), or in
    // UTF-32 of either byte order, which it cannot read (libxml2 2.9 takes
    // its mark for an empty document and fails to switch to it): those the
    // parser is given decoded into UTF-8.
    enum class TUnits { Bytes, Utf32LE, Utf32BE };
    TUnits Units();
    bool IsUtf32() { return Units() != TUnits::Bytes; }
    // The encoding's name, for a UTF-32 file.
    const char* Utf32Name() { return Units() == TUnits::Utf32BE ? "UTF-32BE" : "UTF-32LE"; }

    // The parser's next bytes, read in order, at most size of them: the
    // file's own, or its UTF-32 decoded into UTF-8 with its byte-order mark
    // left out. How many, 0 at the end, -1 when it cannot be read, when a
    // stream holds more than its limit, or when UTF-32 holds what is no
    // character (ReadFailure says which).
    int ReadForParser(char* buffer, int size);
    const AnsiString& ReadFailure() const { return readFailure_; }

    // The first bytes of the file, at most size of them; of a stream, read
    // from it now as far as they are not yet.
    std::string Head(std::size_t size);
    // Head(size) as the parser reads it: of UTF-32, decoded into UTF-8.
    std::string DecodedHead(std::size_t size);

    // The line of a parse error: the file read again from its start,
    // decoded with the encoding the parser used (nullptr: UTF-8), only as far
    // as the line's text around the error goes.
    // A UTF-32 file's line is read as it was decoded for the parser,
    // whatever encoding says.
    ErrorLine SourceLineOf(const char* encoding, const ErrorPosition& position);

private:
    [[noreturn]] void Fail(const AnsiString& reason);
    // Reads more of the stream into its copy; false at its end or failure.
    bool ReadMore(std::size_t atMost);
    // The next bytes of the file or the stream as they are.
    int ReadRaw(char* buffer, int size);

    // UTF-32 of one byte order into UTF-8, in pieces of any size.
    struct Utf32Decoder {
        bool bigEndian = false;
        bool first = true;
        std::string carry;
        std::size_t offset = 0;  // of the next code unit
        // Appends the characters of raw; false, with bad set to the unit's
        // offset, at a unit that is no character.
        bool Decode(std::string_view raw, std::string& utf8, std::size_t& bad);
    };

    WideString fileName_;
    std::string path_;
    AnsiString where_;
    int fd_ = -1;
    std::size_t size_ = 0;
    // A stream: the descriptor read, how much of the copy the parser has
    // had, and why reading it stopped before its end.
    int stream_ = -1;
    std::size_t limit_ = 0;
    std::size_t served_ = 0;
    AnsiString readFailure_;
    // The units, once known; for UTF-32, what is decoded and not yet given.
    std::optional<TUnits> units_;
    Utf32Decoder decoder_;
    std::string decoded_;
    std::size_t decodedAt_ = 0;
    bool rawEnded_ = false;
};

}  // namespace xmldom
