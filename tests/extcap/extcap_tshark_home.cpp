// SPDX-License-Identifier: BSD-3-Clause
#include "extcap_tshark_home.h"

#include <cstdio>
#include <filesystem>

#include "child_process.h"
#include "spawned_program.h"
#include "test_namespace.h"

namespace fs = std::filesystem;

namespace extcaptest {

std::string PersonalExtcapFolder(const std::string& home) {
    // Wireshark 4.2 moved it from the configuration folder to the library one.
    int major = 0, minor = 0;
    std::sscanf(EXTCAP_TEST_WIRESHARK_RELEASE, "%d.%d", &major, &minor);
    const bool libraryFolder = major > 4 || (major == 4 && minor >= 2);
    return home + (libraryFolder ? "/.local/lib/wireshark/extcap" : "/.config/wireshark/extcap");
}

ExtcapTsharkHome::ExtcapTsharkHome(bool withPlugin)
    : home_(withPlugin ? std::vector<std::string>{EXTCAP_TEST_PLUGIN}
                       : std::vector<std::string>{}) {
    if (!home_.ok()) return;
    const fs::path folder = PersonalExtcapFolder(home_.dir());
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path program = folder / fs::path(CAPBRIDGE_EXTCAP).filename();
    fs::copy_file(CAPBRIDGE_EXTCAP, program, ec);
    if (ec || !home_.Share(home_.dir())) return;
    // Share() leaves files readable only: the program must run, with the
    // capture rights dumpcap has, for tshark's unprivileged user.
    fs::permissions(program,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
    ok_ = !ec &&
          testbed::TestNamespace::Run("setcap cap_net_raw,cap_net_admin+eip " + program.string());
}

std::vector<std::string> ExtcapTsharkHome::Environment() const {
    auto env = BasicEnvironment();
    env.push_back("HOME=" + home_.dir());
    return env;
}

std::vector<std::string> ExtcapTsharkHome::TsharkCommand(
    const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {EXTCAP_TEST_TSHARK};
    argv.insert(argv.end(), args.begin(), args.end());
    return testbed::AsUnprivilegedUser(argv);
}

testbed::ProcessResult ExtcapTsharkHome::Tshark(const std::vector<std::string>& args) const {
    return testbed::RunProgram(TsharkCommand(args), Environment());
}

}  // namespace extcaptest
