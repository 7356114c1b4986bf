// SPDX-License-Identifier: BSD-3-Clause
#include "capture_records.h"

#include <cstring>

namespace capextcap {
namespace {

constexpr uint32_t kPcapMicrosecondMagic = 0xA1B2C3D4;
constexpr uint32_t kPcapNanosecondMagic = 0xA1B23C4D;
constexpr uint32_t kSectionHeaderBlock = 0x0A0D0D0A;
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr uint32_t kInterfaceDescriptionBlock = 1;
constexpr uint32_t kEnhancedPacketBlock = 6;
constexpr uint16_t kOptionEnd = 0;
constexpr uint16_t kOptionTimeResolution = 9;  // if_tsresol
constexpr uint8_t kNanosecondResolution = 9;
// Block type, total length and the packet block's five fixed words.
constexpr size_t kPacketBlockHeader = 7 * 4;

void PutLe32(Bytes& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

uint64_t Timestamp::Nanoseconds() const {
    return static_cast<uint64_t>(seconds) * 1000000000u +
           (nanoseconds ? fraction : fraction * 1000ull);
}

void AppendLe16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void AppendLe32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void AppendLe64(Bytes& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void AppendBytes(Bytes& out, const uint8_t* data, size_t length) {
    const size_t at = out.size();
    out.resize(at + length);
    if (length) std::memcpy(out.data() + at, data, length);
}

void PadTo4(Bytes& out) {
    while (out.size() % 4) out.push_back(0);
}

void AppendPcapFileHeader(Bytes& out, uint32_t linkType, uint32_t snapshotLength,
                          bool nanoseconds) {
    AppendLe32(out, nanoseconds ? kPcapNanosecondMagic : kPcapMicrosecondMagic);
    AppendLe16(out, 2);
    AppendLe16(out, 4);
    AppendLe32(out, 0);  // time zone
    AppendLe32(out, 0);  // accuracy
    AppendLe32(out, snapshotLength);
    AppendLe32(out, linkType);
}

void AppendPcapRecord(Bytes& out, const Timestamp& time, const uint8_t* frame,
                      size_t capturedLength, size_t wireLength) {
    AppendLe32(out, static_cast<uint32_t>(time.seconds));
    AppendLe32(out, time.fraction);
    AppendLe32(out, static_cast<uint32_t>(capturedLength));
    AppendLe32(out, static_cast<uint32_t>(wireLength));
    AppendBytes(out, frame, capturedLength);
}

void AppendPcapngSectionHeader(Bytes& out) {
    AppendLe32(out, kSectionHeaderBlock);
    AppendLe32(out, 28);
    AppendLe32(out, kByteOrderMagic);
    AppendLe16(out, 1);
    AppendLe16(out, 0);
    AppendLe64(out, ~uint64_t{0});  // section length unknown: a stream
    AppendLe32(out, 28);
}

void AppendPcapngInterface(Bytes& out, uint16_t linkType, uint32_t snapshotLength) {
    // Fixed part 16, if_tsresol option 8, end of options 4, trailing length 4.
    constexpr uint32_t kLength = 32;
    AppendLe32(out, kInterfaceDescriptionBlock);
    AppendLe32(out, kLength);
    AppendLe16(out, linkType);
    AppendLe16(out, 0);
    AppendLe32(out, snapshotLength);
    AppendLe16(out, kOptionTimeResolution);
    AppendLe16(out, 1);
    out.push_back(kNanosecondResolution);
    PadTo4(out);
    AppendLe16(out, kOptionEnd);
    AppendLe16(out, 0);
    AppendLe32(out, kLength);
}

size_t BeginPcapngPacket(Bytes& out, uint32_t interfaceId, const Timestamp& time) {
    const size_t begin = out.size();
    const uint64_t stamp = time.Nanoseconds();
    AppendLe32(out, kEnhancedPacketBlock);
    AppendLe32(out, 0);  // total length, set at the end
    AppendLe32(out, interfaceId);
    AppendLe32(out, static_cast<uint32_t>(stamp >> 32));
    AppendLe32(out, static_cast<uint32_t>(stamp));
    AppendLe32(out, 0);  // captured length, set at the end
    AppendLe32(out, 0);  // original length
    return begin;
}

void EndPcapngPacket(Bytes& out, size_t begin) {
    const uint32_t packetLength = static_cast<uint32_t>(out.size() - begin - kPacketBlockHeader);
    PadTo4(out);
    const uint32_t total = static_cast<uint32_t>(out.size() - begin + 4);
    AppendLe32(out, total);
    PutLe32(out, begin + 4, total);
    PutLe32(out, begin + 20, packetLength);
    PutLe32(out, begin + 24, packetLength);
}

}  // namespace capextcap
