// SPDX-License-Identifier: BSD-3-Clause
// Frames and capture files for the tests: Ethernet frames around a payload,
// IEEE 802.15.4 frames with their FCS, and libpcap files of them.
#ifndef OAIHDR_TEST_ETHERNET_CAPTURE_H
#define OAIHDR_TEST_ETHERNET_CAPTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "adapter_header.h"

namespace oaihdrtest {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kOaiEthertype = oaiformat::kEtherType;
constexpr uint16_t k802154Ethertype = 0x809A;
constexpr int kEthernetHeaderLength = 14;

Bytes operator+(Bytes a, const Bytes& b);

Bytes EthernetFrame(uint16_t etherType, const Bytes& payload);

// The frame with its 802.15.4 FCS appended.
Bytes WithFcs(Bytes frame);

// A data frame with short addresses and PAN ID compression, sequence number
// `sequence`, a two-byte payload that no payload dissector claims (it shows
// as data) and a correct FCS.
Bytes Ieee802154DataFrame(uint8_t sequence);

constexpr int kWholeFrames = 65536;

// Writes the frames as an Ethernet capture with libpcap, each cut to the
// snapshot length as a capture with that length records it (its original
// length kept); true on success.
bool WriteEthernetCapture(const std::string& path, const std::vector<Bytes>& frames, int snapshotLength = kWholeFrames);
// The same with another link type (e.g. 256, BLE with its pseudo-header).
bool WriteCapture(const std::string& path, int linkType, const std::vector<Bytes>& frames,
                  int snapshotLength = kWholeFrames);

}  // namespace oaihdrtest

#endif
