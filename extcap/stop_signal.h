// SPDX-License-Identifier: BSD-3-Clause
// Wireshark's stop request, as something the capture loop can wait for
// beside the link: SIGTERM or SIGINT on POSIX (SIGPIPE is ignored, so a
// reader gone shows as EPIPE), the console's Ctrl-C, Ctrl-Break or close on
// Windows. Made first thing in main, so that a stop in the program's first
// moments is obeyed too.
#ifndef CAPEXTCAP_STOP_SIGNAL_H
#define CAPEXTCAP_STOP_SIGNAL_H

#include <cstdint>

namespace capextcap {

class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    bool ok() const { return waitable_ != kNone; }
    // For the verbs that do not capture: the stop requests get their default
    // meaning back, and one that came already ends the program as it would
    // have without this watch.
    void Release();
    // A descriptor that becomes readable (POSIX), or an event that becomes
    // signalled (Windows, a HANDLE), once a stop is requested.
    intptr_t waitable() const { return waitable_; }

private:
    static constexpr intptr_t kNone = -1;
    intptr_t waitable_ = kNone;
};

}  // namespace capextcap

#endif
