// Fuzzes the served folder's path resolution against a model of what may be
// served. The folder is made once, under /tmp: files and folders with names
// of every kind (dot names, keys' names, UTF-8 and bytes that are no UTF-8,
// names that look encoded or Windows-like), a FIFO, fixed links in, out and
// around, and four links whose targets each input sets. An input is lines:
// the last one is the path asked for, those before it (at most four) the
// targets of the links l0, l1, sub/l2 and sub/deep/l3 (an empty one leaves
// the link out). Both resolvers must serve exactly the file that the model
// names, with its text, and say Served exactly when they serve.
//
// Build and run: scripts/fuzz SECONDS (see xmldom_fuzz.cpp for the flags).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tests/support/ServedModel.h"
#include "vcl/core/ServedFolder.h"

namespace {

namespace fs = std::filesystem;

fs::path top;                 // the scratch folder, removed at exit
fs::path root;                // the folder served, top/site
TServedFolder* folder = nullptr;
const char* const kVariableLinks[] = {"l0", "l1", "sub/l2", "sub/deep/l3"};

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void Link(const std::string& target, const fs::path& link) {
    std::error_code ec;
    fs::remove(link, ec);
    if (!target.empty()) fs::create_symlink(target, link, ec);
}

void RemoveTop() {
    delete folder;
    std::error_code ec;
    fs::remove_all(top, ec);
}

// Each file's text is its own path below top, so that a file served in
// place of another shows.
void File(const fs::path& path) { Write(path, fs::relative(path, top).string()); }

void MakeSite() {
    char pattern[] = "/tmp/workbench-served-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    top = pattern;
    root = top / "site";
    for (const char* dir : {"sub/deep", "emptydir", ".git", "sub/.hidden", "模板", "d\xff"})
        fs::create_directories(root / dir);
    File(top / "secret.txt");
    for (const char* file : {"a.txt", "sub/b.txt", "sub/deep/c.txt", ".env", ".git/config", "sub/.hidden/h.txt",
                             "id_rsa", "id_ed25519.pub", "cert.pem", "sub/server.KEY", "模板/页.htm", "d\xff/x.txt",
                             "\xff\xfe.txt", "%2e%2e", "a%2fb", "..\\a.txt", "a b.txt", "con", "a.txt.", "A.TXT"})
        File(root / file);
    servedmodel::MakeSiteLinks(root, top / "secret.txt");
    Link("/proc/self/root/etc/passwd", root / "proc");
    Link(".hidden/h.txt", root / "sub/hid");
    if (mkfifo((root / "fifo").c_str(), 0600) != 0) std::abort();
    folder = new TServedFolder(root.string());
    if (!folder->Serves()) std::abort();
    std::atexit(RemoveTop);
}

std::optional<std::string> Read(int fd) {
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakeSite();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = input.find('\n', start);
        lines.push_back(input.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    const std::string path(lines.back());
    lines.pop_back();
    for (std::size_t i = 0; i < std::size(kVariableLinks); ++i) {
        std::string target = i < lines.size() ? std::string(lines[i]) : std::string();
        target = target.substr(0, target.find('\0'));
        Link(target, root / kVariableLinks[i]);
    }
    std::optional<std::string> expected;
    if (const std::optional<fs::path> file = servedmodel::Served(root, path)) {
        std::ifstream in(*file, std::ios::binary);
        expected = std::string(std::istreambuf_iterator<char>(in), {});
    }
    for (const auto resolver : {TServedFolder::TResolver::Kernel, TServedFolder::TResolver::Walk}) {
        TServedFolder::TOutcome outcome;
        const std::optional<std::string> served = Read(folder->Open(path, outcome, resolver));
        if (served != expected || (outcome == TServedFolder::TOutcome::Served) != served.has_value()) {
            std::fprintf(stderr, "path \"%s\" (%s): served %s, the model %s\n", path.c_str(),
                         resolver == TServedFolder::TResolver::Kernel ? "kernel" : "walk",
                         served ? served->c_str() : "nothing", expected ? expected->c_str() : "nothing");
            std::abort();
        }
    }
    return 0;
}
