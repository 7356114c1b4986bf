// SPDX-License-Identifier: BSD-3-Clause
#include "test_frames.h"

#include <cstring>

namespace testbed {
namespace {

// Builds test frames and recognises them again on arrival. FillTestFrame and the checks share the
// same fixed addresses, big-endian fields and PatternByte, so a receiver needs no copy of what was
// sent: it reads stream and sequence from the header and recomputes the remaining bytes from them.
// The readers are layered, from the EtherType test through the header fields to the full byte
// comparison, and no function keeps state between calls.
constexpr uint8_t kAddresses[12] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                    0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

uint8_t PatternByte(uint32_t stream, uint32_t sequence, size_t offset) {
    // The sequence's second byte has a weight of its own because sequence * 7 repeats modulo 256:
    // sequences 0 and 256 would give equal patterns, but this way they differ by 13 at each
    // offset.
    return static_cast<uint8_t>(stream * 31u + sequence * 7u + (sequence >> 8) * 13u + offset);
}

uint32_t ReadBigEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

void WriteBigEndian32(uint8_t* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

void FillTestFrame(uint8_t* frame, size_t length, uint32_t stream, uint32_t sequence) {
    std::memcpy(frame, kAddresses, sizeof kAddresses);
    frame[12] = static_cast<uint8_t>(kTestEtherType >> 8);
    frame[13] = static_cast<uint8_t>(kTestEtherType);
    WriteBigEndian32(frame + 14, stream);
    WriteBigEndian32(frame + 18, sequence);
    for (size_t i = kTestFrameHeaderLength; i < length; ++i)
        frame[i] = PatternByte(stream, sequence, i);
}

std::vector<uint8_t> TestFrame(uint32_t stream, uint32_t sequence, size_t length) {
    // A shorter length is raised to 22, since FillTestFrame writes the header bytes
    // unconditionally.
    std::vector<uint8_t> frame(length < kTestFrameHeaderLength ? kTestFrameHeaderLength : length);
    FillTestFrame(frame.data(), frame.size(), stream, sequence);
    return frame;
}

bool IsTestFrame(const uint8_t* frame, size_t length) {
    return frame && length >= 14 && frame[12] == (kTestEtherType >> 8) &&
           frame[13] == (kTestEtherType & 0xFF);
}

uint32_t StreamOf(const std::vector<uint8_t>& frame) {
    return frame.size() >= 18 ? ReadBigEndian32(frame.data() + 14) : 0;
}

bool IsIntactTestFrame(const uint8_t* frame, size_t length, uint32_t stream, uint32_t sequence) {
    if (length < kTestFrameHeaderLength || std::memcmp(frame, kAddresses, sizeof kAddresses) != 0)
        return false;
    for (size_t i = kTestFrameHeaderLength; i < length; ++i)
        if (frame[i] != PatternByte(stream, sequence, i)) return false;
    return true;
}

bool ReadTestFrameHeader(const uint8_t* frame, size_t length, uint32_t* stream,
                         uint32_t* sequence) {
    if (!IsTestFrame(frame, length) || length < kTestFrameHeaderLength) return false;
    *stream = ReadBigEndian32(frame + 14);
    *sequence = ReadBigEndian32(frame + 18);
    return true;
}

bool ReadTestFrame(const uint8_t* frame, size_t length, uint32_t* stream, uint32_t* sequence) {
    // The order matters: *stream and *sequence are set only once the header check has passed. They
    // stay written when the byte comparison then fails.
    return ReadTestFrameHeader(frame, length, stream, sequence) &&
           IsIntactTestFrame(frame, length, *stream, *sequence);
}

}  // namespace testbed
