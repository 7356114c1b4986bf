// SPDX-License-Identifier: BSD-3-Clause
#include "adapter_frame.h"

// By path, header-only parts alone: the host still builds from its own
// sources with a plain compiler line against an installed capbridge.
#include "../../format/adapter_header.h"

namespace host {
namespace {

const size_t kFcsLength = 2;

}  // namespace

ClassifiedFrame ClassifyFrame(const uint8_t* frame, size_t length) {
    ClassifiedFrame result;
    // An empty payload has no frame kind either.
    if (!oaiformat::IsAdapterFrame(frame, length) || length == oaiformat::kEthernetHeaderLength)
        return result;

    const uint8_t* payload = frame + oaiformat::kEthernetHeaderLength;
    const size_t payloadLength = length - oaiformat::kEthernetHeaderLength;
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
