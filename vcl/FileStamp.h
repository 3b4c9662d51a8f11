// What tells one state of a file from the next: which file a path names and
// when it last changed. For the library's own sources.
#pragma once

#include <sys/stat.h>

#include <string>

struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    // The file at path as it is now; none (exists false) for an empty path
    // or one that names nothing.
    static FileStamp Of(const std::string& path) {
        FileStamp stamp;
        struct stat st {};
        if (path.empty() || stat(path.c_str(), &st) != 0) return stamp;
        stamp.exists = true;
        stamp.device = st.st_dev;
        stamp.inode = st.st_ino;
        stamp.size = st.st_size;
        stamp.modified = st.st_mtim;
        stamp.changed = st.st_ctim;
        return stamp;
    }
    bool SameFile(const FileStamp& other) const {
        return exists == other.exists && device == other.device && inode == other.inode;
    }
    bool operator==(const FileStamp& other) const {
        return SameFile(other) && size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
               changed.tv_nsec == other.changed.tv_nsec;
    }
};
