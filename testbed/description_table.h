// SPDX-License-Identifier: BSD-3-Clause
// The device-description table of the test-only pcap_findalldevs wrappers
// (the Linux decorator and the Windows wpcap.dll double): one
// "name=description" per line; a line "name" alone takes the device's
// description away (std::nullopt).
#ifndef CAPBRIDGE_TEST_DESCRIPTION_TABLE_H
#define CAPBRIDGE_TEST_DESCRIPTION_TABLE_H

#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace testbed {

using DescriptionTable = std::map<std::string, std::optional<std::string>>;

inline DescriptionTable ParseDescriptionTable(const char* text) {
    DescriptionTable table;
    if (!text) return table;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            table[line] = std::nullopt;
        else
            table[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return table;
}

}  // namespace testbed

#endif
