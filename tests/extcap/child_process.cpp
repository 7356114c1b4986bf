// SPDX-License-Identifier: BSD-3-Clause
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "spawned_program.h"

namespace extcaptest {
namespace {

// Runs a program beside the test with its output going to two temporary files, and collects its
// exit status. The constructor makes the files, prepares descriptors, folder and signals, and
// spawns the child; Wait polls for its end and stores the status; the destructor kills and reaps a
// child that is still unreaped, then deletes the files. A positive pid_ with an empty status_
// means a child not yet reaped, and Signal, Wait and the destructor check for that before they use
// the pid.
std::string TempPath(const char* stem) {
    std::string path = std::string("/tmp/") + stem + "_XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) return {};
    close(fd);
    return path;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env, const ChildStart& start)
    : outPath_(TempPath("extcap_out")), errPath_(TempPath("extcap_err")) {
    if (outPath_.empty() || errPath_.empty()) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath_.c_str(), O_WRONLY | O_TRUNC,
                                     0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath_.c_str(), O_WRONLY | O_TRUNC,
                                     0);
    // File actions run in the order added, so these closes come after the opens above and win: a
    // listed 1 ends up closed, not open on the output file.
    for (const int fd : start.closedDescriptors) posix_spawn_file_actions_addclose(&actions, fd);
    if (!start.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, start.folder.c_str());
    // Tests start children from threads that may have SIGPIPE or others
    // blocked; the child starts with a clean mask (but for what the test
    // blocks) and default handlers.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t mask, all;
    sigemptyset(&mask);
    for (const int signal : start.blockedSignals) sigaddset(&mask, signal);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Without these flags the mask and the default set above would be ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> args = argv, environment = env;
    auto cArgs = testbed::CStrings(args);
    auto cEnv = testbed::CStrings(environment);
    // The call returns an error number and may leave pid_ unspecified on failure, so it is set
    // back to -1, which started() reads as not running.
    if (posix_spawnp(&pid_, cArgs[0], &actions, &attributes, cArgs.data(), cEnv.data()) != 0)
        pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    // Once Wait has reaped the child, its pid may belong to another process and must not be
    // killed.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (!outPath_.empty()) unlink(outPath_.c_str());
    if (!errPath_.empty()) unlink(errPath_.c_str());
}

void ChildProcess::Signal(int signal) const {
    if (pid_ > 0 && !status_) kill(pid_, signal);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds deadline) {
    // A later call returns the stored status, since a reaped child can't be waited for again. A
    // child that never started gives nullopt at once.
    if (status_ || pid_ <= 0) return status_;
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return status_;
        }
        // The clock is checked after waitpid, so even a deadline of 0 collects a child that has
        // already ended.
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string ChildProcess::Out() const { return testbed::ReadFile(outPath_); }
std::string ChildProcess::Err() const { return testbed::ReadFile(errPath_); }

std::vector<std::string> BasicEnvironment() {
    return {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C"};
}

}  // namespace extcaptest
