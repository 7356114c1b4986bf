// SPDX-License-Identifier: BSD-3-Clause
#include "tshark_home.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "spawned_program.h"

namespace fs = std::filesystem;

namespace testbed {
namespace {

// Prepares a temporary home holding plug-ins and runs programs there as an unprivileged user, on
// the host or in a release's chroot. Tested() decides once per process which of the two applies,
// and the plug-in folder, command line and environment follow from it. A TsharkHome makes its
// folder, copies the plug-ins in and opens it up through Share. Tshark then joins the command and
// environment it has built and passes them to RunProgram, which waits for the program and returns
// its output.
const char kPath[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";

bool GiveToUnprivilegedUser(const fs::path& root) {
    if (geteuid() != 0) return true;
    if (chown(root.c_str(), kUnprivilegedId, kUnprivilegedId) != 0) return false;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return true;
    // lchown acts on a symbolic link itself, so a link in the tree does not carry the change to
    // its target.
    for (const auto& entry : fs::recursive_directory_iterator(root, ec))
        if (lchown(entry.path().c_str(), kUnprivilegedId, kUnprivilegedId) != 0) return false;
    return !ec;
}

}  // namespace

ProcessResult RunProgram(const std::vector<std::string>& argv,
                         const std::vector<std::string>& env) {
    ProcessResult result;
    // Files rather than pipes: a child with much output cannot block on a full pipe, so the parent
    // may wait first and read afterwards.
    char outTemplate[] = "/tmp/oaihdr_out_XXXXXX";
    char errTemplate[] = "/tmp/oaihdr_err_XXXXXX";
    const int outFd = mkstemp(outTemplate);
    const int errFd = mkstemp(errTemplate);
    if (outFd >= 0 && errFd >= 0) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // Copied because posix_spawnp takes pointers to non-const characters, while argv and env
        // are const.
        std::vector<std::string> args = argv;
        std::vector<std::string> environment = env;
        auto cArgs = CStrings(args);
        auto cEnv = CStrings(environment);
        pid_t pid = -1;
        // The program is looked up through this process's PATH, not the one in env.
        if (posix_spawnp(&pid, cArgs[0], &actions, nullptr, cArgs.data(), cEnv.data()) == 0) {
            int status = 0;
            // A signal can interrupt the wait; without the retry, status would be read before the
            // child has ended.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        // Read after the wait, when the output is complete, and before the unlinks below, since
        // the files are opened by name.
        result.out = ReadFile(outTemplate);
        result.err = ReadFile(errTemplate);
    }
    if (outFd >= 0) {
        close(outFd);
        unlink(outTemplate);
    }
    if (errFd >= 0) {
        close(errFd);
        unlink(errTemplate);
    }
    return result;
}

const TestedWireshark& Tested() {
    // Initialised on the first call, once even with several threads, so later changes to the
    // environment have no effect.
    static const TestedWireshark tested = [] {
        TestedWireshark w;
        const char* dir = std::getenv("CAPBRIDGE_TEST_RELEASE_DIR");
        if (!dir || !*dir) {
            // The suite stays empty here, which makes InChroot() false.
            w.release = CAPBRIDGE_WIRESHARK_RELEASE;
            return w;
        }
        const auto line = [&](const char* leaf) {
            std::string text = ReadFile(std::string(dir) + "/" + leaf);
            // Without a newline, find gives npos and substr keeps the whole text.
            return text.substr(0, text.find('\n'));
        };
        w.release = line("release");
        w.suite = line("suite");
        w.pluginDir = dir;
        // A run meant for a release must never quietly test the host's tshark.
        if (w.release.empty() || w.suite.empty()) {
            std::fprintf(stderr,
                         "CAPBRIDGE_TEST_RELEASE_DIR=%s has no release or suite file: "
                         "scripts/build-release-plugin.sh makes them\n",
                         dir);
            std::exit(1);
        }
        return w;
    }();
    return tested;
}

bool TestedWireshark::AtLeast(int major, int minor) const {
    // Parts that sscanf cannot read stay 0. They are compared as numbers, so 4.10 is at least 4.6,
    // and a higher major wins whatever the minor: 4.2 is at least 3.6.
    int haveMajor = 0, haveMinor = 0;
    std::sscanf(release.c_str(), "%d.%d", &haveMajor, &haveMinor);
    return haveMajor > major || (haveMajor == major && haveMinor >= minor);
}

std::string TestedWireshark::Plugin(const std::string& leaf, const std::string& thisBuild) const {
    return InChroot() ? pluginDir + "/" + leaf : thisBuild;
}

bool TsharkInstalled() {
    // For a chroot the answer is yes without a look for the program inside.
    if (Tested().InChroot()) return true;
    const std::string tshark = CAPBRIDGE_TSHARK;
    return !tshark.empty() && access(tshark.c_str(), X_OK) == 0;
}

TsharkHome::TsharkHome(const std::vector<std::string>& plugins) {
    char dirTemplate[] = "/tmp/oaihdr_home_XXXXXX";
    if (!mkdtemp(dirTemplate)) return;
    // Set before anything else can fail, so that the destructor removes the folder even when ok()
    // is false.
    dir_ = dirTemplate;
    std::error_code ec;
    fs::create_directories(pluginDir(), ec);
    // After a failed copy the rest are skipped, since a later success would clear ec and hide the
    // error.
    for (const auto& plugin : plugins)
        if (!ec) fs::copy_file(plugin, fs::path(pluginDir()) / fs::path(plugin).filename(), ec);
    if (ec) return;
    // Comes after the copies, because Share changes only what exists when it is called.
    ok_ = Share(dir_);
}

TsharkHome::~TsharkHome() {
    if (!dir_.empty()) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

std::string TsharkHome::pluginDir() const {
    return dir_ + "/.local/lib/wireshark/plugins/" + Tested().release + "/epan";
}

bool TsharkHome::Share(const std::string& path) const {
    std::error_code ec;
    const auto readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    // Folders need the execute bit to be entered, so they get 0755 and files 0644. mkdtemp makes
    // the home 0700, which would shut out another user.
    const auto searchable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(path, fs::is_directory(path) ? searchable : readable | fs::perms::owner_write,
                    ec);
    if (fs::is_directory(path)) {
        for (const auto& entry : fs::recursive_directory_iterator(path, ec))
            fs::permissions(entry.path(),
                            entry.is_directory() ? searchable : readable | fs::perms::owner_write,
                            ec);
    }
    return !ec && GiveToUnprivilegedUser(path);
}

std::vector<std::string> TsharkHome::Command(const std::string& program,
                                             const std::vector<std::string>& args) const {
    std::vector<std::string> command = {program};
    command.insert(command.end(), args.begin(), args.end());
    if (!Tested().InChroot()) return AsUnprivilegedUser(command);
    // Inside, the program gets the environment that it would get here.
    std::vector<std::string> inside = {"env", "-i", "HOME=" + dir_, kPath, "LC_ALL=C"};
    inside.insert(inside.end(), command.begin(), command.end());
    std::vector<std::string> argv = {
        CAPBRIDGE_RELEASE_CHROOT, "run", Tested().suite, "--bind", dir_, "--"};
    // The switch of user wraps the inner command alone, so the chroot tool itself starts with the
    // caller's rights.
    for (auto& arg : AsUnprivilegedUser(inside)) argv.push_back(arg);
    return argv;
}

std::vector<std::string> TsharkHome::TsharkCommand(const std::vector<std::string>& args) const {
    // In the chroot the bare name is found through the kPath that env sets there.
    return Command(Tested().InChroot() ? "tshark" : CAPBRIDGE_TSHARK, args);
}

std::vector<std::string> TsharkHome::TsharkEnvironment() const {
    // Nothing of the caller's environment reaches tshark: only this home.
    if (!Tested().InChroot()) return {"HOME=" + dir_, kPath, "LC_ALL=C"};
    // This one is for the chroot tool, so it has no HOME: Command sets that inside, where env -i
    // has dropped the rest.
    std::vector<std::string> env = {kPath, "LC_ALL=C"};
    if (const char* cache = std::getenv("CAPBRIDGE_CHROOT_CACHE"))
        env.push_back(std::string("CAPBRIDGE_CHROOT_CACHE=") + cache);
    return env;
}

ProcessResult TsharkHome::Tshark(const std::vector<std::string>& args) const {
    return RunProgram(TsharkCommand(args), TsharkEnvironment());
}

}  // namespace testbed
