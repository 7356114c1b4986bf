// SPDX-License-Identifier: BSD-3-Clause
// The kernel's own count of frames a device dropped on the way out.
#ifndef CAPBRIDGE_TESTBED_LINK_STATS_H
#define CAPBRIDGE_TESTBED_LINK_STATS_H

#include <cstdint>
#include <map>
#include <string>

namespace testbed {

// By device name, in the calling thread's namespace. A veth pair counts a
// frame its far end could not take as a transmit drop of the sending end; a
// tap counts the frames its reader left no room for.
std::map<std::string, uint64_t> TransmitDrops();
uint64_t TransmitDropsOf(const std::string& device);

}  // namespace testbed

#endif
