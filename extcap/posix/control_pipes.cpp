// SPDX-License-Identifier: BSD-3-Clause
#include "control_pipes.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "stop_signal.h"

namespace capextcap {
namespace {

using Clock = std::chrono::steady_clock;

// How often the open looks again for the window's reader.
constexpr int kReaderPollMilliseconds = 10;
// How long a message may wait for room in the pipe.
constexpr int kSendMilliseconds = 200;

int MillisecondsLeft(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

ControlPipes::~ControlPipes() {
    // The window opens its end of the in pipe once the capture has started;
    // until it has, a reader must be there. Its first message follows the
    // open at once.
    const auto end = Clock::now() + kControlPipeWait;
    while (in_ != kNone && !windowReady_ && !reader_.broken()) {
        const int left = MillisecondsLeft(end);
        if (left == 0) break;
        pollfd waits[2] = {{static_cast<int>(in_), POLLIN, 0},
                           {static_cast<int>(stop_.waitable()), POLLIN, 0}};
        if (poll(waits, 2, left) < 0 && errno != EINTR) break;
        if (waits[1].revents & POLLIN) break;
        if (waits[0].revents & POLLIN) ReadWhatCame();
        // The window came and closed its end again.
        if (waits[0].revents & POLLHUP) break;
    }
    if (in_ != kNone) close(static_cast<int>(in_));
    if (out_ != kNone) close(static_cast<int>(out_));
}

void ControlPipes::OpenIn(const std::string& path) {
    if (path.empty()) return;
    // A fifo's read end opens at once without O_NONBLOCK's wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) in_ = fd;
}

bool ControlPipes::OpenOut(const std::string& path, std::string& error) {
    const auto end = Clock::now() + kControlPipeWait;
    for (;;) {
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            out_ = fd;
            return true;
        }
        if (errno == EINTR) continue;
        if (errno != ENXIO) {
            error = "cannot open the control pipe " + path + ": " + std::strerror(errno);
            return false;
        }
        if (MillisecondsLeft(end) == 0) {
            error = "the window did not open the control pipe " + path;
            return false;
        }
        pollfd wait{static_cast<int>(stop_.waitable()), POLLIN, 0};
        if (poll(&wait, 1, kReaderPollMilliseconds) > 0 && (wait.revents & POLLIN)) {
            error = "stopped";
            return false;
        }
    }
}

bool ControlPipes::Send(const ControlMessage& message) {
    if (out_ == kNone) return false;
    // Shorter than PIPE_BUF: the pipe takes it whole or not at all.
    const auto bytes = FramedControlMessage(message);
    const int fd = static_cast<int>(out_);
    const auto end = Clock::now() + std::chrono::milliseconds(kSendMilliseconds);
    for (;;) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written == static_cast<ssize_t>(bytes.size())) return true;
        if (written >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        const int left = MillisecondsLeft(end);
        if (left == 0) return false;
        pollfd wait{fd, POLLOUT, 0};
        if (errno == EAGAIN && poll(&wait, 1, left) <= 0) return false;
    }
}

bool ControlPipes::ReadWhatCame() {
    uint8_t buffer[512];
    for (;;) {
        const ssize_t got = read(static_cast<int>(in_), buffer, sizeof buffer);
        if (got <= 0) break;
        reader_.Take(buffer, static_cast<size_t>(got));
    }
    while (const auto message = reader_.Next())
        if (message->command == ControlCommand::kInitialized) windowReady_ = true;
    return windowReady_;
}

void ControlPipes::WaitForStop() {
    for (;;) {
        // The window's reader gone shows as an error on the write end.
        pollfd waits[3] = {{static_cast<int>(stop_.waitable()), POLLIN, 0},
                           {static_cast<int>(out_), 0, 0},
                           {static_cast<int>(in_), POLLIN, 0}};
        if (poll(waits, 3, -1) < 0 && errno != EINTR) return;
        if (waits[0].revents & POLLIN) return;
        if (waits[1].revents & (POLLERR | POLLHUP)) return;
        if (waits[2].revents & POLLIN) ReadWhatCame();
        // The window closed its end: nothing more comes from it.
        if ((waits[2].revents & POLLHUP) && !(waits[2].revents & POLLIN)) {
            close(static_cast<int>(in_));
            in_ = kNone;
        }
    }
}

}  // namespace capextcap
