// SPDX-License-Identifier: BSD-3-Clause
// A home folder of the test's own for an unprivileged user, with plug-ins in
// that user's personal plug-in folder, and tshark run as that user: tshark
// run as root ignores personal plug-ins. Removed with everything in it.
#ifndef CAPBRIDGE_TESTBED_TSHARK_HOME_H
#define CAPBRIDGE_TESTBED_TSHARK_HOME_H

#include <string>
#include <vector>

namespace testbed {

struct ProcessResult {
    int exitStatus = -1;  // -1 when the program could not run or was killed
    std::string out;
    std::string err;
};

// Runs a program with the given arguments and environment, collecting its
// standard output and error.
ProcessResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env);

// The Wireshark that the tshark tests run: by default the host's tshark and
// the plug-in of this build; with CAPBRIDGE_TEST_RELEASE_DIR naming a folder
// that scripts/build-release-plugin.sh filled, the tshark of that release's
// chroot and the plug-in built there.
struct TestedWireshark {
    std::string release;    // major.minor, names the personal plug-in folder
    std::string suite;      // the chroot's Debian suite; empty: the host's tshark
    std::string pluginDir;  // a chroot's build: oaihdr.so and btle_ex_probe.so
    bool InChroot() const { return !suite.empty(); }
    bool AtLeast(int major, int minor) const;
    // The plug-in file of that name: the chroot's build, or the given one of
    // this build.
    std::string Plugin(const std::string& leaf, const std::string& thisBuild) const;
};
const TestedWireshark& Tested();

bool TsharkInstalled();

class TsharkHome {
public:
    // Copies each plug-in file into the personal dissector plug-in folder.
    explicit TsharkHome(const std::vector<std::string>& plugins);
    ~TsharkHome();
    TsharkHome(const TsharkHome&) = delete;
    TsharkHome& operator=(const TsharkHome&) = delete;

    bool ok() const { return ok_; }
    const std::string& dir() const { return dir_; }
    std::string pluginDir() const;

    // A path inside the home for a file of the test's; call Share() once it
    // is written so that tshark's user can read it.
    std::string Path(const std::string& leaf) const { return dir_ + "/" + leaf; }
    bool Share(const std::string& path) const;

    // A program run where tshark runs: as the unprivileged user in this home
    // (in the tested release's chroot, the home mounted at the same path);
    // tshark run so; and the environment to start either with.
    std::vector<std::string> Command(const std::string& program,
                                     const std::vector<std::string>& args) const;
    std::vector<std::string> TsharkCommand(const std::vector<std::string>& args) const;
    std::vector<std::string> TsharkEnvironment() const;
    ProcessResult Tshark(const std::vector<std::string>& args) const;

private:
    std::string dir_;
    bool ok_ = false;
};

}  // namespace testbed

#endif
