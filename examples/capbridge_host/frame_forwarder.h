// SPDX-License-Identifier: BSD-3-Clause
// The host's FrameConsumer: forwards each board frame unchanged to the TAP
// adapter, writes the radio frame of each 802.15.4 frame into the capture
// file with the host's time, and releases the frame copy.
#ifndef CAPBRIDGE_HOST_FRAME_FORWARDER_H
#define CAPBRIDGE_HOST_FRAME_FORWARDER_H

#include <capbridge.h>

#include <atomic>
#include <cstdint>

#include "frame_tally.h"

namespace host {

struct ForwardingTarget {
    const InterfaceEntry* tap = nullptr;  // none: no forwarding
    CaptureFile* file = nullptr;          // none: no capture file
    uint64_t limit = 0;                   // frames to take; 0: no limit
    FrameTally tally;
    std::atomic<bool> limitReached{false};
};

// A FrameConsumer carries no pointer of the host's, so the consumer works
// for one target per process: installed for this scope, which must begin
// before AttachToInterface and end only after the capture loop has ended.
class ForwardingScope {
public:
    explicit ForwardingScope(ForwardingTarget& target);
    ~ForwardingScope();
    ForwardingScope(const ForwardingScope&) = delete;
    ForwardingScope& operator=(const ForwardingScope&) = delete;
};

// cdecl, as every FrameConsumer (CAPBRIDGE_CDECL).
void CAPBRIDGE_CDECL ForwardFrame(int32_t reserved, uint8_t* frame, uint16_t length);

}  // namespace host

#endif
