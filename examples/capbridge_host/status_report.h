// SPDX-License-Identifier: BSD-3-Clause
// The texts the host shows: a one-line live status for a terminal, and a
// plain summary at the end.
#ifndef CAPBRIDGE_HOST_STATUS_REPORT_H
#define CAPBRIDGE_HOST_STATUS_REPORT_H

#include <chrono>
#include <deque>
#include <string>
#include <utility>

#include "frame_tally.h"

namespace host {

struct RunDescription {
    std::string board;
    std::string tap;       // empty: no forwarding
    std::string pcapPath;  // empty: no capture file
};

// Frames per second over the last two seconds. libpcap hands frames over in
// batches, up to once per read timeout (one second), so a shorter window
// would swing between bursts and zero.
class RateMeter {
public:
    using Clock = std::chrono::steady_clock;
    void Add(Clock::time_point when, uint64_t frames);
    double PerSecond() const;

private:
    std::deque<std::pair<Clock::time_point, uint64_t>> samples_;
};

std::string StatusLine(const TallySnapshot& tally, double framesPerSecond);
std::string Summary(const RunDescription& run, const TallySnapshot& tally, double seconds);

}  // namespace host

#endif
