// SPDX-License-Identifier: BSD-3-Clause
// The window's end of a capture's control pipes, as Wireshark's window
// drives them (ui/qt/interface_toolbar.cpp, interface_toolbar_reader.cpp):
// it makes both fifos, opens the one it reads without waiting, opens the one
// it writes once the capture has started (blocking until the program has
// opened its end), says it is ready, and reads the program's messages.
#ifndef EXTCAP_TEST_WINDOW_CONTROL_H
#define EXTCAP_TEST_WINDOW_CONTROL_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace extcaptest {

// Wireshark's command numbers.
enum ControlCommand : uint8_t {
    kCommandInitialized = 0,
    kCommandSet = 1,
    kCommandAdd = 2,
    kCommandStatusBar = 6,
    kCommandError = 9,
};

struct ControlMessage {
    uint8_t control = 0;
    uint8_t command = 0;
    std::string payload;
};

class WindowControl {
public:
    WindowControl();
    ~WindowControl();
    WindowControl(const WindowControl&) = delete;
    WindowControl& operator=(const WindowControl&) = delete;

    bool ok() const { return !dir_.empty(); }
    // The capture's arguments: --extcap-control-in (the window writes it)
    // and --extcap-control-out (the window reads it).
    std::vector<std::string> Arguments() const;

    // Opens the end the window reads, without waiting.
    bool OpenReader();
    // Opens the end the window writes, as the window does (the open waits
    // for the program's end), within the deadline, and sends Initialized.
    bool OpenWriterAndSayReady(std::chrono::milliseconds deadline);

    // The next whole message; none at the deadline or once the program has
    // closed its end.
    std::optional<ControlMessage> Next(std::chrono::milliseconds deadline);
    // Reads until a message of the command whose payload holds `text`
    // (looking at those read before first).
    std::optional<ControlMessage> WaitFor(uint8_t command, const std::string& text,
                                          std::chrono::milliseconds deadline);
    // The same for a message to the control of that number.
    std::optional<ControlMessage> WaitForControl(uint8_t control, const std::string& text,
                                                 std::chrono::milliseconds deadline);
    // Every message read so far.
    const std::vector<ControlMessage>& seen() const { return seen_; }
    // Whether the program has closed its end of the pipe the window reads.
    bool ProgramClosed();

private:
    template <typename Match>
    std::optional<ControlMessage> WaitUntil(Match match, std::chrono::milliseconds deadline);
    std::string dir_;
    std::string in_;   // the program reads it
    std::string out_;  // the program writes it
    int readFd_ = -1;
    int writeFd_ = -1;
    std::string pending_;
    std::vector<ControlMessage> seen_;
};

}  // namespace extcaptest

#endif
