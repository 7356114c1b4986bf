// SPDX-License-Identifier: BSD-3-Clause
#include "frame_forwarder.h"

#include <chrono>
#include <cstdlib>

#include "adapter_frame.h"

namespace host {
namespace {

// Handles captured board frames in a callback that finds its target through one atomic pointer,
// set and cleared by ForwardingScope. ForwardFrame classifies and counts a frame, passes it to the
// TAP adapter and the capture file where these are set, and frees it on both ways out.
std::atomic<ForwardingTarget*> g_target{nullptr};

void WriteRadioFrame(CaptureFile* file, const ClassifiedFrame& frame) {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    AddPacketToPCAP802_15_4Capture(file, frame.radio, static_cast<int32_t>(frame.radioLength),
                                   static_cast<int64_t>(sinceEpoch / 1000000),
                                   static_cast<uint32_t>(sinceEpoch % 1000000));
}

}  // namespace

ForwardingScope::ForwardingScope(ForwardingTarget& target) { g_target.store(&target); }
ForwardingScope::~ForwardingScope() { g_target.store(nullptr); }

void CAPBRIDGE_CDECL ForwardFrame(int32_t, uint8_t* frame, uint16_t length) {
    ForwardingTarget* target = g_target.load();
    // Frames past the count are not the host's business; the copy is still
    // the host's to release.
    if (target == nullptr || target->limitReached.load()) {
        std::free(frame);
        return;
    }

    const ClassifiedFrame classified = ClassifyFrame(frame, length);
    const uint64_t taken = target->tally.Count(classified.kind);
    if (target->tap) target->tally.Forwarded(SendPacketsToPCAPDirectly(target->tap, frame, length) == 1);
    if (target->file && classified.radioLength > 0) {
        WriteRadioFrame(target->file, classified);
        target->tally.Written();
    }
    // Freed only after the file write, because classified.radio points into this buffer.
    std::free(frame);

    // The frame that reaches the limit is still handled in full: with a limit of 3, the third is
    // forwarded and the fourth only freed.
    if (target->limit != 0 && taken >= target->limit) target->limitReached.store(true);
}

}  // namespace host
