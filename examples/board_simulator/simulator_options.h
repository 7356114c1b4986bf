// SPDX-License-Identifier: BSD-3-Clause
#ifndef BOARDSIM_SIMULATOR_OPTIONS_H
#define BOARDSIM_SIMULATOR_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>

namespace boardsim {

struct SimulatorOptions {
    std::string device;
    double rate = 20;     // frames per second; 0: as fast as the device takes them
    uint64_t count = 0;   // 0: until interrupted
    uint64_t seed = 1;
    uint64_t board = 0;   // which of several boards: each plays its own frames
    long parent = 0;      // 0, or the process whose end ends the simulator
    bool verbose = false;
    bool check = false;   // only check the options
    bool help = false;
};

// The options, or none with a message in error.
std::optional<SimulatorOptions> ParseSimulatorOptions(int argc, char** argv, std::string& error);
std::string SimulatorUsage(const char* program);

}  // namespace boardsim

#endif
