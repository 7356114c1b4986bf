// SPDX-License-Identifier: BSD-3-Clause
#include "log.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace capextcap {
namespace {

// Turns a message into one stamped line and hands it to up to three outputs: the log file,
// standard output and the sink. Log::Open sets the level and the first two, and Log::Write drops
// what Takes refuses before it formats anything. The table of level names serves both ways, from
// name to level when parsing and from level to name when writing, so its order must stay that of
// LogLevel.
std::string Stamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // The remainder is the part within the second: 12345 ms gives 345.
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    char text[32] = {};
    // Without a local time the text stays empty and the stamp is just the milliseconds.
    if (const std::tm* local = std::localtime(&seconds))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
    char withMillis[40];
    std::snprintf(withMillis, sizeof withMillis, "%s.%03d", text, static_cast<int>(millis));
    return withMillis;
}

}  // namespace

const std::vector<std::string>& LogLevelNames() {
    static const std::vector<std::string> names = {"error", "warning", "message",
                                                   "info",  "debug",   "noisy"};
    return names;
}

std::optional<LogLevel> LogLevelNamed(const std::string& name) {
    const auto& names = LogLevelNames();
    // The index is the level's value: "info" at 3 gives kInfo.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<LogLevel>(i);
    return std::nullopt;
}

bool Log::Open(LogLevel level, const std::string& file, bool toStandardOutput, std::string& error) {
    // Set before the file is tried, so standard output still logs when opening it fails.
    level_ = level;
    toStandardOutput_ = toStandardOutput;
    if (file.empty()) return true;
    file_.reset(std::fopen(file.c_str(), "a"));
    if (!file_) {
        error = "cannot open the log file " + file + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void Log::Write(LogLevel level, const std::string& text) {
    if (!Takes(level)) return;
    const std::string line =
        Stamp() + " " + LogLevelNames()[static_cast<size_t>(level)] + ": " + text + "\n";
    // Flushed line by line: on Windows Wireshark ends the program without
    // warning.
    if (file_) {
        std::fputs(line.c_str(), file_.get());
        std::fflush(file_.get());
    }
    if (toStandardOutput_) {
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }
    if (sink_) sink_(line);
}

}  // namespace capextcap
