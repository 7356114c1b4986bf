// SPDX-License-Identifier: BSD-3-Clause
// What the host needs to know of a board's frame: its kind, and where the
// 802.15.4 radio frame lies behind the adapter header. Frames come from
// outside, so every length is checked.
#ifndef CAPBRIDGE_HOST_ADAPTER_FRAME_H
#define CAPBRIDGE_HOST_ADAPTER_FRAME_H

#include <cstddef>
#include <cstdint>

namespace host {

enum class FrameKind {
    kIeee802154,         // adapter frame kind 0
    kIeee802154ModeBand, // adapter frame kind 1: with mode and band
    kBle,                // adapter frame kind 2
    kOther,              // another EtherType, another frame kind, or cut short
};

struct ClassifiedFrame {
    FrameKind kind = FrameKind::kOther;
    // The 802.15.4 radio frame, FCS included; empty for other kinds.
    const uint8_t* radio = nullptr;
    size_t radioLength = 0;
};

ClassifiedFrame ClassifyFrame(const uint8_t* frame, size_t length);

}  // namespace host

#endif
