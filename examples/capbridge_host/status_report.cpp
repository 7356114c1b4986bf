// SPDX-License-Identifier: BSD-3-Clause
#include "status_report.h"

#include <cstdarg>
#include <cstdio>

namespace host {
namespace {

// The enum's numeric value is the index into byKind, so each FrameKind passed here must have a
// slot in that array.
uint64_t Of(const TallySnapshot& tally, FrameKind kind) { return tally.byKind[static_cast<int>(kind)]; }

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // One call yields at most 511 characters: vsnprintf cuts longer text to fit and still ends it
    // with a null.
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

}  // namespace

// frames is a running total, not an increase. The front sample is dropped only while the one after
// it is already two seconds old, so the span kept reaches back at least two seconds once enough
// time has passed. With samples every 0.5 s from 0, adding 2.5 drops 0 and leaves 0.5 in front.
// Two samples are always kept, however far apart they are.
void RateMeter::Add(Clock::time_point when, uint64_t frames) {
    samples_.emplace_back(when, frames);
    while (samples_.size() > 2 && when - samples_[1].first >= std::chrono::seconds(2)) samples_.pop_front();
}

double RateMeter::PerSecond() const {
    if (samples_.size() < 2) return 0;
    const double seconds = std::chrono::duration<double>(samples_.back().first - samples_.front().first).count();
    // The growth of the total over the time between the oldest and newest sample: 100 frames at
    // 0.5 s and 500 at 2.5 s give 200. Two samples with the same time give 0 instead of a division
    // by zero.
    return seconds > 0 ? (samples_.back().second - samples_.front().second) / seconds : 0;
}

std::string StatusLine(const TallySnapshot& tally, double framesPerSecond) {
    // No newline at the end, because the caller redraws the same terminal line.
    return Format("%8.1f frames/s | total %llu | 802.15.4 %llu | 802.15.4+mode/band %llu | BLE %llu | other %llu"
                  " | forwarded %llu | written %llu",
                  framesPerSecond, static_cast<unsigned long long>(tally.frames),
                  static_cast<unsigned long long>(Of(tally, FrameKind::kIeee802154)),
                  static_cast<unsigned long long>(Of(tally, FrameKind::kIeee802154ModeBand)),
                  static_cast<unsigned long long>(Of(tally, FrameKind::kBle)),
                  static_cast<unsigned long long>(Of(tally, FrameKind::kOther)),
                  static_cast<unsigned long long>(tally.forwarded), static_cast<unsigned long long>(tally.written));
}

std::string Summary(const RunDescription& run, const TallySnapshot& tally, double seconds) {
    auto count = [](uint64_t value) { return static_cast<unsigned long long>(value); };
    std::string text = Format("summary: %llu frames from %s in %.1f s\n", count(tally.frames), run.board.c_str(), seconds);
    text += Format("  802.15.4 (kind 0):            %llu\n", count(Of(tally, FrameKind::kIeee802154)));
    text += Format("  802.15.4 mode/band (kind 1):  %llu\n", count(Of(tally, FrameKind::kIeee802154ModeBand)));
    text += Format("  BLE (kind 2):                 %llu\n", count(Of(tally, FrameKind::kBle)));
    text += Format("  other frames:                 %llu\n", count(Of(tally, FrameKind::kOther)));
    if (!run.tap.empty()) {
        text += Format("  forwarded to %s:  %llu", run.tap.c_str(), count(tally.forwarded));
        // Ends the line begun above, and mentions failures only when there were some.
        text += tally.forwardFailed ? Format(" (%llu failed)\n", count(tally.forwardFailed)) : "\n";
    }
    if (!run.pcapPath.empty()) text += Format("  written to %s:  %llu\n", run.pcapPath.c_str(), count(tally.written));
    return text;
}

}  // namespace host
