// SPDX-License-Identifier: BSD-3-Clause
// Plausible radio frames for the simulated board to have "sniffed".
#ifndef BOARDFRAMES_RADIO_FRAMES_H
#define BOARDFRAMES_RADIO_FRAMES_H

#include <cstdint>

#include "frame_bytes.h"

namespace boardframes {

// An 802.15.4 data frame (short addresses, PAN ID compression) with its FCS,
// low byte first.
Bytes Ieee802154DataFrame(uint8_t sequence, uint16_t pan, uint16_t destination, uint16_t source,
                          const Bytes& payload);

// A 6LoWPAN (IPHC) UDP datagram between link-local addresses taken from the
// short MAC addresses; a destination of 0xFFFF becomes ff02::1. The payload
// of an 802.15.4 data frame, as Thread and other IPv6 networks send it.
Bytes LowpanUdpDatagram(uint16_t source, uint16_t destination, uint16_t port, const Bytes& data);

constexpr uint32_t kBleAdvertisingAccessAddress = 0x8E89BED6;
constexpr uint32_t kBleAdvertisingCrcInitial = 0x555555;

// A BLE link-layer packet as on air from the access address on: access
// address (little-endian), PDU, CRC-24 (low byte first).
Bytes BleLinkLayerPacket(uint32_t accessAddress, uint32_t crcInitial, const Bytes& pdu);
Bytes BleAdvertisingIndication(const uint8_t (&advertiser)[6], const Bytes& advertisingData);
Bytes BleDataPdu(uint32_t accessAddress, uint32_t crcInitial, const Bytes& payload);
// An L2CAP frame on the ATT channel holding a Handle Value Notification: the
// payload of a data PDU that starts an L2CAP message.
Bytes L2capAttNotification(uint16_t handle, const Bytes& value);
// CONNECT_IND from the initiator to the advertiser, opening a connection
// with that access address and CRC initial value.
Bytes BleConnectIndication(const uint8_t (&initiator)[6], const uint8_t (&advertiser)[6], uint32_t accessAddress,
                           uint32_t crcInitial);
// AUX_SYNC_IND of a periodic advertising train.
Bytes BlePeriodicPdu(uint32_t accessAddress, uint32_t crcInitial, const Bytes& advertisingData);
// Spoils the packet's CRC, as a board reports with CRC status 0.
void CorruptBleCrc(Bytes& packet);

}  // namespace boardframes

#endif
