// SPDX-License-Identifier: BSD-3-Clause
#include "tap_frames.h"

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace wintest {
namespace {

// State shared by the detached reader thread and the threads that call the functions below. The
// mutex guards both flags and the frames, and changed is notified after each line and at the end
// of input. Once set, ended stays set, so later waits return at once instead of running to their
// deadline.
struct Stream {
    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false;
    bool ended = false;
    std::map<std::string, std::deque<Bytes>> frames;
};

std::optional<Bytes> FromHex(const std::string& hex) {
    if (hex.size() % 2) return std::nullopt;
    Bytes bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        try {
            bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return bytes;
}

// Splits at the first space: "tap0 0aff" queues the bytes 0a ff under "tap0". A line that is not
// "ready" and has no space, or whose hex has an odd length, queues nothing.
void Take(Stream& stream, const std::string& line) {
    std::lock_guard<std::mutex> hold(stream.mutex);
    if (line == "ready") {
        stream.ready = true;
    } else if (const size_t space = line.find(' '); space != std::string::npos) {
        if (auto bytes = FromHex(line.substr(space + 1)))
            stream.frames[line.substr(0, space)].push_back(std::move(*bytes));
    }
    stream.changed.notify_all();
}

void ReadLines(Stream& stream) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // A read can end in the middle of a line, so the unfinished tail waits here for the next one.
    std::string pending;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        pending.append(buffer, got);
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
            Take(stream, pending.substr(0, end));
    }
    std::lock_guard<std::mutex> hold(stream.mutex);
    stream.ended = true;
    stream.changed.notify_all();
}

Stream& TheStream() {
    // Never destroyed: the reader may still block in ReadFile at exit.
    static Stream* stream = [] {
        auto* made = new Stream;
        std::thread(ReadLines, std::ref(*made)).detach();
        return made;
    }();
    return *stream;
}

}  // namespace

bool TapsReady(std::chrono::milliseconds deadline) {
    Stream& stream = TheStream();
    std::unique_lock<std::mutex> hold(stream.mutex);
    // The end of input also wakes the wait, but only ready decides the result.
    return stream.changed.wait_for(hold, deadline, [&] { return stream.ready || stream.ended; }) &&
           stream.ready;
}

std::optional<Bytes> NextFrameFrom(const std::string& tap, std::chrono::milliseconds deadline) {
    Stream& stream = TheStream();
    std::unique_lock<std::mutex> hold(stream.mutex);
    // This reference outlasts the unlocked wait, because a map's elements stay put when the reader
    // inserts other taps.
    auto& queue = stream.frames[tap];
    if (!stream.changed.wait_for(hold, deadline, [&] { return !queue.empty() || stream.ended; }) ||
        queue.empty())
        return std::nullopt;
    Bytes frame = std::move(queue.front());
    queue.pop_front();
    return frame;
}

}  // namespace wintest
