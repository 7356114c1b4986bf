// SPDX-License-Identifier: BSD-3-Clause
// A program the test starts and keeps running beside it (the extcap program,
// tshark, the board simulator): waited for with a deadline, signalled, and
// killed by the destructor if still running. Its output goes to files.
#ifndef EXTCAP_TEST_CHILD_PROCESS_H
#define EXTCAP_TEST_CHILD_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace extcaptest {

// How a child starts where a test needs it otherwise than by default.
struct ChildStart {
    std::vector<int> blockedSignals;     // blocked in its mask from the start
    std::vector<int> closedDescriptors;  // of 0, 1 and 2: not open in it
    std::string folder;                  // its working folder; empty: the test's
};

class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const ChildStart& start = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void Signal(int signal) const;
    // The exit status once the program has ended within the time; -1 when a
    // signal ended it.
    std::optional<int> Wait(std::chrono::milliseconds deadline);
    std::string Out() const;
    std::string Err() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string outPath_;
    std::string errPath_;
};

// Environment entries of this process that a child needs (PATH and the like).
std::vector<std::string> BasicEnvironment();

}  // namespace extcaptest

#endif
