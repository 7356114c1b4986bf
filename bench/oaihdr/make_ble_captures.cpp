// SPDX-License-Identifier: BSD-3-Clause
// Writes the BLE benchmark's two captures of the same BLE radio frames: one
// as EtherType 0xFFF1 behind the adapter header, one as link type 256 (BLE
// with the pseudo-header) with the pseudo-headers the plug-in makes of those
// adapter headers.
//   make_ble_captures <frames> <oaihdr.pcap> <btle_rf.pcap>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "adapter_header.h"
#include "board_ethernet.h"
#include "btle_rf.h"
#include "ethernet_capture.h"
#include "radio_frames.h"

using boardframes::Bytes;

namespace {

constexpr int kLinkTypeBleWithPseudoHeader = 256;
const uint8_t kAdvertiser[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0xC6};

Bytes RandomBytes(std::mt19937& random, size_t count)
{
    Bytes bytes(count);
    for (auto& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

// A traffic mix: advertising on the three advertising channels, data both
// ways on the data channels over each PHY, and periodic advertising; now and
// then a CRC failed or a decrypted frame.
void BleFrame(std::mt19937& random, long index, oaiformat::BleHeaderFields& header, Bytes& radio)
{
    using namespace oaiformat;
    const uint32_t accessAddress = 0x50654C2B;
    const uint32_t crcInitial = 0x123456;
    header.counter = static_cast<uint8_t>(index);
    header.rssi = static_cast<int8_t>(-30 - static_cast<int>(random() % 60));
    header.phy = static_cast<uint8_t>(random() % 4);
    header.crcStatus = random() % 10 == 0 ? kCrcFailed : kCrcOk;
    switch (index % 4) {
    case 0:
        header.idKind = kIdKindNone;
        header.channel = static_cast<uint8_t>(37 + index % 3);
        radio = boardframes::BleAdvertisingIndication(kAdvertiser, {0x02, 0x01, 0x06, 0x05, 0x09, 'O', 'A', 'I', 'B'});
        break;
    case 1:
    case 2:
        header.idKind = kIdKindConnection;
        header.side = index % 4 == 1 ? kSideMaster : kSideSlave;
        header.channel = static_cast<uint8_t>(random() % 37);
        header.idParameter = crcInitial;
        header.decryptionStatus = random() % 8 == 0 ? kDecrypted : kUnencrypted;
        if (HasBleMic(header.decryptionStatus))
            header.mic = static_cast<uint32_t>(random());
        radio = boardframes::BleDataPdu(accessAddress, crcInitial, RandomBytes(random, 4 + random() % 24));
        break;
    default:
        header.idKind = kIdKindPeriodic;
        header.channel = static_cast<uint8_t>(random() % 37);
        header.idParameter = crcInitial;
        radio = boardframes::BlePeriodicPdu(0x71764129, crcInitial, RandomBytes(random, 4 + random() % 24));
        break;
    }
    if (header.crcStatus == kCrcFailed)
        boardframes::CorruptBleCrc(radio);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <frames> <oaihdr.pcap> <btle_rf.pcap>\n", argv[0]);
        return 2;
    }
    const long frames = std::strtol(argv[1], nullptr, 10);
    if (frames <= 0)
        return 2;
    const auto flavour = oaiformat::BtleRfFlavour::kWireshark34AndLater;
    std::mt19937 random(20240601);
    std::vector<Bytes> withHeader, withPseudoHeader;
    for (long i = 0; i < frames; ++i) {
        oaiformat::BleHeaderFields header;
        Bytes radio;
        BleFrame(random, i, header, radio);
        withHeader.push_back(boardframes::BoardEthernetFrame(oaiformat::BlePayload(header, radio)));
        Bytes record(oaiformat::BtleRfPacketLength(header, radio.size(), flavour));
        oaiformat::WriteBtleRfPacket(header, radio.data(), radio.size(), flavour, record.data());
        withPseudoHeader.push_back(record);
    }
    if (!oaihdrtest::WriteEthernetCapture(argv[2], withHeader) ||
        !oaihdrtest::WriteCapture(argv[3], kLinkTypeBleWithPseudoHeader, withPseudoHeader)) {
        std::fprintf(stderr, "cannot write the captures\n");
        return 1;
    }
    return 0;
}
