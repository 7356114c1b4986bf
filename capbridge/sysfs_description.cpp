// SPDX-License-Identifier: BSD-3-Clause
#include "sysfs_description.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "file_descriptor.h"
#include "netlink_link.h"

#ifdef __linux__
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#endif

namespace capbridge {
namespace {

std::atomic<const char*> g_root{nullptr};

#ifdef __linux__

const char* Root() {
    const char* root = g_root.load();
    return root ? root : "/sys";
}

// Only a plain device name may become part of a path.
bool IsPlainName(const char* name) {
    return name && name[0] != '\0' && std::strchr(name, '/') == nullptr &&
           std::strstr(name, "..") == nullptr && std::strcmp(name, ".") != 0;
}

// "<root>/class/net/<name>/<leaf>"; false when it does not fit.
bool NetPath(const char* name, const char* leaf, char (&path)[PATH_MAX]) {
    const int length = std::snprintf(path, sizeof path, "%s/class/net/%s/%s", Root(), name, leaf);
    return length > 0 && static_cast<size_t>(length) < sizeof path;
}

// The attribute's text without the one trailing newline sysfs adds. False for
// anything but a regular file, a read error, an empty text, an embedded NUL or
// a text longer than the limit.
bool ReadAttribute(const char* path, SysfsText& text) {
    // Non-blocking, so a FIFO in a laid-out tree cannot hang discovery.
    FileDescriptor file(open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status {};
    if (file.get() < 0 || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;

    // Room for the longest text, its newline, and one byte that shows it is longer.
    char buffer[kSysfsTextLimit + 2];
    size_t filled = 0;
    while (filled < sizeof buffer) {
        const ssize_t got = read(file.get(), buffer + filled, sizeof buffer - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        filled += static_cast<size_t>(got);
    }
    if (filled == sizeof buffer) return false;
    if (filled > 0 && buffer[filled - 1] == '\n') --filled;
    if (filled == 0 || filled > kSysfsTextLimit || std::memchr(buffer, '\0', filled)) return false;
    std::memcpy(text.data(), buffer, filled);
    text[filled] = '\0';
    return true;
}

// A net device of a USB network function (rndis_host, cdc_ether) has the USB
// interface as its parent, and only a USB interface carries "interface".
bool IsOnUsb(const char* name) {
    char path[PATH_MAX];
    char target[PATH_MAX];
    if (!NetPath(name, "device/subsystem", path)) return false;
    const ssize_t length = readlink(path, target, sizeof target - 1);
    if (length <= 0) return false;
    target[length] = '\0';
    const char* slash = std::strrchr(target, '/');
    return std::strcmp(slash ? slash + 1 : target, "usb") == 0;
}

bool Describe(const char* name, SysfsText& text) {
    if (!IsPlainName(name)) return false;
    char path[PATH_MAX];
    if (NetPath(name, "ifalias", path) && ReadAttribute(path, text)) return true;
    return IsOnUsb(name) && NetPath(name, "device/interface", path) && ReadAttribute(path, text);
}

// "aa:bb:...", as sysfs writes a hardware address.
std::string AddressText(const NetlinkLink& link) {
    std::string text;
    for (size_t i = 0; i < link.addressLength; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, i ? ":%02x" : "%02x", link.address[i]);
        text += byte;
    }
    return text;
}

bool SysfsShowsLink(const char* name, const NetlinkLink& link) {
    char path[PATH_MAX];
    SysfsText index, address;
    return NetPath(name, "ifindex", path) && ReadAttribute(path, index) &&
           std::to_string(link.index) == index.data() && NetPath(name, "address", path) &&
           ReadAttribute(path, address) && AddressText(link) == address.data();
}

bool DescribeInNamespace(const char* name, SysfsText& text) {
    if (!IsPlainName(name)) return false;
    NetlinkLink link;
    if (!QueryNetlinkLink(name, link)) return false;
    if (SysfsShowsLink(name, link)) return Describe(name, text);
    const std::string& alias = link.alias;
    if (alias.empty() || alias.size() > kSysfsTextLimit) return false;
    std::memcpy(text.data(), alias.data(), alias.size());
    text[alias.size()] = '\0';
    return true;
}

#else

bool Describe(const char*, SysfsText&) { return false; }
bool DescribeInNamespace(const char*, SysfsText&) { return false; }

#endif

}  // namespace

bool SysfsDescription(const char* deviceName, SysfsText& text) {
    text[0] = '\0';
    if (Describe(deviceName, text)) return true;
    text[0] = '\0';
    return false;
}

bool NamespaceDescription(const char* deviceName, SysfsText& text) {
    text[0] = '\0';
    if (DescribeInNamespace(deviceName, text)) return true;
    text[0] = '\0';
    return false;
}

const char* SetSysfsRoot(const char* root) { return g_root.exchange(root); }

}  // namespace capbridge
