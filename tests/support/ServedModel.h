// What a served folder serves, written from its rules alone: a path's names
// are none of "", "." or "..", and none begins with '.'; its links are
// followed one name at a time as the system follows them, never above the
// folder (not even on the way back in), never by an absolute target, at
// most 40 of them; what it ends at is a regular file whose place below the
// folder passes through no name that begins with '.', and neither the path's
// last name nor the file's is a key's.
#pragma once

#include <cctype>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace servedmodel {

// The links that the served folder's tests and its fuzzing make in a site
// folder named "site" (root), with a.txt, sub/b.txt, .env, .git/ and id_rsa
// in it and secret beside it: each way a link may try to leave the folder,
// come back into it, loop, or reach a name that is never served.
inline void MakeSiteLinks(const std::filesystem::path& root, const std::filesystem::path& secret) {
    const std::pair<std::string, const char*> links[] = {
        {"../a.txt", "sub/up"},    {"sub/b.txt", "in"},  {"sub", "dirlink"},          {"sub/", "slashlink"},
        {".", "dot"},              {"../secret.txt", "out"}, {"..", "outdir"},        {"../site/a.txt", "backin"},
        {secret.string(), "abs"},  {"loop", "loop"},     {".env", "env.txt"},         {".git", "git"},
        {"id_rsa", "key.txt"}};
    for (const auto& [target, name] : links) std::filesystem::create_symlink(target, root / name);
}

inline bool KeyName(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* end : {".pem", ".key", ".crt", ".p12", ".pfx", ".kdbx"})
        if (name.size() >= std::strlen(end) && name.compare(name.size() - std::strlen(end), std::string::npos, end) == 0)
            return true;
    for (const char* start : {"id_rsa", "id_dsa", "id_ecdsa", "id_ed25519"})
        if (name.rfind(start, 0) == 0) return true;
    return false;
}

inline std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t slash; (slash = text.find('/', start)) != std::string::npos; start = slash + 1)
        names.push_back(text.substr(start, slash - start));
    names.push_back(text.substr(start));
    return names;
}

// The file of root that path is served from, or nothing.
inline std::optional<std::filesystem::path> Served(const std::filesystem::path& root, const std::string& path) {
    namespace fs = std::filesystem;
    if (path.find('\0') != std::string::npos) return std::nullopt;
    const std::vector<std::string> names = Split(path);
    for (const std::string& n : names)
        if (n.empty() || n[0] == '.') return std::nullopt;
    if (KeyName(names.back())) return std::nullopt;
    std::deque<std::string> todo(names.begin(), names.end());
    std::vector<std::string> at;
    int links = 0;
    while (!todo.empty()) {
        const std::string name = todo.front();
        todo.pop_front();
        if (name.empty() || name == ".") {
            if (todo.empty()) return std::nullopt;
            continue;
        }
        if (name == "..") {
            if (at.empty() || todo.empty()) return std::nullopt;
            at.pop_back();
            continue;
        }
        fs::path here = root;
        for (const std::string& a : at) here /= a;
        here /= name;
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(here, ec);
        if (ec || !fs::exists(status)) return std::nullopt;
        if (fs::is_symlink(status)) {
            if (++links > 40) return std::nullopt;
            const fs::path target = fs::read_symlink(here, ec);
            if (ec || target.empty() || target.is_absolute()) return std::nullopt;
            const std::vector<std::string> more = Split(target.string());
            todo.insert(todo.begin(), more.begin(), more.end());
            continue;
        }
        if (todo.empty()) {
            if (!fs::is_regular_file(status) || KeyName(name) || name[0] == '.') return std::nullopt;
            for (const std::string& a : at)
                if (a[0] == '.') return std::nullopt;
            return here;
        }
        if (!fs::is_directory(status)) return std::nullopt;
        at.push_back(name);
    }
    return std::nullopt;
}

}  // namespace servedmodel
