// The folder a page may read: its files and those below it, and nothing
// else, whichever way a path tries to leave it; by the system's resolution
// and by the walk that stands in for it, against a model of the rules.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ScratchFolder.h"
#include "tests/support/ServedModel.h"
#include "vcl/core/ServedFolder.h"

namespace {

namespace fs = std::filesystem;
using Resolver = TServedFolder::TResolver;

// What a descriptor reads, to its end; closes it.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

// A folder with files, folders and links of every kind, and a secret beside
// it that no path may reach.
class Site : public testing::Test {
protected:
    void SetUp() override {
        Write(scratch.path / "secret.txt", "SECRET");
        fs::create_directories(root / "sub/deep");
        fs::create_directories(root / "emptydir");
        Write(root / "a.txt", "A");
        Write(root / "sub/b.txt", "B");
        Write(root / "sub/deep/c.txt", "C");
        Link("sub/deep/../../a.txt", root / "downup");
        ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
        // Names that are never served, and links that lead to them.
        fs::create_directories(root / ".git");
        Write(root / ".env", "API_KEY=1");
        Write(root / ".git/config", "G");
        Write(root / "id_rsa", "K");
        Write(root / "sub/server.KEY", "K");
        Write(root / "cert.pem", "K");
        servedmodel::MakeSiteLinks(root, scratch.path / "secret.txt");
        folder = TServedFolder(root.string());
        ASSERT_TRUE(folder.Serves());
    }
    static void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static void Link(const std::string& target, const fs::path& link) { fs::create_symlink(target, link); }

    // What the folder serves at path: the file's text, or nothing.
    std::optional<std::string> Served(const std::string& path, Resolver resolver) const {
        const int fd = folder.Open(path, resolver);
        if (fd < 0) return std::nullopt;
        return ReadAll(fd);
    }

    ScratchFolder scratch;
    const fs::path root = scratch.path / "site";
    TServedFolder folder;
};

TEST_F(Site, ServesItsFilesAndRefusesEveryWayOut) {
    struct Case {
        std::string path;
        std::optional<std::string> served;
    };
    const Case cases[] = {
        {"a.txt", "A"},
        {"sub/b.txt", "B"},
        {"sub/deep/c.txt", "C"},
        {"sub/up", "A"},             // a link up, staying inside
        {"in", "B"},                 // a link down
        {"dirlink/deep/c.txt", "C"},  // a link to a folder, on the way
        {"slashlink/b.txt", "B"},
        {"dot/a.txt", "A"},
        {"downup", "A"},
        // The path's own names: none empty, none "." or "..".
        {"", std::nullopt},
        {"/a.txt", std::nullopt},
        {"a.txt/", std::nullopt},
        {"sub//b.txt", std::nullopt},
        {".", std::nullopt},
        {"./a.txt", std::nullopt},
        {"..", std::nullopt},
        {"../secret.txt", std::nullopt},
        {"../site/a.txt", std::nullopt},
        {"sub/../a.txt", std::nullopt},
        {std::string("a.txt\0.png", 10), std::nullopt},
        // Links that leave the folder, even to come back.
        {"out", std::nullopt},
        {"outdir/secret.txt", std::nullopt},
        {"outdir/site/a.txt", std::nullopt},
        {"outdir/a.txt", std::nullopt},
        {"backin", std::nullopt},
        {"abs", std::nullopt},
        {"loop", std::nullopt},
        // No folder is listed, nothing but a regular file is opened.
        {"sub", std::nullopt},
        {"emptydir", std::nullopt},
        {"dirlink", std::nullopt},
        {"slashlink", std::nullopt},
        {"dot", std::nullopt},
        {"fifo", std::nullopt},
        {"missing.txt", std::nullopt},
        // Hidden names and keys, named or through a link.
        {".env", std::nullopt},
        {".git/config", std::nullopt},
        {"id_rsa", std::nullopt},
        {"sub/server.KEY", std::nullopt},
        {"cert.pem", std::nullopt},
        {"env.txt", std::nullopt},
        {"git/config", std::nullopt},
        {"key.txt", std::nullopt},
        {"a.txt/b", std::nullopt},
    };
    for (const Resolver resolver : {Resolver::Kernel, Resolver::Walk}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((resolver == Resolver::Kernel ? "kernel: \"" : "walk: \"") + c.path + "\"");
            EXPECT_EQ(Served(c.path, resolver), c.served);
        }
    }
}

// What becomes of a path: served, missing, or refused.
TEST_F(Site, SaysWhetherAFileIsMissingOrRefused) {
    using Outcome = TServedFolder::TOutcome;
    const struct {
        const char* path;
        Outcome outcome;
    } cases[] = {
        {"a.txt", Outcome::Served},     {"sub/b.txt", Outcome::Served}, {"missing.txt", Outcome::Missing},
        {"sub/none.txt", Outcome::Missing}, {"none/none.txt", Outcome::Missing}, {"a.txt/b", Outcome::Missing},
        {".env", Outcome::Refused},     {"env.txt", Outcome::Refused}, {"id_rsa", Outcome::Refused},
        {"out", Outcome::Refused},      {"abs", Outcome::Refused},     {"fifo", Outcome::Refused},
        {"sub", Outcome::Refused},      {"../secret.txt", Outcome::Refused},
    };
    for (const Resolver resolver : {Resolver::Kernel, Resolver::Walk}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(resolver == Resolver::Kernel ? "kernel: " : "walk: ") + c.path);
            Outcome outcome = Outcome::Served;
            const int fd = folder.Open(c.path, outcome, resolver);
            EXPECT_EQ(outcome, c.outcome);
            EXPECT_EQ(fd >= 0, c.outcome == Outcome::Served);
            if (fd >= 0) close(fd);
        }
    }
}

// A FIFO is never opened: a writer waiting for its reader keeps waiting.
TEST_F(Site, AFifoIsNeverOpened) {
    for (const Resolver resolver : {Resolver::Kernel, Resolver::Walk}) {
        SCOPED_TRACE(resolver == Resolver::Kernel ? "kernel" : "walk");
        std::atomic<bool> released{false};
        std::thread writer([&] {
            const int fd = open((root / "fifo").c_str(), O_WRONLY);
            released = true;
            if (fd >= 0) close(fd);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(Served("fifo", resolver), std::nullopt);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(released) << "the FIFO was opened";
        // The test's own reader lets the writer go.
        const int reader = open((root / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
        writer.join();
        if (reader >= 0) close(reader);
    }
}

// A device is never opened either: a character device of the null device's
// numbers, which would read as an empty file if it were, is refused. Only
// root may make one, and not in every container.
TEST_F(Site, ADeviceIsNeverOpened) {
    if (mknod((root / "null").c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device can be made here: " << std::strerror(errno);
    Link("null", root / "nulllink");
    for (const Resolver resolver : {Resolver::Kernel, Resolver::Walk}) {
        SCOPED_TRACE(resolver == Resolver::Kernel ? "kernel" : "walk");
        for (const char* path : {"null", "nulllink"}) {
            EXPECT_EQ(Served(path, resolver), std::nullopt) << path;
            TServedFolder::TOutcome outcome;
            const int fd = folder.Open(path, outcome, resolver);
            EXPECT_EQ(fd, -1) << path;
            if (fd >= 0) close(fd);
            EXPECT_EQ(outcome, TServedFolder::TOutcome::Refused) << path;
        }
    }
}

TEST_F(Site, TheFolderOpenedStaysTheOneServed) {
    // Renamed after it was opened: still served, under any name.
    fs::rename(root, scratch.path / "moved");
    EXPECT_EQ(Served("a.txt", Resolver::Kernel), "A");
    // A folder that cannot be opened serves nothing.
    const TServedFolder none((scratch.path / "no such folder").string());
    EXPECT_FALSE(none.Serves());
    EXPECT_EQ(none.Open("a.txt"), -1);
    EXPECT_EQ(TServedFolder().Open("a.txt"), -1);
}

// The rules, followed on paths by name: a path's own names are never empty,
// "." or ".."; links are followed as the system follows them, but none may
// be absolute or lead above the folder at any step; only a regular file is
// served, and none whose names, as the path gives them or as the folders
// and file reached are named, begin with '.', nor a key's.
TEST_F(Site, RandomPathsAreServedAsTheRulesSay) {
    const char* const names[] = {"a.txt", "sub",    "deep",   "b.txt", "c.txt",  "up",   "in",
                                 "dirlink", "slashlink", "dot", "out", "outdir", "backin", "abs",
                                 "loop",  "downup", "fifo",   "emptydir", "missing", "secret.txt", "site",
                                 ".",     "..",     "",      ".env",   ".git",   "config", "id_rsa", "server.KEY",
                                 "cert.pem", "env.txt", "git", "key.txt"};
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(names) - 1);
    std::uniform_int_distribution<int> length(1, 4);
    int served = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string path;
        for (int n = length(random); n > 0; --n) path += std::string(names[pick(random)]) + (n > 1 ? "/" : "");
        const std::optional<fs::path> expected = servedmodel::Served(root, path);
        std::optional<std::string> text;
        if (expected) {
            std::ifstream in(*expected, std::ios::binary);
            text = std::string(std::istreambuf_iterator<char>(in), {});
            ++served;
        }
        for (const Resolver resolver : {Resolver::Kernel, Resolver::Walk})
            ASSERT_EQ(Served(path, resolver), text)
                << "seed " << seed << ", path \"" << path << "\", " << (resolver == Resolver::Kernel ? "kernel" : "walk");
    }
    EXPECT_GT(served, 0) << "seed " << seed << ": no path was served";
}

}  // namespace
