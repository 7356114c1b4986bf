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

std::string HexByte(uint8_t byte)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", std::stoi(ShownHere(Shown::kHexByteDigits)), byte);
    return text;
}

std::string Flag(bool set)
{
    return ShownHere(set ? Shown::kFlagSet : Shown::kFlagClear);
}

}  // namespace oaihdrtest
