// SPDX-License-Identifier: BSD-3-Clause
// capbridge-extcap: the sniffer boards as capture interfaces of Wireshark.
// The boards are found with capbridge; each capture runs on libpcap directly
// in immediate mode, so frames reach Wireshark as they arrive, with the
// kernel's arrival time.
#include <cctype>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "board_discovery.h"
#include "capture_format.h"
#include "capture_loop.h"
#include "extcap_base.h"
#include "fifo_writer.h"
#include "live_link.h"
#include "stop_signal.h"

#ifndef CAPBRIDGE_EXTCAP_VERSION
#  define CAPBRIDGE_EXTCAP_VERSION "0.0.0"
#endif

namespace {

using namespace capextcap;

const ProgramInfo kProgram = {"capbridge-extcap", CAPBRIDGE_EXTCAP_VERSION, ""};
const std::string kInterfacePrefix = "capbridge-";

const ExtcapOption kFormatOption = {"format",
                                    "Frame format",
                                    "selector",
                                    "ethernet",
                                    "ethernet: the board's frames as sent, for the oaihdr plug-in; "
                                    "radio: the radio frames in standard link types",
                                    {{"ethernet", "Ethernet frames with the adapter header"},
                                     {"radio", "802.15.4 TAP and BLE link-layer frames (pcapng)"}}};

#ifdef _WIN32
const ExtcapOption kBindingsOption = {
    "disable-bindings",
    "Switch the board's protocol bindings off",
    "boolflag",
    "",
    "the operating system's protocol bindings to the board off while capturing",
    {}};
const std::vector<ExtcapOption> kOptions = {kFormatOption, kBindingsOption};
#else
const std::vector<ExtcapOption> kOptions = {kFormatOption};
#endif

const std::vector<ExtcapDlt> kDlts = {{1, "EN10MB", "Ethernet (the board's frames)"}};

enum ExitStatus { kSuccess = 0, kFailure = 1, kLinkLost = 2 };

int Fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgram.name.c_str(), message.c_str());
    return kFailure;
}

// The device name as it can stand in a sentence and in a preference name:
// Windows names devices \Device\NPF_{GUID}, and braces end a field.
std::string InterfaceName(const std::string& board) {
    std::string name = board;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            c = '_';
    return name;
}

std::vector<ExtcapInterface> BoardInterfaces() {
    std::vector<ExtcapInterface> interfaces;
    for (const auto& board : DiscoverBoards()) {
        const std::string name = InterfaceName(board);
        interfaces.push_back({kInterfacePrefix + name, "Orvanta sniffer board (" + name + ")"});
    }
    return interfaces;
}

// The board behind an interface value, if it is one of ours and present.
bool FindBoard(const std::string& value, std::string& board, std::string& error) {
    if (value.compare(0, kInterfacePrefix.size(), kInterfacePrefix) != 0) {
        error = "\"" + value + "\" is not an interface of this program";
        return false;
    }
    const std::string name = value.substr(kInterfacePrefix.size());
    for (const auto& found : DiscoverBoards()) {
        if (InterfaceName(found) != name) continue;
        board = found;
        return true;
    }
    error = "no sniffer board " + name + " is present";
    return false;
}

// Wireshark names its release only when it lists interfaces; a capture
// without one is for a current release.
std::unique_ptr<CaptureFormat> RadioFormatFor(const ExtcapRequest& request) {
    int major = 4, minor = 0;
    if (request.wiresharkVersion) ParseRelease(*request.wiresharkVersion, major, minor);
    return MakeRadioFormat(major, minor);
}

int Capture(const ExtcapRequest& request) {
    std::string board, error;
    if (!FindBoard(request.interfaceValue, board, error)) return Fail(error);
    const std::string filter = request.captureFilter.value_or("");
    if (!filter.empty() && !CheckEthernetFilter(filter, error)) return Fail(error);
    StopSignal stop;
    if (!stop.ok()) return Fail("cannot watch for the stop request");
#ifdef _WIN32
    std::unique_ptr<BindingsOff> bindings;
    if (OptionValue(request, kBindingsOption) == "1") {
        bindings = std::make_unique<BindingsOff>(board);
        if (!bindings->ok())
            return Fail("cannot switch the protocol bindings of " + board + " off");
    }
#endif
    auto link = LiveLink::Open(board, filter, error);
    if (!link) return Fail(error);
    auto format = OptionValue(request, kFormatOption) == "radio"
                      ? RadioFormatFor(request)
                      : MakeEthernetFormat(link->nanosecondTimes());
    FifoWriter fifo(request.fifo);
    if (!fifo.ok()) return Fail(fifo.error());

    const CaptureOutcome outcome = RunCapture(*link, *format, fifo, stop);
    const std::string report = format->Report();
    if (!report.empty()) std::fprintf(stderr, "%s: %s\n", kProgram.name.c_str(), report.c_str());
    switch (outcome.end) {
        case CaptureEnd::kStopped:
        case CaptureEnd::kReaderGone: return kSuccess;
        case CaptureEnd::kLinkLost:
            std::fprintf(stderr,
                         "%s: the sniffer board %s is gone: %s; the %llu frames captured before "
                         "are written\n",
                         kProgram.name.c_str(), board.c_str(), outcome.error.c_str(),
                         static_cast<unsigned long long>(outcome.frames));
            return kLinkLost;
        case CaptureEnd::kWriteFailed: return Fail(outcome.error);
    }
    return kFailure;
}

int Run(int argc, char** argv) {
    std::string error;
    const auto request = ParseExtcapArguments(argc, argv, kOptions, error);
    if (!request) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram.name.c_str(), error.c_str(),
                     kProgram.name.c_str());
        return kFailure;
    }
    switch (request->verb) {
        case Verb::kInterfaces:
            std::fputs(InterfaceSentences(kProgram, request->versionSentenceOnly
                                                        ? std::vector<ExtcapInterface>{}
                                                        : BoardInterfaces())
                           .c_str(),
                       stdout);
            return kSuccess;
        case Verb::kDlts:
        case Verb::kConfig: {
            std::string board;
            if (!FindBoard(request->interfaceValue, board, error)) return Fail(error);
            std::fputs(
                (request->verb == Verb::kDlts ? DltSentences(kDlts) : ConfigSentences(kOptions))
                    .c_str(),
                stdout);
            return kSuccess;
        }
        case Verb::kCheckFilter:
            return CheckEthernetFilter(*request->captureFilter, error) ? kSuccess : Fail(error);
        case Verb::kCapture: return Capture(*request);
        case Verb::kHelp: std::fputs(Usage(kProgram, kOptions).c_str(), stdout); return kSuccess;
        case Verb::kVersion:
            std::printf("%s %s\n", kProgram.name.c_str(), kProgram.version.c_str());
            return kSuccess;
        case Verb::kNone: break;
    }
    return Fail("nothing to do");
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& failure) {
        return Fail(failure.what());
    } catch (...) {
        return Fail("unexpected failure");
    }
}
