// SPDX-License-Identifier: BSD-3-Clause
// tshark running the extcap program: a home for tshark's unprivileged user
// with the program in its personal extcap folder. Needs the plug-in tests'
// tshark helpers.
#ifndef EXTCAP_TEST_EXTCAP_TSHARK_HOME_H
#define EXTCAP_TEST_EXTCAP_TSHARK_HOME_H

#include <string>
#include <vector>

#include "tshark_home.h"

namespace extcaptest {

// The personal extcap folder of a home, for the Wireshark built against.
std::string PersonalExtcapFolder(const std::string& home);

// A home for tshark's unprivileged user whose personal extcap folder holds a
// copy of the program, given the capture rights dumpcap would have.
class ExtcapTsharkHome {
public:
    explicit ExtcapTsharkHome(bool withPlugin);
    bool ok() const { return ok_; }
    const testbed::TsharkHome& home() const { return home_; }
    std::vector<std::string> TsharkCommand(const std::vector<std::string>& args) const;
    std::vector<std::string> Environment() const;
    testbed::ProcessResult Tshark(const std::vector<std::string>& args) const;

private:
    testbed::TsharkHome home_;
    bool ok_ = false;
};

}  // namespace extcaptest

#endif
