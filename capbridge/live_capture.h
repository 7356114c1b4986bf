// SPDX-License-Identifier: BSD-3-Clause
// Live capture: the per-frame handler of the capture loop.
#ifndef CAPBRIDGE_LIVE_CAPTURE_H
#define CAPBRIDGE_LIVE_CAPTURE_H

#include <cstdint>

#include <pcap/pcap.h>

namespace capbridge {

constexpr int kSnapshotLength = 65536;
constexpr int kReadTimeoutMs = 1000;
// The consumer's length argument is 16 bits wide; a longer capture is cut to
// this many bytes so that the length always tells what the copy holds.
constexpr uint32_t kLongestDelivery = 0xFFFF;

// The pcap_loop handler. user is the very name pointer of the capturing
// interface's record; the frame goes, as a heap copy of its own, to that
// record's consumer, called with the registry lock held. Dropped when no record
// has that name pointer or no consumer is attached. Not noexcept: a consumer
// that ends its thread unwinds through it.
void DeliverCapturedFrame(u_char* user, const pcap_pkthdr* header, const u_char* bytes);

}  // namespace capbridge

#endif
