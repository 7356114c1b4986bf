// SPDX-License-Identifier: BSD-3-Clause
#include "stop_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace capextcap {
namespace {

volatile sig_atomic_t g_writeFd = -1;

// Only async-signal-safe calls are allowed here. errno is put back because the interrupted code
// may be about to read it.
void OnStop(int) {
    const int saved = errno;
    const char byte = 1;
    if (g_writeFd >= 0) (void)!write(g_writeFd, &byte, 1);
    errno = saved;
}

}  // namespace

StopSignal::StopSignal() {
    int fds[2];
    // Non-blocking, so a full pipe cannot hold up the handler.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    waitable_ = fds[0];
    // Set before the handlers are installed, and cleared after they are removed, so OnStop finds
    // an open descriptor or -1.
    g_writeFd = fds[1];
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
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
