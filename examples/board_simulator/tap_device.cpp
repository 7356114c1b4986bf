// SPDX-License-Identifier: BSD-3-Clause
#include "tap_device.h"

#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace boardsim {

// Attaches to an existing tap device and moves Ethernet frames through its file descriptor: Write
// plays one in, Drain takes one out and drops it. A failed constructor leaves fd_ at -1 and the
// reason in error_, so callers check ok() before they use the object. The destructor closes the
// descriptor, which ends the attachment.
TapDevice::TapDevice(const std::string& name) {
    if (name.empty() || name.size() >= IFNAMSIZ) {
        error_ = "not a device name: \"" + name + "\"";
        return;
    }
    // TUNSETIFF would create a new device for an unknown name; a board only
    // ever plays into one that exists.
    if (if_nametoindex(name.c_str()) == 0) {
        error_ = "no such network device: " + name;
        return;
    }
    fd_ = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = std::string("cannot open /dev/net/tun: ") + std::strerror(errno);
        return;
    }
    ifreq request{};
    // IFF_NO_PI leaves out the packet information prefix, so the bytes written and read are the
    // bare Ethernet frame.
    request.ifr_flags = IFF_TAP | IFF_NO_PI;
    std::memcpy(request.ifr_name, name.c_str(), name.size());
    if (ioctl(fd_, TUNSETIFF, &request) < 0) {
        error_ = "cannot attach to tap device " + name + ": " + std::strerror(errno);
        close(fd_);
        fd_ = -1;
    }
}

TapDevice::~TapDevice() {
    if (fd_ >= 0) close(fd_);
}

bool TapDevice::Write(const Bytes& frame) {
    ssize_t written;
    // A signal that interrupts the write before it takes effect leads to another try, not an
    // error.
    do {
        written = write(fd_, frame.data(), frame.size());
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(frame.size())) return true;
    error_ = written < 0 ? std::string("write failed: ") + std::strerror(errno) : "short write";
    return false;
}

}  // namespace boardsim

namespace boardsim {

int TapDevice::Drain(int timeoutMs) {
    pollfd waiter{fd_, POLLIN, 0};
    const int ready = poll(&waiter, 1, timeoutMs);
    // An interrupted wait counts as a timeout, so a caller's loop gets to look at its stop flag.
    if (ready == 0 || (ready < 0 && errno == EINTR)) return 0;
    if (ready < 0) {
        error_ = std::string("poll failed: ") + std::strerror(errno);
        return -1;
    }
    uint8_t frame[65536 + 64];
    if (read(fd_, frame, sizeof frame) < 0 && errno != EINTR && errno != EAGAIN) {
        error_ = std::string("read failed: ") + std::strerror(errno);
        return -1;
    }
    return 1;
}

}  // namespace boardsim
