// SPDX-License-Identifier: BSD-3-Clause
// The far end of a tap device: what is written here is received by the
// interface, as frames from a USB network adapter would be; what is sent on
// the interface can be read here. While attached, the device has a carrier.
#ifndef BOARDSIM_TAP_DEVICE_H
#define BOARDSIM_TAP_DEVICE_H

#include <string>

#include "frame_bytes.h"

namespace boardsim {

using boardframes::Bytes;

class TapDevice {
public:
    explicit TapDevice(const std::string& name);  // attaches; see ok() and error()
    ~TapDevice();
    TapDevice(const TapDevice&) = delete;
    TapDevice& operator=(const TapDevice&) = delete;

    bool ok() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }
    bool Write(const Bytes& frame);
    // Waits up to the timeout for a frame sent on the interface and discards
    // it: 1 when one was read, 0 on timeout, -1 on an error.
    int Drain(int timeoutMs);

private:
    int fd_ = -1;
    std::string error_;
};

}  // namespace boardsim

#endif
