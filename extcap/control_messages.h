// SPDX-License-Identifier: BSD-3-Clause
// The messages of Wireshark's extcap control pipes, as its window frames
// them (ui/qt/interface_toolbar.cpp): 'T', the length of what follows as
// three big-endian bytes, the control's number, the command, the payload.
#ifndef CAPEXTCAP_CONTROL_MESSAGES_H
#define CAPEXTCAP_CONTROL_MESSAGES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace capextcap {

enum class ControlCommand : uint8_t {
    kInitialized = 0,  // the window is ready (window to program)
    kSet = 1,
    kAdd = 2,
    kRemove = 3,
    kEnable = 4,
    kDisable = 5,
    kStatusBar = 6,    // a message in the status bar, for a few seconds
    kInformation = 7,  // a message in a dialog
    kWarning = 8,
    kError = 9,
};

// The control number of a message that belongs to no control.
constexpr uint8_t kNoControl = 255;

// What one message may carry: its payload is cut to this many bytes, so a
// message stays one write that a pipe takes whole or not at all.
constexpr size_t kLongestControlPayload = 4000;

struct ControlMessage {
    uint8_t control = kNoControl;
    ControlCommand command = ControlCommand::kInitialized;
    std::string payload;
};

std::vector<uint8_t> FramedControlMessage(const ControlMessage& message);

// Takes what the window writes, in pieces of any size, and hands out whole
// messages; after bytes that are no message it takes nothing more.
class ControlMessageReader {
public:
    void Take(const uint8_t* bytes, size_t length);
    std::optional<ControlMessage> Next();
    bool broken() const { return broken_; }

private:
    std::vector<uint8_t> pending_;
    bool broken_ = false;
};

}  // namespace capextcap

#endif
