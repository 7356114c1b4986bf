// SPDX-License-Identifier: BSD-3-Clause
// The two control pipes that Wireshark's window hands a capture of an
// interface with a toolbar: one it writes (--extcap-control-in), one it
// reads (--extcap-control-out). tshark, dumpcap and sshdump hand over none,
// and a capture then goes on without them.
//
// The window opens its end of the first in its main thread, blocking until
// the program opens the other end: so that end is opened before anything
// else, and the program does not end before the window has opened its end
// (else the window would wait for ever).
#ifndef CAPEXTCAP_CONTROL_PIPES_H
#define CAPEXTCAP_CONTROL_PIPES_H

#include <chrono>
#include <cstdint>
#include <string>

#include "control_messages.h"

namespace capextcap {

class StopSignal;

// How long the program waits for the window's end of each pipe.
constexpr std::chrono::seconds kControlPipeWait{3};

class ControlPipes {
public:
    explicit ControlPipes(const StopSignal& stop) : stop_(stop) {}
    // Lets the window in first (see above), for at most kControlPipeWait.
    ~ControlPipes();
    ControlPipes(const ControlPipes&) = delete;
    ControlPipes& operator=(const ControlPipes&) = delete;

    // Opens the pipe the window writes, without waiting; none when empty.
    void OpenIn(const std::string& path);
    // Opens the pipe the window reads once the window's reader is there
    // (within kControlPipeWait, or until a stop request); false when there
    // is none, with the reason.
    bool OpenOut(const std::string& path, std::string& error);

    // One message, whole or not at all: false when the window did not take
    // it (its reader has gone) or, on POSIX, not within kSendMilliseconds
    // (its reader stalls); on Windows the write waits for the reader.
    bool Send(const ControlMessage& message);

    // Until a stop request, or the window's reader has gone; what the window
    // writes meanwhile is read and dropped.
    void WaitForStop();

private:
    // Reads what the window wrote; true once it said it is ready.
    bool ReadWhatCame();
    static constexpr intptr_t kNone = -1;
    const StopSignal& stop_;
    intptr_t in_ = kNone;
    intptr_t out_ = kNone;
    ControlMessageReader reader_;
    bool windowReady_ = false;
};

}  // namespace capextcap

#endif
