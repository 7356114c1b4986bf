// SPDX-License-Identifier: BSD-3-Clause
#include "release_memory.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef _WIN32
#  include <fstream>
#else
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>

#  include <cerrno>
#endif

#include "extcap_base.h"
#include "file_descriptor.h"  // the library's own holder, POSIX only

namespace fs = std::filesystem;

namespace capextcap {
namespace {

// A release is "X.Y" or "X.Y.Z...": more than this is no release.
constexpr size_t kLongestText = 64;

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

#ifndef _WIN32
using Descriptor = capbridge::FileDescriptor;

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}
#endif

// Written beside under a name of its own and renamed, so that the options
// call right after never reads half a file; made anew, so that nothing
// already there (a link, a fifo) is followed or waited on.
void WriteReplacing(const fs::path& path, const std::string& text) {
#ifdef _WIN32
    const fs::path part = path.string() + ".part";
    {
        std::ofstream out(part, std::ios::trunc);
        out << text;
        if (!out) return;
    }
    std::error_code ec;
    fs::rename(part, path, ec);
    if (ec) fs::remove(part, ec);
#else
    std::string part = path.string() + ".XXXXXX";
    // mkstemp opens with O_CREAT | O_EXCL, which follows no link.
    Descriptor fd(mkostemp(part.data(), O_CLOEXEC));
    if (fd.get() < 0) return;
    const bool written = WriteAll(fd.get(), text);
    if (!written || rename(part.c_str(), path.c_str()) != 0) unlink(part.c_str());
#endif
}

// The file's first kLongestText bytes, when it is a regular file.
std::string ReadStart(const fs::path& path) {
#ifdef _WIN32
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return {};
    std::ifstream in(path, std::ios::binary);
    std::string text(kLongestText, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
#else
    // Without blocking and without following a link: a fifo or a device
    // put there is no memory of this program's.
    Descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    std::string text(kLongestText, '\0');
    size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t got = read(fd.get(), text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        filled += static_cast<size_t>(got);
    }
    text.resize(filled);
    return text;
#endif
}

}  // namespace

std::string ReleaseMemoryPath() {
#ifdef _WIN32
    fs::path folder = Variable("LOCALAPPDATA");
#else
    // The base-directory rules: a relative value is ignored.
    fs::path folder = Variable("XDG_CACHE_HOME");
    if (!folder.is_absolute()) folder.clear();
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
    WriteReplacing(path, release + "\n");
}

std::optional<std::string> RememberedRelease() {
    const std::string path = ReleaseMemoryPath();
    if (path.empty()) return std::nullopt;
    const std::string start = ReadStart(path);
    const std::string text = start.substr(0, start.find('\n'));
    if (!ParseRelease(text)) return std::nullopt;
    return text;
}

}  // namespace capextcap
