// SPDX-License-Identifier: BSD-3-Clause
// The frames test traffic is made of: an Ethernet header with a local
// experimental EtherType, so nothing else on a test link is mistaken for one,
// then the frame's stream and sequence number (big endian), then bytes that
// are a function of both, so a changed or mixed-up frame is seen.
#ifndef CAPBRIDGE_TESTBED_TEST_FRAMES_H
#define CAPBRIDGE_TESTBED_TEST_FRAMES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testbed {

constexpr uint16_t kTestEtherType = 0x88B5;
constexpr size_t kTestFrameHeaderLength = 14 + 8;  // Ethernet header, stream, sequence
constexpr size_t kShortestEthernetFrame = 60;      // without FCS

// Writes the frame of (stream, sequence) into length bytes, at least
// kTestFrameHeaderLength.
void FillTestFrame(uint8_t* frame, size_t length, uint32_t stream, uint32_t sequence);
std::vector<uint8_t> TestFrame(uint32_t stream, uint32_t sequence,
                               size_t length = kShortestEthernetFrame);

// True for any frame of the test EtherType, intact or not.
bool IsTestFrame(const uint8_t* frame, size_t length);
inline bool IsTestFrame(const std::vector<uint8_t>& frame) {
    return IsTestFrame(frame.data(), frame.size());
}
// The stream a test frame names; 0 for a frame too short to name one.
uint32_t StreamOf(const std::vector<uint8_t>& frame);
// True for a test frame long enough to name its stream and sequence, which it
// gives, whether the rest is intact or not.
bool ReadTestFrameHeader(const uint8_t* frame, size_t length, uint32_t* stream, uint32_t* sequence);
// True for an intact test frame, whose stream and sequence it gives.
bool ReadTestFrame(const uint8_t* frame, size_t length, uint32_t* stream, uint32_t* sequence);
// True when the bytes after the header are those of (stream, sequence).
bool IsIntactTestFrame(const uint8_t* frame, size_t length, uint32_t stream, uint32_t sequence);

}  // namespace testbed

#endif
