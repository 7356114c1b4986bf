// SPDX-License-Identifier: BSD-3-Clause
#include "capture_command.h"

#include <cstdio>
#include <memory>
#include <sstream>

#include "board_discovery.h"
#include "board_names.h"
#include "capture_format.h"
#include "capture_loop.h"
#include "control_pipes.h"
#include "extcap_base.h"
#include "fifo_writer.h"
#include "live_link.h"
#include "stop_signal.h"
#include "toolbar.h"

namespace capextcap {
namespace {

int FailLogged(Log& log, const std::string& message) {
    log.Write(LogLevel::kError, message);
    return Fail(message);
}

const char* EndText(CaptureEnd end) {
    switch (end) {
        case CaptureEnd::kStopped: return "stopped";
        case CaptureEnd::kReaderGone: return "its reader has gone";
        case CaptureEnd::kLinkLost: return "the board is gone";
        case CaptureEnd::kWriteFailed: return "the capture cannot be written";
    }
    return "";
}

std::string Summary(const std::string& interfaceValue, const CaptureOutcome& outcome,
                    const CaptureFormat& format) {
    std::ostringstream text;
    text << interfaceValue << ": capture ended (" << EndText(outcome.end)
         << "): " << outcome.counts.received << " frames received, " << outcome.counts.dropped
         << " dropped before";
    const std::string left = format.LeftOut();
    if (!left.empty()) text << "; " << left;
    return text.str();
}

std::string CountsSoFar(const std::string& interfaceValue, const LinkCounts& counts,
                        const CaptureFormat& format) {
    std::ostringstream text;
    text << interfaceValue << ": capturing: " << counts.received << " frames received, "
         << counts.dropped << " dropped before";
    const std::string left = format.LeftOut();
    if (!left.empty()) text << "; " << left;
    return text.str();
}

// The counts while the capture runs, in the log and the window's status bar.
class ProgressReport : public CaptureProgress {
public:
    ProgressReport(const std::string& interfaceValue, const CaptureFormat& format, Log& log,
                   CaptureToolbar& toolbar)
        : interfaceValue_(interfaceValue), format_(format), log_(log), toolbar_(toolbar) {}
    void Counted(const LinkCounts& counts) override {
        const std::string text = CountsSoFar(interfaceValue_, counts, format_);
        log_.Write(LogLevel::kMessage, text);
        toolbar_.Status(text);
    }

private:
    const std::string& interfaceValue_;
    const CaptureFormat& format_;
    Log& log_;
    CaptureToolbar& toolbar_;
};

std::unique_ptr<CaptureFormat> FormatFor(const CaptureSettings& settings, const std::string& board,
                                         const LiveLink& link, Log& log) {
    if (!settings.radio) return MakeEthernetFormat(link.nanosecondTimes());
    const Release release =
        settings.release ? ParseRelease(*settings.release).value() : kAssumedRelease;
    log.Write(LogLevel::kInfo, "radio format for Wireshark " + release.Text() +
                                   (settings.release ? "" : " (none named)"));
    RadioNames names;
    names.interfaceName = settings.interfaceValue;
    names.board = BoardDisplay(ConnectionName(board).value_or(board));
    names.application = settings.application + " (for Wireshark " + release.Text() + ")";
    return MakeRadioFormat(release.major, release.minor, names);
}

}  // namespace

int Fail(const std::string& message) {
    std::fprintf(stderr, "capbridge-extcap: %s\n", message.c_str());
    std::fflush(stderr);
    return kFailure;
}

int RefuseCapture(const std::string& fifo, const std::string& controlIn,
                  const std::string& message) {
    StopSignal stop;
    ControlPipes control(stop);
    control.OpenIn(controlIn);
    FifoWriter writer(stop);
    if (writer.Open(fifo) == OpenResult::kStopped) return kSuccess;
    return Fail(message);
}

int Capture(const CaptureSettings& settings) {
    StopSignal stop;
    ControlPipes control(stop);
    control.OpenIn(settings.controlIn);
    auto opened = std::make_unique<FifoWriter>(stop);
    FifoWriter& fifo = *opened;
    switch (fifo.Open(settings.fifo)) {
        case OpenResult::kStopped: return kSuccess;
        case OpenResult::kFailed: return Fail(fifo.error());
        case OpenResult::kOpen: break;
    }
    if (!stop.ok()) return Fail("cannot watch for the stop request");
    Log log;
    std::string error;
    if (!log.Open(settings.logLevel, settings.logFile, true, error)) return Fail(error);
    CaptureToolbar toolbar(control);
    if (!settings.controlOut.empty()) {
        if (control.OpenOut(settings.controlOut, error))
            log.Also([&toolbar](const std::string& line) { toolbar.LogLine(line); });
        else
            log.Write(LogLevel::kInfo, "no toolbar: " + error);
    }
    log.Write(LogLevel::kDebug, "the fifo " + settings.fifo + " is open");

    if (settings.release && !ParseRelease(*settings.release))
        return FailLogged(log, "\"" + *settings.release + "\" is no Wireshark release");
    const auto board = FindBoard(settings.interfaceValue, error);
    if (!board) return FailLogged(log, error);
    if (!settings.filter.empty() && !CheckEthernetFilter(settings.filter, error))
        return FailLogged(
            log, "the capture filter \"" + settings.filter + "\" does not compile: " + error);
    auto link = LiveLink::Open(*board, settings.filter, error);
    if (!link) return FailLogged(log, error);
    if (!link->arrivalsOnly())
        log.Write(LogLevel::kWarning,
                  "libpcap cannot tell arrivals here: the host's own frames on " + *board +
                      " are captured too");
    auto format = FormatFor(settings, *board, *link, log);
    log.Write(LogLevel::kInfo, "capturing " + *board + " as " + settings.interfaceValue + " in " +
                                   (settings.radio ? "radio" : "ethernet") + " format" +
                                   (settings.filter.empty() ? "" : ", filter " + settings.filter));

    ProgressReport progress(settings.interfaceValue, *format, log, toolbar);
    const CaptureOutcome outcome = RunCapture(*link, *format, fifo, stop, &progress);
    const std::string summary = Summary(settings.interfaceValue, outcome, *format);
    log.Write(LogLevel::kMessage, summary);
    toolbar.Status(summary);
    switch (outcome.end) {
        case CaptureEnd::kStopped:
        case CaptureEnd::kReaderGone: return kSuccess;
        case CaptureEnd::kLinkLost: {
            const std::string gone = "the sniffer board " + *board + " is gone: " + outcome.error +
                                     "; the " + std::to_string(outcome.counts.received) +
                                     " frames captured before are written";
            log.Write(LogLevel::kError, gone);
            // Told at once in the window, the stream ended: the window's
            // other interfaces go on. The program stays until it is
            // stopped, as the window's reader of the control pipe spins
            // once the pipe is closed.
            if (toolbar.Error(gone)) {
                opened.reset();
                control.WaitForStop();
            } else {
                Fail(gone);
            }
            return kLinkLost;
        }
        case CaptureEnd::kWriteFailed: return FailLogged(log, outcome.error);
    }
    return kFailure;
}

}  // namespace capextcap
