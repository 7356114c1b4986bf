#include "adapter_frame.h"

namespace host {
namespace {

const size_t kEthernetHeader = 14;
const uint16_t kAdapterEtherType = 0xFFF1;
// Bytes of adapter header in front of the 802.15.4 frame, by frame kind.
const size_t kIeee802154Header = 11;
const size_t kIeee802154ModeBandHeader = 13;

}  // namespace

ClassifiedFrame ClassifyFrame(const uint8_t* frame, size_t length) {
    ClassifiedFrame result;
    if (frame == nullptr || length <= kEthernetHeader) return result;
    const uint16_t etherType = static_cast<uint16_t>(frame[12] << 8 | frame[13]);
    if (etherType != kAdapterEtherType) return result;

    const uint8_t* payload = frame + kEthernetHeader;
    const size_t payloadLength = length - kEthernetHeader;
    size_t header = 0;
    switch (payload[0]) {
    case 0:
        result.kind = FrameKind::kIeee802154;
        header = kIeee802154Header;
        break;
    case 1:
        result.kind = FrameKind::kIeee802154ModeBand;
        header = kIeee802154ModeBandHeader;
        break;
    case 2:
        result.kind = FrameKind::kBle;
        return result;
    default:
        return result;
    }
    // A header cut short, or an 802.15.4 frame too short to hold its FCS, is
    // not a frame worth a capture record.
    if (payloadLength < header + 2) return ClassifiedFrame{};
    result.radio = payload + header;
    result.radioLength = payloadLength - header;
    return result;
}

}  // namespace host
