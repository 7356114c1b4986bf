// SPDX-License-Identifier: BSD-3-Clause
#include "capture_command.h"

#include <cstdio>
#include <memory>
#include <sstream>

#ifndef _WIN32
#  include <sys/stat.h>
#  include <unistd.h>
#endif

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

// For errors once the log is open: the message goes to the log and to standard error, and the
// result is the exit status to return.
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
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new end is not handled.
    return "";
}

std::string Summary(const std::string& interfaceValue, CaptureEnd end, const LinkCounts& counts,
                    const CaptureFormat& format) {
    std::ostringstream text;
    text << interfaceValue << ": capture ended (" << EndText(end) << "): " << counts.received
         << " frames received, " << counts.dropped << " dropped before";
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

std::string BoardGone(const std::string& board, const std::string& error, uint64_t received) {
    return "the sniffer board " + board + " is gone: " + error + "; the " +
           std::to_string(received) + " frames captured before are written";
}

// The counts while the capture runs, in the log and the window's status bar;
// a board gone in a dialog and its counts in the status bar the moment it is
// found, back to back: the window reloads its interfaces when one
// disappears, and its toolbars with them, after which no message of a
// running capture reaches it.
class ProgressReport : public CaptureProgress {
public:
    ProgressReport(const std::string& interfaceValue, const std::string& board,
                   const CaptureFormat& format, Log& log, CaptureToolbar& toolbar)
        : interfaceValue_(interfaceValue),
          board_(board),
          format_(format),
          log_(log),
          toolbar_(toolbar) {}
    void Counted(const LinkCounts& counts) override {
        const std::string text = CountsSoFar(interfaceValue_, counts, format_);
        log_.Write(LogLevel::kMessage, text);
        toolbar_.Status(text);
    }
    void LinkLost(const LinkCounts& counts, const std::string& error) override {
        goneTold_ = toolbar_.Error(BoardGone(board_, error, counts.received));
        if (goneTold_)
            toolbar_.Status(Summary(interfaceValue_, CaptureEnd::kLinkLost, counts, format_));
    }
    // Whether the control pipe took the message of the board gone (the
    // window may still drop it: see above).
    bool goneTold() const { return goneTold_; }

private:
    const std::string& interfaceValue_;
    const std::string& board_;
    const CaptureFormat& format_;
    Log& log_;
    CaptureToolbar& toolbar_;
    bool goneTold_ = false;
};

// A capture into standard output (another host's capture command, run with
// --fifo /dev/stdout) keeps the log out of the stream it writes.
// (std::filesystem::equivalent refuses pipes.) On Windows Wireshark's named
// pipe is never standard output.
bool IsStandardOutput(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    struct stat fifo {};
    struct stat out {};
    return stat(path.c_str(), &fifo) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
           fifo.st_dev == out.st_dev && fifo.st_ino == out.st_ino;
#endif
}

// A release that is given must already have passed ParseRelease, since value() throws on an empty
// result; Capture checks this before it opens the link. Without the radio format the release is
// not used, and only the link's timestamp resolution matters.
std::unique_ptr<CaptureFormat> FormatFor(const CaptureSettings& settings, const std::string& board,
                                         const LiveLink& link, Log& log) {
    if (!settings.radio) return MakeEthernetFormat(link.nanosecondTimes());
    const Release release =
        settings.release ? ParseRelease(*settings.release).value() : kAssumedRelease;
    log.Write(LogLevel::kInfo, "radio format for Wireshark " + release.Text() +
                                   (settings.release ? "" : " (none named)"));
    RadioNames names;
    names.interfaceName = settings.interfaceValue;
    // Shows the connection name where the system has one, and the device name otherwise.
    names.board = BoardDisplay(ConnectionName(board).value_or(board));
    names.application = settings.application + " (for Wireshark " + release.Text() + ")";
    return MakeRadioFormat(release.major, release.minor, names);
}

}  // namespace

int Fail(const std::string& message) {
    // Whole, whatever bytes it holds.
    const std::string line = "capbridge-extcap: " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return kFailure;
}

int RefuseCapture(const std::string& fifo, const std::string& controlIn,
                  const std::string& message, const StopSignal& stop) {
    ControlPipes control(stop);
    control.OpenIn(controlIn);
    FifoWriter writer(stop);
    if (writer.Open(fifo) == OpenResult::kStopped) return kSuccess;
    return Fail(message);
}

int Capture(const CaptureSettings& settings, const StopSignal& stop) {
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
    if (!log.Open(settings.logLevel, settings.logFile, !IsStandardOutput(settings.fifo), error))
        return Fail(error);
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

    const std::function<bool()> stillABoard = [&settings] {
        std::string ignored;
        return FindBoard(settings.interfaceValue, ignored).has_value();
    };
    ProgressReport progress(settings.interfaceValue, *board, *format, log, toolbar);
    const CaptureOutcome outcome = RunCapture(*link, *format, fifo, stop, stillABoard, &progress);
    const std::string summary =
        Summary(settings.interfaceValue, outcome.end, outcome.counts, *format);
    log.Write(LogLevel::kMessage, summary);
    if (!progress.goneTold()) toolbar.Status(summary);
    switch (outcome.end) {
        case CaptureEnd::kStopped:
        case CaptureEnd::kReaderGone: return kSuccess;
        case CaptureEnd::kLinkLost: {
            const std::string gone = BoardGone(*board, outcome.error, outcome.counts.received);
            log.Write(LogLevel::kError, gone);
            // Standard error too, which the window shows once the whole
            // capture ends: it drops what the control pipe carried if it
            // reloaded its interfaces (the board's own removal makes it)
            // before it read the dialog, and nothing tells the program so.
            Fail(gone);
            // The stream ended, the window's other interfaces go on. The
            // program stays until it is stopped, as the window's reader of
            // the control pipe spins once the pipe is closed.
            if (progress.goneTold()) {
                opened.reset();
                control.WaitForStop();
            }
            return kLinkLost;
        }
        case CaptureEnd::kWriteFailed: return FailLogged(log, outcome.error);
    }
    return kFailure;
}

}  // namespace capextcap
