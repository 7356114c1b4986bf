// SPDX-License-Identifier: BSD-3-Clause
// The Ethernet frame in which a board hands an adapter payload (the adapter
// header and one radio frame) to its host.
#ifndef BOARDFRAMES_BOARD_ETHERNET_H
#define BOARDFRAMES_BOARD_ETHERNET_H

#include "frame_bytes.h"

namespace boardframes {

// Broadcast, from the board's address, EtherType 0xFFF1.
Bytes BoardEthernetFrame(const Bytes& payload);

}  // namespace boardframes

#endif
