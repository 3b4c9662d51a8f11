// A folder whose files a page may read, as a local web server serves its
// folder: the regular files in it and in the folders below it, read-only,
// and nothing else of the machine. A name is never ".." or ".", no symbolic
// link leads out of the folder (not even on its way back in), no absolute
// link is followed, and a folder is never listed. Never served either is a
// file whose place in the folder, as the path names it or as its links
// lead, passes through a name that begins with '.' (.env, .git/config), or
// whose name is that of a key or secret (NeverServed). A file's kind is
// read before it is opened: a FIFO or a device is never opened.
#pragma once

#include <string>
#include <string_view>

class TServedFolder {
public:
    // How a path is followed. Kernel: the system's own resolution beneath
    // a folder (openat2 with RESOLVE_BENEATH), and Walk where the system has
    // none; Walk: the same rules, one name at a time.
    enum class TResolver { Kernel, Walk };

    // Serves nothing.
    TServedFolder() = default;
    // The folder at path, opened now: renaming it later changes nothing,
    // and a folder that cannot be opened serves nothing.
    explicit TServedFolder(const std::string& path);
    ~TServedFolder();
    TServedFolder(TServedFolder&& other) noexcept;
    TServedFolder& operator=(TServedFolder&& other) noexcept;
    TServedFolder(const TServedFolder&) = delete;
    TServedFolder& operator=(const TServedFolder&) = delete;

    bool Serves() const { return folder_ >= 0; }

    // A name that is never served: one that begins with '.', and for a
    // file a key's or a secret's, *.pem, *.key, *.crt, *.p12, *.pfx, *.kdbx,
    // id_rsa*, id_dsa*, id_ecdsa*, id_ed25519* (letters in any case).
    static bool NeverServed(std::string_view name, bool file);
    const std::string& Path() const { return path_; }

    // Opens the file at path, its names separated by '/', for reading.
    // Returns its descriptor, which the caller closes, or -1 when the path
    // is refused or names no regular file there.
    int Open(std::string_view path, TResolver resolver = TResolver::Kernel) const;
    // The same, and what became of it: served, missing (no file of that
    // path), or refused (one that is never served, or none at all).
    enum class TOutcome { Served, Missing, Refused };
    int Open(std::string_view path, TOutcome& outcome, TResolver resolver = TResolver::Kernel) const;

private:
    int folder_ = -1;
    std::string path_;
};
