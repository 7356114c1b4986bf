// SPDX-License-Identifier: BSD-3-Clause
// The capture verb, from its request to its end, as Wireshark sees it: the
// fifo is opened first (Wireshark's reader waits on it and shows nothing
// until it opens), so every start-up error after that reaches the user;
// standard error carries errors only; a stop request at any moment ends the
// program cleanly.
#ifndef CAPEXTCAP_CAPTURE_COMMAND_H
#define CAPEXTCAP_CAPTURE_COMMAND_H

#include <optional>
#include <string>

#include "log.h"

namespace capextcap {

enum ExitStatus { kSuccess = 0, kFailure = 1, kLinkLost = 2 };

// "capbridge-extcap: MESSAGE" on standard error; returns kFailure.
int Fail(const std::string& message);

struct CaptureSettings {
    std::string interfaceValue;
    std::string fifo;
    std::string filter;  // empty: none
    bool radio = true;
    std::optional<std::string> release;  // X.Y: the Wireshark release that reads the capture
    LogLevel logLevel = LogLevel::kMessage;
    std::string logFile;      // empty: none
    std::string application;  // the program's name and version
    // Wireshark's window's control pipes (see control_pipes.h); empty: none.
    std::string controlIn;
    std::string controlOut;
};

int Capture(const CaptureSettings& settings);

// A capture request refused as a whole (a bad option, say): its message goes
// out once the fifo is open, as any start-up error's does.
int RefuseCapture(const std::string& fifo, const std::string& controlIn,
                  const std::string& message);

}  // namespace capextcap

#endif
