// SPDX-License-Identifier: BSD-3-Clause
// The far end of a test link: writes frames onto it and reads what the
// library sent. A TapPort attaches to a tap device of the namespace (what it
// writes is received by the interface); a RawPort is an AF_PACKET socket on a
// device such as a veth peer. A SendSocket only writes.
#ifndef CAPBRIDGE_TEST_FRAME_PORT_H
#define CAPBRIDGE_TEST_FRAME_PORT_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testbed {

using Frame = std::vector<uint8_t>;

class FramePort {
public:
    virtual ~FramePort();
    FramePort(const FramePort&) = delete;
    FramePort& operator=(const FramePort&) = delete;

    bool ok() const { return fd_ >= 0; }
    bool Write(const Frame& frame);
    // The next frame, or none once the deadline passes.
    std::optional<Frame> Read(std::chrono::milliseconds deadline = std::chrono::seconds(3));
    // Every frame that arrives until the link stays quiet for the given time.
    std::vector<Frame> Drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(300));

protected:
    FramePort() = default;
    int fd_ = -1;
};

class TapPort : public FramePort {
public:
    explicit TapPort(const std::string& device);
};

class RawPort : public FramePort {
public:
    explicit RawPort(const std::string& device);
};

// A raw socket bound to one device that only sends: it takes no copy of what
// arrives, so a long run fills no receive queue.
class SendSocket {
public:
    explicit SendSocket(const std::string& device);
    ~SendSocket();
    SendSocket(const SendSocket&) = delete;
    SendSocket& operator=(const SendSocket&) = delete;

    bool ok() const { return fd_ >= 0; }
    bool Send(const uint8_t* frame, size_t length);

private:
    int fd_ = -1;
};

// An AF_PACKET socket that sees every frame on the device, or -1.
int OpenPacketSocket(const std::string& device);

// An Ethernet frame to the broadcast address with the given EtherType and payload.
Frame MakeEthernetFrame(uint16_t etherType, const std::vector<uint8_t>& payload);

}  // namespace testbed

#endif
