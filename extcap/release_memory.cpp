// SPDX-License-Identifier: BSD-3-Clause
#include "release_memory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "extcap_base.h"

namespace fs = std::filesystem;

namespace capextcap {
namespace {

// Keeps one line of text in a per-user cache file, which RememberRelease writes and
// RememberedRelease reads back. Both take the place from ReleaseMemoryPath, and an empty path
// means nothing is written or found. Text that ParseRelease rejects counts as nothing remembered.
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::string ReleaseMemoryPath() {
#ifdef _WIN32
    fs::path folder = Variable("LOCALAPPDATA");
#else
    fs::path folder = Variable("XDG_CACHE_HOME");
    // Variable gives "" for unset and empty alike, so an empty XDG_CACHE_HOME falls back to HOME
    // too.
    if (folder.empty() && !Variable("HOME").empty()) folder = fs::path(Variable("HOME")) / ".cache";
#endif
    if (folder.empty()) return {};
    return (folder / "capbridge-extcap" / "wireshark-release").string();
}

void RememberRelease(const std::string& release) {
    const fs::path path = ReleaseMemoryPath();
    if (path.empty()) return;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    // Written beside and renamed, so that the options call right after never
    // reads half a file.
    const fs::path part = path.string() + ".part";
    {
        std::ofstream out(part, std::ios::trunc);
        out << release << "\n";
        if (!out) return;
    }
    // The block above has closed the stream by now; Windows would refuse to rename a file still
    // open.
    fs::rename(part, path, ec);
    if (ec) fs::remove(part, ec);
}

std::optional<std::string> RememberedRelease() {
    const std::string path = ReleaseMemoryPath();
    if (path.empty()) return std::nullopt;
    std::ifstream in(path);
    std::string text;
    if (!std::getline(in, text) || !ParseRelease(text)) return std::nullopt;
    return text;
}

}  // namespace capextcap
