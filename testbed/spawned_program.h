// SPDX-License-Identifier: BSD-3-Clause
// What the tests' program runners share: the argument and environment arrays
// posix_spawn takes, the output files they read back, and the unprivileged
// user that tshark and the extcap program run as.
#ifndef CAPBRIDGE_TESTBED_SPAWNED_PROGRAM_H
#define CAPBRIDGE_TESTBED_SPAWNED_PROGRAM_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace testbed {

// "nobody": has no home and no plug-ins of its own.
constexpr uid_t kUnprivilegedId = 65534;

// Null-terminated pointers into the strings, valid while they live unchanged.
std::vector<char*> CStrings(std::vector<std::string>& strings);

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// argv run as kUnprivilegedId when this process is root (tshark run as root
// skips personal plug-ins), else argv as it is.
std::vector<std::string> AsUnprivilegedUser(const std::vector<std::string>& argv);

}  // namespace testbed

#endif
