// SPDX-License-Identifier: BSD-3-Clause
// The Wireshark release that listed the interfaces last, kept for the user
// who runs it. Wireshark names its release only when it lists interfaces;
// the options it then asks for offer that release as a default, which
// Wireshark saves and hands to each capture.
#ifndef CAPEXTCAP_RELEASE_MEMORY_H
#define CAPEXTCAP_RELEASE_MEMORY_H

#include <optional>
#include <string>

namespace capextcap {

// Where it is kept: $XDG_CACHE_HOME (when absolute) or ~/.cache (Windows:
// %LOCALAPPDATA%), capbridge-extcap/wireshark-release; empty when neither
// variable is set. Remembering makes the folder.
std::string ReleaseMemoryPath();

// Best effort: a listing never fails over it.
void RememberRelease(const std::string& release);
std::optional<std::string> RememberedRelease();

}  // namespace capextcap

#endif
