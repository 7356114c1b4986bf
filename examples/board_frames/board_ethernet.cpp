// SPDX-License-Identifier: BSD-3-Clause
#include "board_ethernet.h"

namespace boardframes {
namespace {

const uint8_t kBoardAddress[6] = {0x02, 0x4F, 0x41, 0x49, 0x00, 0x01};

}  // namespace

Bytes BoardEthernetFrame(const Bytes& payload) {
    Bytes frame(6, 0xFF);
    Append(frame, kBoardAddress, 6);
    frame.push_back(static_cast<uint8_t>(oaiformat::kEtherType >> 8));
    frame.push_back(static_cast<uint8_t>(oaiformat::kEtherType));
    Append(frame, payload);
    return frame;
}

}  // namespace boardframes
