// SPDX-License-Identifier: BSD-3-Clause
#include "standard_streams.h"

namespace capextcap {

// Windows hands a console program without streams invalid handles, which no
// handle of the program's own can take over.
void OpenStandardStreams() {}

}  // namespace capextcap
