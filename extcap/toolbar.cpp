// SPDX-License-Identifier: BSD-3-Clause
#include "toolbar.h"

#include "control_pipes.h"

namespace capextcap {
namespace {

// Builds the listing's sentence for the Log button and sends a capture's log lines, status texts
// and errors through ControlPipes. Log lines carry the number the sentence announced, the others
// kNoControl.
constexpr uint8_t kLogControl = 0;

}  // namespace

const char* const kToolbarTitle = "Orvanta sniffer boards";

std::string ToolbarSentences() {
    return "control {number=" + std::to_string(kLogControl) +
           "}{type=button}{role=logger}{display=Log}{tooltip=The log of the board's capture, "
           "as it is written (its level: the Log level option)}\n";
}

void CaptureToolbar::LogLine(const std::string& line) {
    const ControlCommand command = logStarted_ ? ControlCommand::kAdd : ControlCommand::kSet;
    // Only a line that was sent counts as the first: if it fails, the next one still replaces the
    // old log.
    if (pipes_.Send({kLogControl, command, line})) logStarted_ = true;
}

void CaptureToolbar::Status(const std::string& text) {
    pipes_.Send({kNoControl, ControlCommand::kStatusBar, text});
}

bool CaptureToolbar::Error(const std::string& text) {
    return pipes_.Send({kNoControl, ControlCommand::kError, text});
}

}  // namespace capextcap
