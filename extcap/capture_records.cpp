// SPDX-License-Identifier: BSD-3-Clause
#include "capture_records.h"

#include <algorithm>
#include <cstring>

namespace capextcap {
namespace {

// Builds libpcap and pcapng bytes at the end of a caller's vector and does no I/O of its own. A
// libpcap file is a plain header followed by unpadded records. A pcapng block is a bracket:
// BeginBlock writes the type and a zero length and returns the block's offset, the body and
// options are appended, and EndBlock pads and then fills in the length at both ends. An offset is
// handed around, not a pointer, because the vector may reallocate while the body grows.
// BeginPcapngPacket and EndPcapngPacket split that bracket so that the caller can append the
// packet in between.
constexpr uint32_t kPcapMicrosecondMagic = 0xA1B2C3D4;
constexpr uint32_t kPcapNanosecondMagic = 0xA1B23C4D;
constexpr uint32_t kSectionHeaderBlock = 0x0A0D0D0A;
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr uint32_t kInterfaceDescriptionBlock = 1;
constexpr uint32_t kInterfaceStatisticsBlock = 5;
constexpr uint32_t kEnhancedPacketBlock = 6;
constexpr uint16_t kOptionEnd = 0;
constexpr uint16_t kOptionComment = 1;
constexpr uint16_t kOptionUserApplication = 4;  // shb_userappl
constexpr uint16_t kOptionName = 2;             // if_name
constexpr uint16_t kOptionDescription = 3;      // if_description
constexpr uint16_t kOptionTimeResolution = 9;   // if_tsresol
constexpr uint16_t kOptionStartTime = 2;        // isb_starttime
constexpr uint16_t kOptionEndTime = 3;          // isb_endtime
constexpr uint16_t kOptionReceived = 4;         // isb_ifrecv
constexpr uint16_t kOptionDropped = 5;          // isb_ifdrop
constexpr uint16_t kOptionDelivered = 8;        // isb_usrdeliv
constexpr uint8_t kNanosecondResolution = 9;
// Block type, total length and the packet block's five fixed words.
constexpr size_t kPacketBlockHeader = 7 * 4;

// Overwrites four bytes that are already in the vector. Indexing is unchecked, so at + 4 must not
// exceed its size.
void PutLe32(Bytes& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A block's type and a total length set by EndBlock, which also appends the
// trailing copy of it.
size_t BeginBlock(Bytes& out, uint32_t type) {
    const size_t begin = out.size();
    AppendLe32(out, type);
    AppendLe32(out, 0);
    return begin;
}

void EndBlock(Bytes& out, size_t begin) {
    PadTo4(out);
    // The + 4 counts the trailing length itself, which is not appended yet. With a 16-byte body,
    // 24 bytes stand in the vector and the total is 28.
    const uint32_t total = static_cast<uint32_t>(out.size() - begin + 4);
    AppendLe32(out, total);
    PutLe32(out, begin + 4, total);
}

// An option: code, length, value padded to 4 bytes. Texts go without a
// terminator; empty ones are left out.
void AppendOption(Bytes& out, uint16_t code, const uint8_t* value, size_t length) {
    AppendLe16(out, code);
    // The length field holds the unpadded size, so a reader can tell value from padding: a 5-byte
    // value stores 5 and is followed by three zeros.
    AppendLe16(out, static_cast<uint16_t>(length));
    AppendBytes(out, value, length);
    PadTo4(out);
}

void AppendTextOption(Bytes& out, uint16_t code, const std::string& text) {
    // An option's length is 16 bits.
    const size_t length = std::min<size_t>(text.size(), 0xFFFC);
    // The limit is the largest multiple of 4 that fits in 16 bits, so a 70000-byte text is cut to
    // 65532 bytes and needs no padding.
    if (length) AppendOption(out, code, reinterpret_cast<const uint8_t*>(text.data()), length);
}

void AppendCountOption(Bytes& out, uint16_t code, uint64_t count) {
    Bytes value;
    AppendLe64(value, count);
    AppendOption(out, code, value.data(), value.size());
}

// A time as the interface's resolution counts it: high word, then low.
void AppendTimeOption(Bytes& out, uint16_t code, const Timestamp& time) {
    const uint64_t stamp = time.Nanoseconds();
    Bytes value;
    // AppendLe64 would not do here, as it puts the low word first.
    AppendLe32(value, static_cast<uint32_t>(stamp >> 32));
    AppendLe32(value, static_cast<uint32_t>(stamp));
    AppendOption(out, code, value.data(), value.size());
}

void AppendEndOfOptions(Bytes& out) {
    AppendLe16(out, kOptionEnd);
    AppendLe16(out, 0);
}

}  // namespace

// Brings both units to nanoseconds: 2 seconds and a fraction of 500000 microseconds give
// 2500000000. Seconds are widened before the multiplication, and a negative count would wrap.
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

// With a length of 0 the data pointer is not read and may be null. It must not point into the
// vector itself, since the resize can move its storage.
void AppendBytes(Bytes& out, const uint8_t* data, size_t length) {
    const size_t at = out.size();
    out.resize(at + length);
    if (length) std::memcpy(out.data() + at, data, length);
}

// Looks at the vector's whole size, not the current block's, so a pcapng block has to begin at a
// multiple of 4. Finished blocks keep this true for the next one.
void PadTo4(Bytes& out) {
    while (out.size() % 4) out.push_back(0);
}

void AppendPcapFileHeader(Bytes& out, uint32_t linkType, uint32_t snapshotLength,
                          bool nanoseconds) {
    // The magic tells the reader the unit of each record's fraction, so it has to agree with the
    // times later passed to AppendPcapRecord. The two values after it are format version 2.4.
    AppendLe32(out, nanoseconds ? kPcapNanosecondMagic : kPcapMicrosecondMagic);
    AppendLe16(out, 2);
    AppendLe16(out, 4);
    AppendLe32(out, 0);  // time zone
    AppendLe32(out, 0);  // accuracy
    AppendLe32(out, snapshotLength);
    AppendLe32(out, linkType);
}

// Copies the fraction as it stands, without looking at time.nanoseconds. Seconds are cut to the 32
// bits the format has for them.
void AppendPcapRecord(Bytes& out, const Timestamp& time, const uint8_t* frame,
                      size_t capturedLength, size_t wireLength) {
    AppendLe32(out, static_cast<uint32_t>(time.seconds));
    AppendLe32(out, time.fraction);
    AppendLe32(out, static_cast<uint32_t>(capturedLength));
    AppendLe32(out, static_cast<uint32_t>(wireLength));
    AppendBytes(out, frame, capturedLength);
}

void AppendPcapngSectionHeader(Bytes& out, const std::string& userApplication) {
    const size_t begin = BeginBlock(out, kSectionHeaderBlock);
    AppendLe32(out, kByteOrderMagic);
    AppendLe16(out, 1);
    AppendLe16(out, 0);
    AppendLe64(out, ~uint64_t{0});  // section length unknown: a stream
    AppendTextOption(out, kOptionUserApplication, userApplication);
    AppendEndOfOptions(out);
    EndBlock(out, begin);
}

void AppendPcapngInterface(Bytes& out, uint16_t linkType, uint32_t snapshotLength,
                           const std::string& name, const std::string& description) {
    const size_t begin = BeginBlock(out, kInterfaceDescriptionBlock);
    AppendLe16(out, linkType);
    AppendLe16(out, 0);
    AppendLe32(out, snapshotLength);
    AppendTextOption(out, kOptionName, name);
    AppendTextOption(out, kOptionDescription, description);
    // Without this option a pcapng reader assumes microseconds and would take the stamps for times
    // a thousand times too large.
    AppendOption(out, kOptionTimeResolution, &kNanosecondResolution, 1);
    AppendEndOfOptions(out);
    EndBlock(out, begin);
}

// The moment of counting appears twice, as the block's own time and as the end time. An empty
// comment is left out, but the three counts are written even when zero.
void AppendPcapngStatistics(Bytes& out, uint32_t interfaceId, const InterfaceStatistics& counts) {
    const uint64_t taken = counts.taken.Nanoseconds();
    const size_t begin = BeginBlock(out, kInterfaceStatisticsBlock);
    AppendLe32(out, interfaceId);
    AppendLe32(out, static_cast<uint32_t>(taken >> 32));
    AppendLe32(out, static_cast<uint32_t>(taken));
    AppendTextOption(out, kOptionComment, counts.comment);
    AppendTimeOption(out, kOptionStartTime, counts.started);
    AppendTimeOption(out, kOptionEndTime, counts.taken);
    AppendCountOption(out, kOptionReceived, counts.received);
    AppendCountOption(out, kOptionDropped, counts.dropped);
    AppendCountOption(out, kOptionDelivered, counts.delivered);
    AppendEndOfOptions(out);
    EndBlock(out, begin);
}

// The returned offset must go to EndPcapngPacket, with nothing but the packet's bytes appended in
// between, since whatever lies there is counted as packet.
size_t BeginPcapngPacket(Bytes& out, uint32_t interfaceId, const Timestamp& time) {
    const uint64_t stamp = time.Nanoseconds();
    const size_t begin = BeginBlock(out, kEnhancedPacketBlock);
    AppendLe32(out, interfaceId);
    AppendLe32(out, static_cast<uint32_t>(stamp >> 32));
    AppendLe32(out, static_cast<uint32_t>(stamp));
    AppendLe32(out, 0);  // captured length, set at the end
    AppendLe32(out, 0);  // original length
    return begin;
}

void EndPcapngPacket(Bytes& out, size_t begin) {
    // Has to be computed before EndBlock pads. For a block at offset 0 with a 61-byte packet the
    // size is 89 and the length 89 - 28 = 61; EndBlock then pads to 92 and writes a total of 96.
    // Captured and original length get the same value, so the packet is marked as complete.
    const uint32_t packetLength = static_cast<uint32_t>(out.size() - begin - kPacketBlockHeader);
    PutLe32(out, begin + 20, packetLength);
    PutLe32(out, begin + 24, packetLength);
    EndBlock(out, begin);
}

}  // namespace capextcap
