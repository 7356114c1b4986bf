// SPDX-License-Identifier: BSD-3-Clause
// The program's log: what a capture did, for the user who asks for it with
// --log-level and --log-file, as Wireshark's own extcap programs offer. It
// never goes to standard error, which Wireshark shows as an error whatever
// it says; during a capture it also goes to standard output, which Wireshark
// reads and drops (and a user running the program by hand sees).
#ifndef CAPEXTCAP_LOG_H
#define CAPEXTCAP_LOG_H

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace capextcap {

// From the most to the least severe; a log takes its level and the ones
// above it.
enum class LogLevel { kError, kWarning, kMessage, kInfo, kDebug, kNoisy };

// The names --log-level takes, in the order of LogLevel.
const std::vector<std::string>& LogLevelNames();
std::optional<LogLevel> LogLevelNamed(const std::string& name);

class Log {
public:
    // A log that writes nothing until opened.
    Log() = default;
    // Appends to `file` when one is named, and writes to standard output too
    // when asked; false with the reason when the file cannot be opened.
    bool Open(LogLevel level, const std::string& file, bool toStandardOutput, std::string& error);

    // Each line also goes to `sink` (Wireshark's Log window), with its
    // newline.
    void Also(std::function<void(const std::string& line)> sink) { sink_ = std::move(sink); }

    bool Takes(LogLevel level) const {
        return level <= level_ && (file_ || toStandardOutput_ || sink_);
    }
    // One line, stamped with the local time and the level's name.
    void Write(LogLevel level, const std::string& text);

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    LogLevel level_ = LogLevel::kMessage;
    std::unique_ptr<std::FILE, FileCloser> file_;
    bool toStandardOutput_ = false;
    std::function<void(const std::string&)> sink_;
};

}  // namespace capextcap

#endif
