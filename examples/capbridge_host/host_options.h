// SPDX-License-Identifier: BSD-3-Clause
#ifndef CAPBRIDGE_HOST_OPTIONS_H
#define CAPBRIDGE_HOST_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>

namespace host {

enum class BindingChange { kNone, kAll, kAllButIpv6 };

struct HostOptions {
    std::string board;     // empty: the first board listed
    std::string tap;       // empty: the first TAP adapter listed
    bool forward = true;
    std::string pcapPath;  // empty: no capture file
    uint64_t count = 0;    // 0: no limit
    double duration = 0;   // seconds; 0: no limit
    BindingChange bindings = BindingChange::kNone;
    bool listOnly = false;
    bool quiet = false;
    bool help = false;
};

// The options, or none with a message in error.
std::optional<HostOptions> ParseHostOptions(int argc, char** argv, std::string& error);
std::string HostUsage(const char* program);

}  // namespace host

#endif
