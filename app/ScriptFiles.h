// The files of --run render besides the template: a template read from
// stdin, and the output file that gets the page.
#pragma once

#include <string>
#include <string_view>

#include "rtl/System.h"

// Everything readable from fd (a pipe, a terminal, a file), held in a file
// of memory that the document object opens by Path() as it opens any file.
// Nothing is written to a disk.
class TMemoryFileCopy {
public:
    // Raises Exception when fd cannot be read, naming it as shownAs
    // ("stdin").
    TMemoryFileCopy(int fd, const AnsiString& shownAs);
    ~TMemoryFileCopy();
    TMemoryFileCopy(const TMemoryFileCopy&) = delete;
    TMemoryFileCopy& operator=(const TMemoryFileCopy&) = delete;

    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

// Writes text to path whole or not at all. A regular file (or none yet) gets
// it through a temporary file beside it, renamed over it once complete and
// on disk; the file keeps its permissions (a new one gets 0666 less the
// umask), and a symbolic link keeps pointing to it. Anything else that
// exists there (a device such as /dev/null, a pipe) is written to as it is,
// never replaced. Raises Exception naming path and the reason, and leaves
// path as it was, when that fails.
void WriteFileWhole(const std::string& path, std::string_view text);

// True when both paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b);
// True when path names the file that fd reads.
bool SameFile(const std::string& path, int fd);
