// SPDX-License-Identifier: BSD-3-Clause
#include "adapter_frame.h"

// By path, header-only parts alone: the host still builds from its own
// sources with a plain compiler line against an installed capbridge.
#include "../../format/adapter_header.h"

namespace host {
namespace {

const size_t kEthernetHeader = 14;
const size_t kEtherTypeOffset = 12;
const size_t kFcsLength = 2;

}  // namespace

ClassifiedFrame ClassifyFrame(const uint8_t* frame, size_t length) {
    ClassifiedFrame result;
    if (frame == nullptr || length <= kEthernetHeader) return result;
    const uint16_t etherType =
        static_cast<uint16_t>(frame[kEtherTypeOffset] << 8 | frame[kEtherTypeOffset + 1]);
    if (etherType != oaiformat::kEtherType) return result;

    const uint8_t* payload = frame + kEthernetHeader;
    const size_t payloadLength = length - kEthernetHeader;
    size_t header = 0;
    switch (payload[oaiformat::kFrameKindOffset]) {
    case oaiformat::kFrameKind802154:
        result.kind = FrameKind::kIeee802154;
        header = oaiformat::ieee802154::kRadioFrame;
        break;
    case oaiformat::kFrameKind802154ModeBand:
        result.kind = FrameKind::kIeee802154ModeBand;
        header = oaiformat::modeband::kRadioFrame;
        break;
    case oaiformat::kFrameKindBle:
        result.kind = FrameKind::kBle;
        return result;
    default:
        return result;
    }
    // A header cut short, or an 802.15.4 frame too short to hold its FCS, is
    // not a frame worth a capture record.
    if (payloadLength < header + kFcsLength) return ClassifiedFrame{};
    result.radio = payload + header;
    result.radioLength = payloadLength - header;
    return result;
}

}  // namespace host
