// SPDX-License-Identifier: BSD-3-Clause
// What tshark shows differently from one Wireshark release to the next: one
// row a difference, with the first release that shows it the newer way.
// Everything else that the tshark tests expect holds in every release they
// run in (the host's and those of the release chroots, testbed::Tested()).
#ifndef OAIHDR_TEST_RELEASE_DIFFERENCES_H
#define OAIHDR_TEST_RELEASE_DIFFERENCES_H

#include <cstdint>
#include <string>

namespace oaihdrtest {

enum class Shown {
    kDescribeExport,            // the plug-in's export that describes it, if any
    kFlagSet,                   // a boolean field that is set, in fields and PDML
    kFlagClear,                 // and one that is clear
    kBoolPreferenceHint,        // -G defaultprefs: the line under a boolean preference
    kProtocolColumnsAfterName,  // -G protocols: what follows the filter name
    kWpanDataInfo,              // wpan's Info of a data frame, short addresses 0x0001 to broadcast
    kDissectorBugField,         // the field of a dissector bug's expert item
};

struct ReleaseDifference {
    Shown what;
    int major, minor;  // the first release that shows `since`
    const char* before;
    const char* since;
};

// clang-format off
inline const ReleaseDifference kReleaseDifferences[] = {
    {Shown::kDescribeExport,           4, 4, "", "plugin_describe"},
    {Shown::kFlagSet,                  4, 4, "1", "True"},
    {Shown::kFlagClear,                4, 4, "0", "False"},
    {Shown::kBoolPreferenceHint,       4, 4, "TRUE or FALSE (case-insensitive)", "true or false (case-insensitive)"},
    {Shown::kProtocolColumnsAfterName, 4, 4, "", "\tT\tT\tT"},
    {Shown::kWpanDataInfo,             4, 4, "Data, Dst: Broadcast, Src: 0x0001", "Data, Src: 0x0001, Dst: Broadcast"},
    {Shown::kDissectorBugField,        4, 4, "_ws.malformed.dissector_bug", "_ws.dissector_bug"},
};
// clang-format on

// Hex digits of a BASE_HEX number in fields and PDML: a fixed count, or
// kFieldWidth, two for each byte of the field.
constexpr int kFieldWidth = 0;
struct HexDigitsDifference {
    int major, minor;  // the first release that shows `since`
    int before, since;
};
inline constexpr HexDigitsDifference kHexDigits = {4, 0, 8, kFieldWidth};

// What the tested release shows.
std::string ShownHere(Shown what);

// A BASE_HEX number of that many bytes ("0x05" for one), a byte, and a
// boolean field, as the tested release shows them.
std::string Hex(uint32_t value, int bytes);
inline std::string HexByte(uint8_t byte) { return Hex(byte, 1); }
std::string Flag(bool set);

}  // namespace oaihdrtest

#endif
