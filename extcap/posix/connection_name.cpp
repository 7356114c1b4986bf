// SPDX-License-Identifier: BSD-3-Clause
#include "board_discovery.h"

namespace capextcap {

std::optional<std::string> ConnectionName(const std::string&) { return std::nullopt; }

}  // namespace capextcap
