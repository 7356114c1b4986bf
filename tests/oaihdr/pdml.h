// SPDX-License-Identifier: BSD-3-Clause
// Just enough of tshark's PDML output to check what each item shows and
// which bytes of the frame it covers.
#ifndef OAIHDR_TEST_PDML_H
#define OAIHDR_TEST_PDML_H

#include <string>
#include <vector>

namespace oaihdrtest {

struct PdmlItem {
    std::string tag;  // "proto" or "field"
    std::string name;
    std::string showname;
    std::string show;
    std::string value;
    int pos = -1;
    int size = -1;
};

struct PdmlPacket {
    std::vector<PdmlItem> items;

    // The first item of that name, or null.
    const PdmlItem* Find(const std::string& name) const;
    bool Has(const std::string& name) const { return Find(name) != nullptr; }
};

std::vector<PdmlPacket> ParsePdml(const std::string& text);

}  // namespace oaihdrtest

#endif
