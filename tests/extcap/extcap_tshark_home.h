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

// The personal extcap folder of a home, for the Wireshark under test.
std::string PersonalExtcapFolder(const std::string& home);

// The value of a line of the host's capinfos report on a capture file, such
// as "Capture application"; empty when there is none.
std::string CapinfosLine(const std::string& file, const std::string& key);

// A home for tshark's unprivileged user whose personal extcap folder holds a
// copy of the program, given the capture rights dumpcap would have. tshark is
// the tested release's (testbed::Tested(): the host's, or a release chroot's
// with the home at the same path), and so is the plug-in when asked for.
class ExtcapTsharkHome {
public:
    explicit ExtcapTsharkHome(bool withPlugin);
    bool ok() const { return ok_; }
    const testbed::TsharkHome& home() const { return home_; }
    std::vector<std::string> TsharkCommand(const std::vector<std::string>& args) const;
    std::vector<std::string> Environment() const;
    testbed::ProcessResult Tshark(const std::vector<std::string>& args) const;
    // Whether the program's copy runs where tshark runs: this build needs
    // the C library of its own release or a later one.
    bool ProgramRuns() const;

private:
    testbed::TsharkHome home_;
    bool ok_ = false;
};

}  // namespace extcaptest

#endif
