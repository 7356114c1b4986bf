// SPDX-License-Identifier: BSD-3-Clause
#include "test_namespace.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace testbed {
namespace {
// Moves the calling thread into a freshly made network namespace and back out, with the ip tool
// for setup and setns for the switch. The constructor works in steps and notes its progress in
// members, which the destructor reads to undo them; an early return leaves ok() false. Commands
// started by Run inherit the calling thread's namespaces, so the object has to be used and
// destroyed on the thread that made it. The counter keeps names distinct within one process.
std::atomic<int> g_counter{0};

std::string NamePrefix() {
    const char* prefix = std::getenv(kNamespacePrefixVariable);
    return prefix && *prefix ? prefix : "cbt";
}

// One shell word, whatever the text holds.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    // A quote cannot be escaped inside single quotes, so it closes the word, adds an escaped quote
    // and reopens it: it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Joining a mount namespace moves the working folder to its root: keep it.
void RejoinMounts(int mountNamespace) {
    const int cwd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (setns(mountNamespace, CLONE_NEWNS) == 0 && cwd >= 0) {
        const int kept = fchdir(cwd);
        static_cast<void>(kept);
    }
    if (cwd >= 0) close(cwd);
}
}  // namespace

bool TestNamespace::Run(const std::string& command) {
    const std::string quiet = command + " >/dev/null 2>&1";
    return std::system(quiet.c_str()) == 0;
}

bool TestNamespace::RunIpBatch(const std::vector<std::string>& commands) {
    char path[] = "/tmp/cbt_ipbatchXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return false;
    close(fd);
    {
        // The inner scope destroys the stream, which flushes and closes the file before ip reads
        // it.
        std::ofstream batch(path);
        for (const std::string& command : commands) batch << command << '\n';
    }
    const bool ran = Run(std::string("ip -batch ") + path);
    std::remove(path);
    return ran;
}

bool CanMakeNamespaces() { return geteuid() == 0 && access("/dev/net/tun", R_OK | W_OK) == 0; }

TestNamespace::TestNamespace()
    : name_(NamePrefix() + std::to_string(getpid()) + "_" + std::to_string(g_counter++)) {
    // Namespaces belong to a thread, so thread-self is needed: /proc/self would name those of the
    // main thread.
    originalFd_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (originalFd_ < 0 || !Run("ip netns add " + name_)) return;
    const std::string path = "/run/netns/" + name_;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    const bool entered = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    if (!entered) return;
    // sysfs shows the network namespace it was mounted in: mount this one's
    // over /sys in a mount namespace of the thread's own, not propagated back.
    originalMountFd_ = open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
    // The order counts: unshare gives the thread its own copy of the mounts, and that copy must be
    // made slave before sysfs is mounted, or the mount could propagate to the original /sys. The
    // first failure skips the remaining steps.
    sysfsMounted_ = originalMountFd_ >= 0 && unshare(CLONE_NEWNS) == 0 &&
                    mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) == 0 &&
                    mount("sysfs", "/sys", "sysfs", 0, nullptr) == 0;
    if (!sysfsMounted_) return;
    // The kernel would otherwise send IPv6 frames of its own on the devices.
    ok_ = Run("ip link set lo up") && Run("sysctl -w net.ipv6.conf.all.disable_ipv6=1") &&
          Run("sysctl -w net.ipv6.conf.default.disable_ipv6=1");
}

TestNamespace::~TestNamespace() {
    // Must precede RejoinMounts, after which /sys is the original one.
    if (sysfsMounted_) umount2("/sys", MNT_DETACH);
    if (originalMountFd_ >= 0) {
        RejoinMounts(originalMountFd_);
        close(originalMountFd_);
    }
    if (originalFd_ >= 0) {
        setns(originalFd_, CLONE_NEWNET);
        close(originalFd_);
    }
    // Runs after the return to the original mounts, because an unmount of /run/netns/<name> in the
    // slave copy would not reach them.
    Run("ip netns del " + name_);
}

bool TestNamespace::AddVeth(const std::string& a, const std::string& b) {
    return Run("ip link add " + a + " type veth peer name " + b) && SetLinkUp(a, true) &&
           SetLinkUp(b, true);
}

bool TestNamespace::AddTap(const std::string& name) {
    return Run("ip tuntap add dev " + Quoted(name) + " mode tap") && SetLinkUp(name, true);
}

bool TestNamespace::DeleteLink(const std::string& name) {
    return Run("ip link del " + Quoted(name));
}

bool TestNamespace::SetAlias(const std::string& device, const std::string& alias) {
    return Run("ip link set dev " + Quoted(device) + " alias " + Quoted(alias));
}

bool TestNamespace::SetLinkUp(const std::string& name, bool up) {
    return Run("ip link set " + Quoted(name) + (up ? " up" : " down"));
}

}  // namespace testbed
