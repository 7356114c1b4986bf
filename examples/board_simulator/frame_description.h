// SPDX-License-Identifier: BSD-3-Clause
// One-line descriptions of the adapter headers the simulator sends, key=value,
// numbers in decimal: what the demo compares with what tshark decoded.
#ifndef BOARDSIM_FRAME_DESCRIPTION_H
#define BOARDSIM_FRAME_DESCRIPTION_H

#include <cstddef>
#include <string>

#include "adapter_header.h"

namespace boardsim {

std::string Describe(const oaiformat::Ieee802154HeaderFields& header, size_t radioLength);
std::string Describe(const oaiformat::BleHeaderFields& header, size_t radioLength);

}  // namespace boardsim

#endif
