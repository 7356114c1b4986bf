// The texts the host shows: a one-line live status for a terminal, and a
// plain summary at the end.
#ifndef CAPBRIDGE_HOST_STATUS_REPORT_H
#define CAPBRIDGE_HOST_STATUS_REPORT_H

#include <string>

#include "frame_tally.h"

namespace host {

struct RunDescription {
    std::string board;
    std::string tap;       // empty: no forwarding
    std::string pcapPath;  // empty: no capture file
};

std::string StatusLine(const TallySnapshot& tally, double framesPerSecond);
std::string Summary(const RunDescription& run, const TallySnapshot& tally, double seconds);

}  // namespace host

#endif
