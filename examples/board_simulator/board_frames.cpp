/*
 * Builds the bytes of a sniffer board's frames and, separately, a text line for the same header. A
 * payload function writes the adapter header followed by the radio frame, and BoardEthernetFrame
 * then puts the Ethernet header in front. The optional fields are chosen by the same conditions in
 * the payload and the text functions, so both must change together. The functions share no state
 * and do not check field values.
 */
#include "board_frames.h"

#include <cstring>
#include <sstream>

namespace boardsim {
namespace {

const uint16_t kAdapterEtherType = 0xFFF1;
// The 0x02 in the first byte marks a locally administered unicast address, so it cannot clash with
// one assigned by a manufacturer.
const uint8_t kBoardAddress[6] = {0x02, 0x4F, 0x41, 0x49, 0x00, 0x01};

void AppendSnifferTime(Bytes& out, const SnifferTime& time) {
    out.push_back(time.first);
    out.push_back(time.second);
    out.push_back(time.third);
    // Lowest byte first: 0x0102030405 goes out as 05 04 03 02 01. Bits above the fortieth are
    // dropped. With the three small numbers the time takes 8 bytes.
    for (int byte = 0; byte < 5; ++byte) out.push_back(static_cast<uint8_t>(time.fourth >> (8 * byte)));
}

}  // namespace

void Append(Bytes& out, const void* data, size_t size) {
    // An empty vector may give a null data pointer, which memcpy must not get even for size 0. The
    // data must not lie inside out, because resize can move that buffer.
    if (size == 0) return;
    const size_t old = out.size();
    out.resize(old + size);
    std::memcpy(out.data() + old, data, size);
}

// The header takes 11 bytes for kind 0 and 13 for kind 1, which adds mode and band between channel
// and LQI.
Bytes Ieee802154Payload(const Ieee802154Header& header, const Bytes& radioFrame) {
    Bytes out;
    out.push_back(header.withModeAndBand ? 1 : 0);
    out.push_back(header.channel);
    if (header.withModeAndBand) {
        out.push_back(header.mode);
        out.push_back(header.band);
    }
    out.push_back(header.lqi);
    AppendSnifferTime(out, header.time);
    Append(out, radioFrame);
    return out;
}

// The header takes 10 bytes at least, 4 more with an ID and 4 more with a MIC, so 18 at most. The
// signed RSSI is sent as two's complement: -60 becomes 0xC4.
Bytes BlePayload(const BleHeader& header, const Bytes& radioFrame) {
    Bytes out = {2,
                 header.side,
                 header.channel,
                 static_cast<uint8_t>(header.rssi),
                 header.counter,
                 header.crcStatus,
                 header.decryptionStatus,
                 header.idKind};
    if (header.idKind == 0 || header.idKind == 1) {
        out.push_back(header.id);
        // Lowest byte first: 0x123456 goes out as 56 34 12, and the top 8 bits are dropped.
        for (int byte = 0; byte < 3; ++byte) out.push_back(static_cast<uint8_t>(header.idParameter >> (8 * byte)));
    }
    out.push_back(header.auxByte);
    out.push_back(header.phy);
    if (header.decryptionStatus == 1) {
        // The MIC goes highest byte first, unlike the ID parameter: 0x01020304 goes out as 01 02
        // 03 04.
        for (int byte = 3; byte >= 0; --byte) out.push_back(static_cast<uint8_t>(header.mic >> (8 * byte)));
    }
    Append(out, radioFrame);
    return out;
}

// The header is 6 + 6 + 2 = 14 bytes, with the EtherType in network byte order. Neither padding
// nor a frame check sequence is added, so an 11-byte payload gives 25 bytes.
Bytes BoardEthernetFrame(const Bytes& payload) {
    Bytes frame(6, 0xFF);
    Append(frame, kBoardAddress, 6);
    frame.push_back(static_cast<uint8_t>(kAdapterEtherType >> 8));
    frame.push_back(static_cast<uint8_t>(kAdapterEtherType));
    Append(frame, payload);
    return frame;
}

std::string Describe(const Ieee802154Header& header, size_t radioLength) {
    std::ostringstream text;
    // Without the casts a uint8_t would be streamed as a character instead of a number.
    text << "kind=" << (header.withModeAndBand ? 1 : 0) << " channel=" << unsigned(header.channel);
    if (header.withModeAndBand) text << " mode=" << unsigned(header.mode) << " band=" << unsigned(header.band);
    text << " lqi=" << unsigned(header.lqi) << " snftime=" << unsigned(header.time.first) << ':'
         << unsigned(header.time.second) << ':' << unsigned(header.time.third) << '.' << header.time.fourth
         << " radio_length=" << radioLength;
    return text.str();
}

// The ID and MIC keys appear only when BlePayload writes those fields. For other ID kinds the line
// goes from idkind straight to aux.
std::string Describe(const BleHeader& header, size_t radioLength) {
    std::ostringstream text;
    text << "kind=2 side=" << unsigned(header.side) << " channel=" << unsigned(header.channel)
         << " rssi=" << int(header.rssi) << " counter=" << unsigned(header.counter)
         << " crc_status=" << unsigned(header.crcStatus)
         << " decryption_status=" << unsigned(header.decryptionStatus) << " idkind=" << unsigned(header.idKind);
    if (header.idKind == 0) text << " connection_id=" << unsigned(header.id);
    if (header.idKind == 1) text << " periodic_id=" << unsigned(header.id);
    if (header.idKind == 0 || header.idKind == 1) text << " id_parameter=" << header.idParameter;
    text << " aux=" << unsigned(header.auxByte) << " ble_phy=" << unsigned(header.phy);
    if (header.decryptionStatus == 1) text << " encrypted_mic=" << header.mic;
    text << " radio_length=" << radioLength;
    return text.str();
}

}  // namespace boardsim
