// SPDX-License-Identifier: BSD-3-Clause
#include "frame_port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <linux/if_tun.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace testbed {

FramePort::~FramePort() {
    if (fd_ >= 0) close(fd_);
}

// A short write counts as failure, as does a port that did not open.
bool FramePort::Write(const Frame& frame) {
    return fd_ >= 0 && write(fd_, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size());
}

// An empty optional stands for a timeout, a failed poll or read, or a port that did not open.
std::optional<Frame> FramePort::Read(std::chrono::milliseconds deadline) {
    if (fd_ < 0) return std::nullopt;
    pollfd waiter{fd_, POLLIN, 0};
    if (poll(&waiter, 1, static_cast<int>(deadline.count())) <= 0) return std::nullopt;
    // Larger than 65535 bytes, so that a big frame fits. One read returns one frame, and the
    // buffer is then cut to its real length.
    Frame frame(70000);
    const ssize_t got = read(fd_, frame.data(), frame.size());
    if (got < 0) return std::nullopt;
    frame.resize(static_cast<size_t>(got));
    return frame;
}

// The quiet period starts anew after each frame, so steady traffic keeps this running. With quiet
// at 300 ms, frames 200 ms apart all land in one result.
std::vector<Frame> FramePort::Drain(std::chrono::milliseconds quiet) {
    std::vector<Frame> frames;
    while (auto frame = Read(quiet)) frames.push_back(std::move(*frame));
    return frames;
}

// The outcome shows in ok(): on any failure fd_ ends up as -1.
TapPort::TapPort(const std::string& device) {
    fd_ = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) return;
    ifreq request{};
    // IFF_NO_PI leaves out the 4-byte packet information prefix, so reads and writes carry the
    // bare Ethernet frame.
    request.ifr_flags = IFF_TAP | IFF_NO_PI;
    // The zeroed request and the limit of IFNAMSIZ - 1 keep the name terminated. A longer name is
    // cut.
    std::strncpy(request.ifr_name, device.c_str(), IFNAMSIZ - 1);
    if (ioctl(fd_, TUNSETIFF, &request) < 0) {
        close(fd_);
        fd_ = -1;
    }
}

// The caller owns the returned descriptor and must close it.
int OpenPacketSocket(const std::string& device) {
    const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (fd < 0) return -1;
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    address.sll_ifindex = static_cast<int>(if_nametoindex(device.c_str()));
    // if_nametoindex gives 0 for an unknown device, and binding to index 0 would mean every
    // interface, so it is treated as a failure.
    if (address.sll_ifindex == 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

RawPort::RawPort(const std::string& device) {
    fd_ = OpenPacketSocket(device);
    if (fd_ < 0) return;
    // Only frames that arrive on the device, not the ones this socket sends.
    int ignoreOutgoing = 1;
    setsockopt(fd_, SOL_PACKET, PACKET_IGNORE_OUTGOING, &ignoreOutgoing, sizeof ignoreOutgoing);
}

SendSocket::SendSocket(const std::string& device) {
    // Protocol 0: the socket is bound for sending and receives nothing.
    fd_ = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_ifindex = static_cast<int>(if_nametoindex(device.c_str()));
    // As in OpenPacketSocket, index 0 means the device was not found. The socket is closed so that
    // ok() reports false.
    if (address.sll_ifindex == 0 ||
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        close(fd_);
        fd_ = -1;
    }
}

SendSocket::~SendSocket() {
    if (fd_ >= 0) close(fd_);
}

// True only when the kernel took the whole frame. The frame must bring its own Ethernet header,
// because the socket is raw.
bool SendSocket::Send(const uint8_t* frame, size_t length) {
    return fd_ >= 0 && send(fd_, frame, length, 0) == static_cast<ssize_t>(length);
}

// Broadcast destination, a fixed locally administered source, then the EtherType in network order:
// 0x0800 becomes 08 00. Short payloads are not padded, so an empty one yields 14 bytes.
Frame MakeEthernetFrame(uint16_t etherType, const std::vector<uint8_t>& payload) {
    static const uint8_t kAddresses[12] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                           0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    Frame frame(14 + payload.size());
    std::memcpy(frame.data(), kAddresses, sizeof kAddresses);
    frame[12] = static_cast<uint8_t>(etherType >> 8);
    frame[13] = static_cast<uint8_t>(etherType);
    // data() of an empty vector may be null, which memcpy must not be given even for zero bytes.
    if (!payload.empty()) std::memcpy(frame.data() + 14, payload.data(), payload.size());
    return frame;
}

}  // namespace testbed
