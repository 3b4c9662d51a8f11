// The file that opening reads. Only xmldom/ includes this header.
#pragma once

#include <cstddef>
#include <string>

#include "rtl/System.h"
#include "xmldom/ParseError.h"

namespace xmldom {

// An open file that opening may read: a regular file, or EDOMParseError
// naming the path and what is wrong with it.
class InputFile {
public:
    // fileName as the document object holds it, path as the file system
    // takes it (UTF-8).
    InputFile(const WideString& fileName, const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int Fd() const { return fd_; }
    const WideString& FileName() const { return fileName_; }
    const std::string& Path() const { return path_; }
    std::size_t Size() const { return size_; }

    // The first bytes of the file, at most size of them.
    std::string Head(std::size_t size) const;

    // The line of a parse error: the file read again from its start,
    // decoded with the encoding the parser used (nullptr: UTF-8), only as far
    // as the line's text around the error goes.
    ErrorLine SourceLineOf(const char* encoding, const ErrorPosition& position) const;

private:
    [[noreturn]] void Fail(const AnsiString& reason);

    WideString fileName_;
    std::string path_;
    AnsiString where_;
    int fd_ = -1;
    std::size_t size_ = 0;
};

}  // namespace xmldom
