// The files of --run render besides the template: the output file that gets
// the page.
#pragma once

#include <string>
#include <string_view>

#include "rtl/System.h"

// Writes text to path whole or not at all. A regular file (or none yet) gets
// it through a file beside it that has no name until it is complete and on
// disk (or, where the file system has no such files, a temporary file that
// is removed however the program ends but by SIGKILL), and is then renamed
// over it; the file keeps its permissions (a new one gets 0666 less the
// umask), and a symbolic link keeps pointing to it. Anything else that
// exists there (a device such as /dev/null, a pipe) is written to as it is,
// never replaced. Raises Exception naming path and the reason, and leaves
// path as it was, when that fails.
void WriteFileWhole(const std::string& path, std::string_view text);

// True when both paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b);
// True when path names the file that fd reads.
bool SameFile(const std::string& path, int fd);
