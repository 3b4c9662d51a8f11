// The file that opening reads. Only xmldom/ includes this header.
#pragma once

#include <cstddef>
#include <string>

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

    // The stream's next bytes for the parser, at most size of them: how
    // many, 0 at its end, -1 when it cannot be read or holds more than
    // its limit (StreamFailure says which).
    int ReadStream(char* buffer, int size);
    const AnsiString& StreamFailure() const { return streamFailure_; }

    // The first bytes of the file, at most size of them; of a stream, read
    // from it now as far as they are not yet.
    std::string Head(std::size_t size);

    // The line of a parse error: the file read again from its start,
    // decoded with the encoding the parser used (nullptr: UTF-8), only as far
    // as the line's text around the error goes.
    ErrorLine SourceLineOf(const char* encoding, const ErrorPosition& position) const;

private:
    [[noreturn]] void Fail(const AnsiString& reason);
    // Reads more of the stream into its copy; false at its end or failure.
    bool ReadMore(std::size_t atMost);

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
    AnsiString streamFailure_;
};

}  // namespace xmldom
