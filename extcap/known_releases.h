// SPDX-License-Identifier: BSD-3-Clause
// The Wireshark releases the radio format is written for: the stable ones
// this program knows, and the one that listed the interfaces last (it named
// itself, so it exists, however new).
#ifndef CAPEXTCAP_KNOWN_RELEASES_H
#define CAPEXTCAP_KNOWN_RELEASES_H

#include <optional>
#include <string>
#include <vector>

#include "extcap_base.h"

namespace capextcap {

const std::vector<Release>& KnownReleases();

// What is wrong with a --wireshark-release value: no release (not X.Y or
// X.Y.Z...), or none that is known or was `listed`; none when it is good.
std::optional<std::string> ReleaseProblem(const std::string& value,
                                          const std::optional<std::string>& listed);

// The known releases and the listed one, "3.2, 3.4, ...".
std::string ReleaseList(const std::optional<std::string>& listed);

// The options dialog's regular expression for the same.
std::string ReleaseValidation(const std::optional<std::string>& listed);

}  // namespace capextcap

#endif
