// SPDX-License-Identifier: BSD-3-Clause
#include "extcap_tshark_home.h"

#include <cstdio>
#include <filesystem>

#include "child_process.h"
#include "extcap_bed.h"
#include "oaihdr_fixture.h"
#include "spawned_program.h"
#include "test_namespace.h"

namespace fs = std::filesystem;

namespace extcaptest {

// Gives tshark a home from which it can start the extcap program, and picks single values out of
// capinfos reports. The constructor does its steps in order and sets ok_ only after the last one
// succeeds, so check ok() before relying on the home. The command methods then forward to the
// wrapped home, while ProgramRuns() rebuilds the path that the constructor copied to.
std::string PersonalExtcapFolder(const std::string& home) {
    // Wireshark 4.2 moved it from the configuration folder to the library one.
    const bool libraryFolder = testbed::Tested().AtLeast(4, 2);
    return home + (libraryFolder ? "/.local/lib/wireshark/extcap" : "/.config/wireshark/extcap");
}

std::string CapinfosLine(const std::string& file, const std::string& key) {
    const auto report = testbed::RunProgram({"capinfos", "-F", "-I", file}, BasicEnvironment());
    for (const auto& line : Lines(report.out)) {
        const size_t at = line.find(key);
        if (at == std::string::npos) continue;
        // Skips the run of blanks, "=" and ":" after the key, so "key: value" and "key = value"
        // both give "value". A key with nothing behind it gives an empty string, just like a
        // missing one.
        const size_t value = line.find_first_not_of(" =:", at + key.size());
        return value == std::string::npos ? std::string() : line.substr(value);
    }
    return {};
}

ExtcapTsharkHome::ExtcapTsharkHome(bool withPlugin)
    : home_(withPlugin ? std::vector<std::string>{oaihdrtest::PluginFile()}
                       : std::vector<std::string>{}) {
    if (!home_.ok()) return;
    const fs::path folder = PersonalExtcapFolder(home_.dir());
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path program = folder / fs::path(CAPBRIDGE_EXTCAP).filename();
    // Reuses ec, so a folder that could not be made shows up as this copy failing.
    fs::copy_file(CAPBRIDGE_EXTCAP, program, ec);
    if (ec || !home_.Share(home_.dir())) return;
    // Share() leaves files readable only: the program must run, with the
    // capture rights dumpcap has, for tshark's unprivileged user.
    fs::permissions(program,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
    // File capabilities belong to the file itself and copy_file does not carry them over, so they
    // are set on the copy.
    ok_ = !ec &&
          testbed::TestNamespace::Run("setcap cap_net_raw,cap_net_admin+eip " + program.string());
}

std::vector<std::string> ExtcapTsharkHome::Environment() const { return home_.TsharkEnvironment(); }

std::vector<std::string> ExtcapTsharkHome::TsharkCommand(
    const std::vector<std::string>& args) const {
    return home_.TsharkCommand(args);
}

testbed::ProcessResult ExtcapTsharkHome::Tshark(const std::vector<std::string>& args) const {
    return home_.Tshark(args);
}

bool ExtcapTsharkHome::ProgramRuns() const {
    const std::string program =
        PersonalExtcapFolder(home_.dir()) + "/" + fs::path(CAPBRIDGE_EXTCAP).filename().string();
    return testbed::RunProgram(home_.Command(program, {"--version"}), home_.TsharkEnvironment())
               .exitStatus == 0;
}

}  // namespace extcaptest
