// SPDX-License-Identifier: BSD-3-Clause
#include "control_messages.h"

#include <algorithm>

namespace capextcap {
namespace {

// Frames control messages for a pipe and takes them apart again from pieces of any size. Take only
// gathers bytes; Next hands out one message a call, so callers repeat it until it returns nothing.
constexpr uint8_t kSync = 'T';
constexpr size_t kHeaderLength = 6;

}  // namespace

std::vector<uint8_t> FramedControlMessage(const ControlMessage& message) {
    const size_t payload = std::min(message.payload.size(), kLongestControlPayload);
    // The length also covers the control number and the command: payload "abc" gives 5, and 9
    // bytes in all.
    const size_t length = payload + 2;
    std::vector<uint8_t> out;
    out.reserve(kHeaderLength + payload);
    for (const uint8_t byte :
         {kSync, static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 8),
          static_cast<uint8_t>(length), message.control, static_cast<uint8_t>(message.command)})
        out.push_back(byte);
    for (size_t i = 0; i < payload; ++i) out.push_back(static_cast<uint8_t>(message.payload[i]));
    return out;
}

void ControlMessageReader::Take(const uint8_t* bytes, size_t length) {
    if (!broken_) pending_.insert(pending_.end(), bytes, bytes + length);
}

std::optional<ControlMessage> ControlMessageReader::Next() {
    if (broken_ || pending_.size() < kHeaderLength) return std::nullopt;
    const size_t length = size_t{pending_[1]} << 16 | size_t{pending_[2]} << 8 | pending_[3];
    // A frame has no mark to find the next one by, so one bad header ends the reading for good.
    if (pending_[0] != kSync || length < 2) {
        broken_ = true;
        pending_.clear();
        return std::nullopt;
    }
    // The length counts from byte 4; the message stays pending until all of it is there.
    if (pending_.size() < 4 + length) return std::nullopt;
    ControlMessage message;
    message.control = pending_[4];
    message.command = static_cast<ControlCommand>(pending_[5]);
    message.payload.assign(pending_.begin() + kHeaderLength, pending_.begin() + 4 + length);
    pending_.erase(pending_.begin(), pending_.begin() + 4 + length);
    return message;
}

}  // namespace capextcap
