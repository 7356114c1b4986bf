// SPDX-License-Identifier: BSD-3-Clause
#include "release_differences.h"

#include <cstdio>

#include "tshark_home.h"

namespace oaihdrtest {

std::string ShownHere(Shown what)
{
    for (const ReleaseDifference& row : kReleaseDifferences)
        if (row.what == what)
            return testbed::Tested().AtLeast(row.major, row.minor) ? row.since : row.before;
    return {};
}

std::string Hex(uint32_t value, int bytes)
{
    const int digits =
        testbed::Tested().AtLeast(kHexDigits.major, kHexDigits.minor) ? kHexDigits.since : kHexDigits.before;
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits == kFieldWidth ? 2 * bytes : digits, value);
    return text;
}

std::string Flag(bool set) { return ShownHere(set ? Shown::kFlagSet : Shown::kFlagClear); }

}  // namespace oaihdrtest
