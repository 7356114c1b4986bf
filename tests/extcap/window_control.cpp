// SPDX-License-Identifier: BSD-3-Clause
#include "window_control.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

namespace extcaptest {

// dir_ is set last, once the directory and both fifos exist, and ok() looks at nothing else. The
// fifos have to be there before the program starts, as Arguments() hands it their paths.
WindowControl::WindowControl() {
    // A writable array, because mkdtemp replaces the X's in place.
    char dirTemplate[] = "/tmp/extcap_control_XXXXXX";
    if (!mkdtemp(dirTemplate)) return;
    in_ = std::string(dirTemplate) + "/c_in";
    out_ = std::string(dirTemplate) + "/c_out";
    if (mkfifo(in_.c_str(), 0600) == 0 && mkfifo(out_.c_str(), 0600) == 0) dir_ = dirTemplate;
}

WindowControl::~WindowControl() {
    if (readFd_ >= 0) close(readFd_);
    if (writeFd_ >= 0) close(writeFd_);
    // The overload with an error code does not throw on a failed removal, which would end the
    // process from a destructor.
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::vector<std::string> WindowControl::Arguments() const {
    return {"--extcap-control-in", in_, "--extcap-control-out", out_};
}

bool WindowControl::OpenReader() {
    // With O_NONBLOCK the read end opens at once, without a writer. O_CLOEXEC keeps the descriptor
    // out of programs the test starts.
    readFd_ = open(out_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return readFd_ >= 0;
}

bool WindowControl::OpenWriterAndSayReady(std::chrono::milliseconds deadline) {
    // Opening a fifo for writing blocks until a reader comes, so it runs on a thread of its own.
    // launch::async is needed: a deferred call would not start during wait_for.
    auto opened = std::async(std::launch::async, [this] {
        return open(in_.c_str(), O_WRONLY | O_CLOEXEC);
    });
    // The future's destructor waits for the thread, so returning with the open still blocked would
    // hang.
    if (opened.wait_for(deadline) != std::future_status::ready) {
        // Lets the blocked open return, as a reader of its own.
        const int release = open(in_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // The helper reader stays open until the writer's open has returned, or that open might
        // miss it.
        const int fd = opened.get();
        if (fd >= 0) close(fd);
        if (release >= 0) close(release);
        return false;
    }
    writeFd_ = opened.get();
    // 'T', the length 2 in three bytes, control 0 and the command; the length counts the last two
    // bytes, and there is no payload.
    const uint8_t initialized[] = {'T', 0, 0, 2, 0, kCommandInitialized};
    return writeFd_ >= 0 && write(writeFd_, initialized, sizeof initialized) == sizeof initialized;
}

std::optional<ControlMessage> WindowControl::Next(std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        // Six bytes are the smallest whole message: 'T', three length bytes, control and command.
        if (pending_.size() >= 6) {
            // High byte first. The casts keep bytes from 0x80 up from turning negative: 00 01 02
            // gives 258, a message of 262 bytes with a payload of 256.
            const size_t length = size_t{uint8_t(pending_[1])} << 16 |
                                  size_t{uint8_t(pending_[2])} << 8 | uint8_t(pending_[3]);
            // A length below 2 would wrap in length - 2. The bytes stay in pending_, so later
            // calls end here as well.
            if (pending_[0] != 'T' || length < 2) return std::nullopt;
            if (pending_.size() >= 4 + length) {
                ControlMessage message{uint8_t(pending_[4]), uint8_t(pending_[5]),
                                       pending_.substr(6, length - 2)};
                // Keeps what follows, as one read may bring several messages or part of the next.
                pending_.erase(0, 4 + length);
                seen_.push_back(message);
                return message;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        // Comes after the parsing, so a message already buffered is returned even when no time is
        // left.
        if (readFd_ < 0 || left.count() <= 0) return std::nullopt;
        pollfd wait{readFd_, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the deadline decides.
        if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(readFd_, buffer, sizeof buffer);
        if (got > 0) {
            pending_.append(buffer, static_cast<size_t>(got));
        } else if (got == 0) {
            // No writer: not yet, or not any more.
            if (wait.revents & POLLHUP) return std::nullopt;
            // Keeps the loop from spinning while reads report end of file without a hang-up.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

template <typename Match>
std::optional<ControlMessage> WindowControl::WaitUntil(Match match,
                                                       std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    // Messages skipped by an earlier wait are found here. Nothing is taken out, so the same
    // message can answer several waits.
    for (const auto& message : seen_)
        if (match(message)) return message;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        // Passes on the time left, so unrelated messages do not extend the deadline; Next also
        // records them in seen_.
        const auto message = Next(left);
        if (!message) return std::nullopt;
        if (match(*message)) return message;
    }
}

std::optional<ControlMessage> WindowControl::WaitFor(uint8_t command, const std::string& text,
                                                     std::chrono::milliseconds deadline) {
    return WaitUntil(
        [&](const ControlMessage& message) {
            return message.command == command && message.payload.find(text) != std::string::npos;
        },
        deadline);
}

std::optional<ControlMessage> WindowControl::WaitForControl(uint8_t control,
                                                            const std::string& text,
                                                            std::chrono::milliseconds deadline) {
    return WaitUntil(
        [&](const ControlMessage& message) {
            return message.control == control && message.payload.find(text) != std::string::npos;
        },
        deadline);
}

bool WindowControl::ProgramClosed() {
    // POLLHUP together with POLLIN means closed but with data unread, which does not count as
    // closed yet. The zero timeout makes this a look, not a wait.
    pollfd check{readFd_, POLLIN, 0};
    return readFd_ >= 0 && poll(&check, 1, 0) > 0 && (check.revents & POLLHUP) &&
           !(check.revents & POLLIN);
}

}  // namespace extcaptest
