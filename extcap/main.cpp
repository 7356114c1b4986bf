// SPDX-License-Identifier: BSD-3-Clause
// capbridge-extcap: the sniffer boards as capture interfaces of Wireshark.
// The boards are found with capbridge; each capture runs on libpcap directly
// in immediate mode, so frames reach Wireshark as they arrive, with the
// kernel's arrival time.
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "board_discovery.h"
#include "board_names.h"
#include "capture_command.h"
#include "extcap_base.h"
#include "live_link.h"
#include "log.h"
#include "known_releases.h"
#include "release_memory.h"
#include "toolbar.h"

#ifndef CAPBRIDGE_EXTCAP_VERSION
#  define CAPBRIDGE_EXTCAP_VERSION "0.0.0"
#endif
// The page that the options dialog's Help button opens: where it is
// installed, else in the source tree the program was built from (a program
// copied from the build into a personal extcap folder).
#ifndef CAPBRIDGE_EXTCAP_HELP_FILE
#  define CAPBRIDGE_EXTCAP_HELP_FILE ""
#endif
#ifndef CAPBRIDGE_EXTCAP_SOURCE_HELP_FILE
#  define CAPBRIDGE_EXTCAP_SOURCE_HELP_FILE ""
#endif

namespace {

using namespace capextcap;

const char* const kName = "capbridge-extcap";

// These names tie the ProgramOptions table to SettingsOf, which finds an option by its name; a new
// option needs both places.
const char* const kFormatCall = "format";
const char* const kReleaseCall = "wireshark-release";
const char* const kLogLevelCall = "log-level";
const char* const kLogFileCall = "log-file";

// The options dialog's and --help's table. The release's default is the one
// that listed the interfaces last: Wireshark saves it and hands it to each
// capture, which it otherwise never names. The dialog's labels stay short
// (it cuts them at its width); the tooltips say the rest.
std::vector<ExtcapOption> ProgramOptions(const std::optional<std::string>& listedRelease) {
    std::vector<ExtcapChoice> levels;
    for (const auto& name : LogLevelNames()) levels.push_back({name, name});
    // call, display, type, default, value name, help, tooltip, group,
    // validation, choices, check, placeholder
    return {
        {kFormatCall,
         "Frame format",
         "selector",
         "radio",
         "FORMAT",
         "radio: the radio frames alone, in their standard link types (IEEE 802.15.4 TAP, "
         "Bluetooth LE link layer with its pseudo-header), in pcapng; Wireshark decodes them as "
         "it is. ethernet: the board's Ethernet frames exactly as sent, adapter header included, "
         "in a libpcap stream; decoded with the oaihdr plug-in.",
         "radio: the 802.15.4 frames (IEEE 802.15.4 TAP) and BLE frames (Bluetooth LE link "
         "layer) behind the adapter header, which Wireshark decodes without a plug-in. "
         "ethernet: the board's Ethernet frames as sent, with the adapter header; needs the "
         "oaihdr plug-in.",
         "",
         "",
         {{"radio", "Radio: 802.15.4 TAP and BLE"}, {"ethernet", "Ethernet, with adapter header"}},
         {},
         ""},
        {kReleaseCall,
         "Wireshark release",
         "string",
         listedRelease.value_or(""),
         "X.Y",
         "The Wireshark release the radio format writes its BLE pseudo-header for (releases "
         "read it differently): one this program knows (" +
             ReleaseList(std::nullopt) +
             ") or the one that listed the interfaces last. Wireshark fills it in with its own "
             "release; without it the capture is written for " +
             kAssumedRelease.Text() + ".",
         "The Wireshark release that reads the capture: the BLE pseudo-header differs between "
         "releases. Filled in with this Wireshark's own; change it only for a capture that "
         "another release will read: " +
             ReleaseList(listedRelease) + ".",
         "",
         ReleaseValidation(listedRelease),
         {},
         [](const std::string& value) { return ReleaseProblem(value, RememberedRelease()); },
         ""},
        {kLogLevelCall,
         "Log level",
         "selector",
         "message",
         "LEVEL",
         "What the log holds, from the most to the least severe: the level named and those "
         "above it.",
         "What the log holds (the toolbar's Log window, the log file): message gives the "
         "capture's counts, info its start too, debug the steps between",
         "Debug",
         "",
         levels,
         {},
         ""},
        {kLogFileCall,
         "Log file",
         "string",
         "",
         "FILE",
         "Appends the log to FILE, beside standard output.",
         "A file the log is appended to, made when it does not exist (type or paste its path)",
         "Debug",
         "",
         {},
         {},
         "e.g. /tmp/capbridge-extcap.log"},
    };
}

// The one link type listed is Ethernet whichever frame format is chosen, in line with the filter
// check, which compiles for Ethernet frames too.
const std::vector<ExtcapDlt> kDlts = {{1, "EN10MB", "Ethernet (the board's frames)"}};

// What --help says after the options; the manual page says the same.
const char* const kHelpClosing =
    "Interfaces: one per sniffer board that capbridge finds, capbridge-DEVICE (the\n"
    "bytes of the device name other than letters, digits, '.' and '-' written as\n"
    "_XX), shown as \"Orvanta sniffer board (NAME)\".\n"
    "\n"
    "Streams: standard output carries the answers of the listing verbs and the filter\n"
    "check's verdict (nothing when the filter compiles); during a capture, the log.\n"
    "Standard error carries errors only. A capture opens its fifo first, so that\n"
    "Wireshark shows every error that ends it. SIGTERM or SIGINT ends a capture at\n"
    "any moment, after what the board sent so far (within half a second).\n"
    "\n"
    "Exit status: 0 done (a capture stopped, or its reader gone; a filter checked,\n"
    "good or bad); 1 an error (a bad request, no such board, no capture rights, a\n"
    "capture that cannot be written); 2 the board went away during the capture.\n";

// A file:// URL of an absolute path, every byte other than an unreserved
// one or '/' percent-encoded (braces would end the sentence's field).
std::string FileUrl(const std::string& path) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

std::string HelpUrl() {
    for (const std::string file : {CAPBRIDGE_EXTCAP_HELP_FILE, CAPBRIDGE_EXTCAP_SOURCE_HELP_FILE}) {
        std::error_code ec;
        if (!file.empty() && std::filesystem::is_regular_file(file, ec)) return FileUrl(file);
    }
    return {};
}

ProgramInfo Program() {
    return {kName, CAPBRIDGE_EXTCAP_VERSION, HelpUrl(), kToolbarTitle, ToolbarSentences()};
}

// InterfaceValue gives the name that later requests carry back for FindBoard to look up. The
// display name falls back to the device name, as it does on POSIX, where ConnectionName has none
// to give.
std::vector<ExtcapInterface> BoardInterfaces() {
    std::vector<ExtcapInterface> interfaces;
    for (const auto& board : DiscoverBoards())
        interfaces.push_back(
            {InterfaceValue(board), BoardDisplay(ConnectionName(board).value_or(board))});
    return interfaces;
}

CaptureSettings SettingsOf(const ExtcapRequest& request, const std::vector<ExtcapOption>& options) {
    CaptureSettings settings;
    settings.interfaceValue = request.interfaceValue;
    settings.fifo = request.fifo;
    settings.filter = request.captureFilter.value_or("");
    settings.application = std::string(kName) + " " + CAPBRIDGE_EXTCAP_VERSION;
    settings.controlIn = request.controlIn;
    settings.controlOut = request.controlOut;
    for (const auto& option : options) {
        const std::string value = OptionValue(request, option);
        if (option.call == kFormatCall) settings.radio = value == "radio";
        if (option.call == kReleaseCall && !value.empty()) settings.release = value;
        if (option.call == kLogLevelCall)
            settings.logLevel = LogLevelNamed(value).value_or(LogLevel::kMessage);
        if (option.call == kLogFileCall) settings.logFile = value;
    }
    // By hand, the listing's option names the release too.
    if (!settings.release && request.wiresharkVersion) settings.release = request.wiresharkVersion;
    return settings;
}

int Run(int argc, char** argv) {
    const auto options = ProgramOptions(std::nullopt);
    std::string error;
    const auto request = ParseExtcapArguments(argc, argv, options, error);
    if (!request) {
        const std::string message = error + "\nTry '" + kName + " --help'.";
        const std::string fifo = CaptureFifoOf(argc, argv);
        return fifo.empty() ? Fail(message)
                            : RefuseCapture(fifo, CaptureControlInOf(argc, argv), message);
    }
    switch (request->verb) {
        case Verb::kInterfaces:
            if (request->wiresharkVersion) RememberRelease(*request->wiresharkVersion);
            std::fputs(InterfaceSentences(Program(), request->versionSentenceOnly
                                                         ? std::vector<ExtcapInterface>{}
                                                         : BoardInterfaces())
                           .c_str(),
                       stdout);
            return kSuccess;
        case Verb::kDlts:
        case Verb::kConfig: {
            if (!FindBoard(request->interfaceValue, error)) return Fail(error);
            std::fputs((request->verb == Verb::kDlts
                            ? DltSentences(kDlts)
                            : ConfigSentences(ProgramOptions(RememberedRelease())))
                           .c_str(),
                       stdout);
            return kSuccess;
        }
        case Verb::kCheckFilter:
            // Wireshark reads the verdict from standard output of a run that
            // exits 0: nothing is a good filter, a line is shown as the error.
            if (!CheckEthernetFilter(*request->captureFilter, error))
                std::printf("%s\n", error.c_str());
            return kSuccess;
        case Verb::kCapture: return Capture(SettingsOf(*request, options));
        case Verb::kHelp:
            std::fputs(Usage(Program(), options, kHelpClosing).c_str(), stdout);
            return kSuccess;
        case Verb::kVersion:
            std::printf("%s %s\n", kName, CAPBRIDGE_EXTCAP_VERSION);
            return kSuccess;
        case Verb::kNone: break;
    }
    return Fail("nothing to do");
}

}  // namespace

// The last stop for exceptions: one that escaped from here would end the process through
// std::terminate, without the message and exit status that Fail gives.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& failure) {
        return Fail(failure.what());
    } catch (...) {
        return Fail("unexpected failure");
    }
}
