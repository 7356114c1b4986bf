// SPDX-License-Identifier: BSD-3-Clause
#include "stop_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace capextcap {
namespace {

// Turns SIGTERM and SIGINT into a byte in a pipe, so that a poll on the read end wakes for a stop.
// The handler finds the write end and leaves the signal's number in these two globals, so one
// StopSignal at a time can be live in the process.
volatile sig_atomic_t g_writeFd = -1;
volatile sig_atomic_t g_caught = 0;

void OnStop(int signal) {
    // The handler may run between a failed call and the check of its errno.
    const int saved = errno;
    const char byte = 1;
    g_caught = signal;
    if (g_writeFd >= 0) (void)!write(g_writeFd, &byte, 1);
    errno = saved;
}

void SetStopSignals(bool blocked) {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigprocmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &stops, nullptr);
}

}  // namespace

StopSignal::StopSignal() {
    // Held back until the handler is in place, then let through: a stop that
    // came before (also one the starter had blocked) is taken now.
    SetStopSignals(true);
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        waitable_ = fds[0];
        g_writeFd = fds[1];
    }
    SetStopSignals(false);
}

void StopSignal::Release() {
    SetStopSignals(true);
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    // Read while both signals are blocked, so no handler can change it; the raise waits until they
    // are let through and then meets the default action.
    const int caught = g_caught;
    SetStopSignals(false);
    if (caught) raise(caught);
}

StopSignal::~StopSignal() {
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    const int writeFd = g_writeFd;
    g_writeFd = -1;
    if (writeFd >= 0) close(writeFd);
    if (waitable_ != kNone) close(static_cast<int>(waitable_));
}

}  // namespace capextcap
