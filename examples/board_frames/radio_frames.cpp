// SPDX-License-Identifier: BSD-3-Clause
#include "radio_frames.h"

#include "radio_checksums.h"

namespace boardframes {
namespace {

// Builds radio frames byte by byte: 802.15.4 data frames, the 6LoWPAN datagrams they carry, and
// BLE link-layer packets. The pieces nest from the inside out: a finished datagram becomes an
// 802.15.4 payload, and the BLE PDU builders pass their PDU to BleLinkLayerPacket, which adds the
// access address and CRC. Checksums are computed once the bytes they cover are in place, and calls
// share no state. Radio header fields go out low byte first through AppendLittle, while IPv6 and
// UDP fields are written high byte first.
void AppendLittle(Bytes& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// fe80::ff:fe00:XXXX, the link-local address of a short MAC address.
void AppendLinkLocal(Bytes& out, uint16_t shortAddress) {
    const uint8_t prefix[14] = {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFE, 0};
    Append(out, prefix, 14);
    out.push_back(static_cast<uint8_t>(shortAddress >> 8));
    out.push_back(static_cast<uint8_t>(shortAddress));
}

// Sums big-endian 16-bit words; an odd last byte is the high half of a word padded with zero.
// Folding loops because adding the carry can carry again: 0x1FFFE becomes 0x10000, then 1.
uint16_t UdpChecksum(const Bytes& pseudoHeaderAndDatagram) {
    uint32_t sum = 0;
    for (size_t i = 0; i < pseudoHeaderAndDatagram.size(); i += 2) {
        const uint32_t low = i + 1 < pseudoHeaderAndDatagram.size() ? pseudoHeaderAndDatagram[i + 1] : 0;
        sum += (uint32_t(pseudoHeaderAndDatagram[i]) << 8) | low;
    }
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    const uint16_t checksum = static_cast<uint16_t>(~sum);
    // A zero field means "no checksum" in UDP, so a computed zero goes out as 0xFFFF, its ones'
    // complement equal.
    return checksum == 0 ? 0xFFFF : checksum;
}

}  // namespace

Bytes BleLinkLayerPacket(uint32_t accessAddress, uint32_t crcInitial, const Bytes& pdu) {
    Bytes packet;
    AppendLittle(packet, accessAddress, 4);
    Append(packet, pdu);
    // The CRC covers the PDU but not the access address, so the same PDU and initial value give
    // the same CRC on any connection.
    AppendLittle(packet, BleCrc24(pdu.data(), pdu.size(), crcInitial), 3);
    return packet;
}

Bytes LowpanUdpDatagram(uint16_t source, uint16_t destination, uint16_t port, const Bytes& data) {
    const bool multicast = destination == 0xFFFF;
    // IPHC: traffic class and flow label elided, next header inline, hop
    // limit 64; source from the MAC address; destination from the MAC
    // address, or ff02::XX carried in one byte.
    Bytes out = {0x7A, static_cast<uint8_t>(multicast ? 0x3B : 0x33), 17};
    if (multicast) out.push_back(0x01);

    // The length counts the 8-byte UDP header too: 10 data bytes give 18, sent as 0x00 0x12.
    const uint16_t udpLength = static_cast<uint16_t>(8 + data.size());
    Bytes udp = {static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port), static_cast<uint8_t>(port >> 8),
                 static_cast<uint8_t>(port), static_cast<uint8_t>(udpLength >> 8), static_cast<uint8_t>(udpLength),
                 0, 0};
    Append(udp, data);

    // The checksum runs over the full IPv6 addresses, although the compressed header leaves them
    // out. This pseudo-header is 40 bytes, an even number, so the UDP fields stay aligned to
    // 16-bit words. The checksum bytes in udp must still be zero here; they are filled in
    // afterwards.
    Bytes pseudo;
    AppendLinkLocal(pseudo, source);
    if (multicast) {
        const uint8_t allNodes[16] = {0xFF, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
        Append(pseudo, allNodes, 16);
    } else {
        AppendLinkLocal(pseudo, destination);
    }
    const uint8_t lengthAndNextHeader[8] = {0, 0, static_cast<uint8_t>(udpLength >> 8),
                                            static_cast<uint8_t>(udpLength), 0, 0, 0, 17};
    Append(pseudo, lengthAndNextHeader, 8);
    Append(pseudo, udp);
    const uint16_t checksum = UdpChecksum(pseudo);
    udp[6] = static_cast<uint8_t>(checksum >> 8);
    udp[7] = static_cast<uint8_t>(checksum);

    Append(out, udp);
    return out;
}

Bytes Ieee802154DataFrame(uint8_t sequence, uint16_t pan, uint16_t destination, uint16_t source,
                          const Bytes& payload) {
    // Frame control 0x8841: data frame, PAN ID compression, short addresses.
    Bytes frame = {0x41, 0x88, sequence};
    AppendLittle(frame, pan, 2);
    AppendLittle(frame, destination, 2);
    AppendLittle(frame, source, 2);
    Append(frame, payload);
    // The FCS covers the whole frame so far, header included, and is computed before AppendLittle
    // starts growing the vector.
    AppendLittle(frame, Crc16Kermit(frame.data(), frame.size()), 2);
    return frame;
}

Bytes BleAdvertisingIndication(const uint8_t (&advertiser)[6], const Bytes& advertisingData) {
    Bytes pdu = {0x40, static_cast<uint8_t>(6 + advertisingData.size())};  // ADV_IND, random address
    Append(pdu, advertiser, 6);
    Append(pdu, advertisingData);
    return BleLinkLayerPacket(kBleAdvertisingAccessAddress, kBleAdvertisingCrcInitial, pdu);
}

Bytes BleDataPdu(uint32_t accessAddress, uint32_t crcInitial, const Bytes& payload) {
    Bytes pdu = {0x02, static_cast<uint8_t>(payload.size())};  // LL data, start of an L2CAP message
    Append(pdu, payload);
    return BleLinkLayerPacket(accessAddress, crcInitial, pdu);
}

Bytes L2capAttNotification(uint16_t handle, const Bytes& value) {
    const uint8_t kAttChannel = 0x04, kHandleValueNotification = 0x1B;
    Bytes frame;
    // The length leaves out L2CAP's own 4 header bytes: a 5-byte value gives 3 + 5 = 8, for
    // opcode, handle and value.
    AppendLittle(frame, static_cast<uint32_t>(3 + value.size()), 2);  // the ATT PDU
    AppendLittle(frame, kAttChannel, 2);
    frame.push_back(kHandleValueNotification);
    AppendLittle(frame, handle, 2);
    Append(frame, value);
    return frame;
}

Bytes BleConnectIndication(const uint8_t (&initiator)[6], const uint8_t (&advertiser)[6], uint32_t accessAddress,
                           uint32_t crcInitial) {
    // CONNECT_IND, both addresses random; LLData: access address, CRC init,
    // window size 2, offset 0, interval 24 (30 ms), latency 0, timeout 72,
    // all 37 data channels, hop 7, SCA 0.
    Bytes pdu = {0xE5, 34};
    // From here on exactly 34 bytes must follow, as the PDU header says: 6 + 6 for the addresses,
    // then 4 + 3 + 9 + 5 + 1 of LLData.
    Append(pdu, initiator, 6);
    Append(pdu, advertiser, 6);
    AppendLittle(pdu, accessAddress, 4);
    AppendLittle(pdu, crcInitial, 3);
    const uint8_t timing[] = {0x02, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x48, 0x00};
    Append(pdu, timing, sizeof timing);
    const uint8_t channelMap[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x1F};
    Append(pdu, channelMap, sizeof channelMap);
    pdu.push_back(0x07);  // hop 7, SCA 0
    return BleLinkLayerPacket(kBleAdvertisingAccessAddress, kBleAdvertisingCrcInitial, pdu);
}

Bytes BlePeriodicPdu(uint32_t accessAddress, uint32_t crcInitial, const Bytes& advertisingData) {
    // AUX_SYNC_IND, then an empty extended header (length 0, non-connectable).
    Bytes pdu = {0x07, static_cast<uint8_t>(1 + advertisingData.size()), 0x00};
    Append(pdu, advertisingData);
    return BleLinkLayerPacket(accessAddress, crcInitial, pdu);
}

// Flips bits in the last byte, which BleLinkLayerPacket makes part of the CRC, so PDU and length
// stay intact. A second call would restore the CRC.
void CorruptBleCrc(Bytes& packet) {
    if (!packet.empty()) packet.back() ^= 0x5A;
}

}  // namespace boardframes
