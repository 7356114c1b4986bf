// SPDX-License-Identifier: BSD-3-Clause
#include "extcap_base.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace capextcap {
namespace {

enum BaseOption {
    kOptInterfaces = 1000,
    kOptVersionOfWireshark,
    kOptDlts,
    kOptInterface,
    kOptConfig,
    kOptCapture,
    kOptFilter,
    kOptFifo,
    kOptHelp,
    kOptVersion,
    kOptProgram  // program options follow, by their index
};

struct BaseOptionText {
    const char* call;
    const char* argument;
    const char* help;
};

const BaseOptionText kBaseHelp[] = {
    {"extcap-interfaces", nullptr, "list the interfaces"},
    {"extcap-version", "[=VERSION]",
     "the Wireshark release asking; alone: print the program's version sentence"},
    {"extcap-interface", " IFACE", "the interface the other verbs are about"},
    {"extcap-dlts", nullptr, "list the link types of the interface"},
    {"extcap-config", nullptr, "list the interface's options"},
    {"capture", nullptr, "capture on the interface into the fifo"},
    {"extcap-capture-filter", " FILTER", "a capture filter; without --capture: check it only"},
    {"fifo", " PATH", "where the capture is written"},
    {"help", nullptr, "print this help"},
    {"version", nullptr, "print the program's version"},
};

}  // namespace

bool ParseRelease(const std::string& text, int& major, int& minor) {
    char* end = nullptr;
    const long a = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '.') return false;
    const char* rest = end + 1;
    const long b = std::strtol(rest, &end, 10);
    if (end == rest || (*end != '\0' && *end != '.')) return false;
    if (a < 0 || b < 0 || a > 1000 || b > 1000) return false;
    major = static_cast<int>(a);
    minor = static_cast<int>(b);
    return true;
}

namespace {

bool SetVerb(ExtcapRequest& request, Verb verb, std::string& error) {
    if (request.verb != Verb::kNone && request.verb != verb) {
        error = "give one of --extcap-interfaces, --extcap-dlts, --extcap-config and --capture";
        return false;
    }
    request.verb = verb;
    return true;
}

bool CheckProgramValue(const ExtcapOption& option, const std::string& value, std::string& error) {
    if (option.choices.empty()) return true;
    for (const auto& choice : option.choices)
        if (choice.value == value) return true;
    error = "--" + option.call + " takes one of:";
    for (const auto& choice : option.choices) error += " " + choice.value;
    error += ", not \"" + value + "\"";
    return false;
}

}  // namespace

std::optional<ExtcapRequest> ParseExtcapArguments(int argc, char** argv,
                                                  const std::vector<ExtcapOption>& options,
                                                  std::string& error) {
    std::vector<option> table = {
        {"extcap-interfaces", no_argument, nullptr, kOptInterfaces},
        {"extcap-version", optional_argument, nullptr, kOptVersionOfWireshark},
        {"extcap-dlts", no_argument, nullptr, kOptDlts},
        {"extcap-interface", required_argument, nullptr, kOptInterface},
        {"extcap-config", no_argument, nullptr, kOptConfig},
        {"capture", no_argument, nullptr, kOptCapture},
        {"extcap-capture-filter", required_argument, nullptr, kOptFilter},
        {"fifo", required_argument, nullptr, kOptFifo},
        {"help", no_argument, nullptr, kOptHelp},
        {"version", no_argument, nullptr, kOptVersion},
    };
    for (size_t i = 0; i < options.size(); ++i)
        table.push_back({options[i].call.c_str(),
                         options[i].TakesValue() ? required_argument : no_argument, nullptr,
                         kOptProgram + static_cast<int>(i)});
    table.push_back({nullptr, 0, nullptr, 0});

    ExtcapRequest request;
    bool versionAlone = false;
    // getopt keeps its place in globals: start over and stay quiet, the
    // message is ours.
    optind = 0;
    opterr = 0;
    int code = 0;
    while ((code = getopt_long(argc, argv, ":", table.data(), nullptr)) != -1) {
        switch (code) {
            case kOptInterfaces:
                if (!SetVerb(request, Verb::kInterfaces, error)) return std::nullopt;
                break;
            case kOptVersionOfWireshark:
                if (optarg) {
                    int major = 0, minor = 0;
                    if (!ParseRelease(optarg, major, minor)) {
                        error = std::string("--extcap-version: \"") + optarg +
                                "\" is no Wireshark release";
                        return std::nullopt;
                    }
                    if (major < kOldestWiresharkMajor ||
                        (major == kOldestWiresharkMajor && minor < kOldestWiresharkMinor)) {
                        error = std::string("Wireshark ") + optarg +
                                " is too old: this program needs " +
                                std::to_string(kOldestWiresharkMajor) + "." +
                                std::to_string(kOldestWiresharkMinor) + " or later";
                        return std::nullopt;
                    }
                    request.wiresharkVersion = optarg;
                } else {
                    versionAlone = true;
                }
                break;
            case kOptDlts:
                if (!SetVerb(request, Verb::kDlts, error)) return std::nullopt;
                break;
            case kOptInterface: request.interfaceValue = optarg; break;
            case kOptConfig:
                if (!SetVerb(request, Verb::kConfig, error)) return std::nullopt;
                break;
            case kOptCapture:
                if (!SetVerb(request, Verb::kCapture, error)) return std::nullopt;
                break;
            case kOptFilter: request.captureFilter = optarg; break;
            case kOptFifo: request.fifo = optarg; break;
            case kOptHelp:
                if (!SetVerb(request, Verb::kHelp, error)) return std::nullopt;
                break;
            case kOptVersion:
                if (!SetVerb(request, Verb::kVersion, error)) return std::nullopt;
                break;
            case ':':
                error = std::string("option ") + argv[optind - 1] + " needs a value";
                return std::nullopt;
            case '?':
                error = std::string("unknown option ") + argv[optind - 1];
                return std::nullopt;
            default: {
                const size_t index = static_cast<size_t>(code - kOptProgram);
                if (index >= options.size()) {
                    error = "unexpected option";
                    return std::nullopt;
                }
                const ExtcapOption& option = options[index];
                const std::string value = option.TakesValue() ? optarg : "1";
                if (!CheckProgramValue(option, value, error)) return std::nullopt;
                request.options[option.call] = value;
            }
        }
    }
    if (optind < argc) {
        error = std::string("unexpected argument ") + argv[optind];
        return std::nullopt;
    }
    if (request.verb == Verb::kNone && request.captureFilter && !request.interfaceValue.empty())
        request.verb = Verb::kCheckFilter;
    if (request.verb == Verb::kNone && versionAlone) {
        request.verb = Verb::kInterfaces;
        request.versionSentenceOnly = true;
    }
    if (request.verb == Verb::kNone) {
        error = "nothing to do";
        return std::nullopt;
    }
    const bool needsInterface = request.verb == Verb::kDlts || request.verb == Verb::kConfig ||
                                request.verb == Verb::kCapture;
    if (needsInterface && request.interfaceValue.empty()) {
        error = "--extcap-interface is missing";
        return std::nullopt;
    }
    if (request.verb == Verb::kCapture && request.fifo.empty()) {
        error = "--fifo is missing";
        return std::nullopt;
    }
    return request;
}

std::string OptionValue(const ExtcapRequest& request, const ExtcapOption& option) {
    const auto found = request.options.find(option.call);
    return found == request.options.end() ? option.defaultValue : found->second;
}

std::string InterfaceSentences(const ProgramInfo& program,
                               const std::vector<ExtcapInterface>& interfaces) {
    std::ostringstream out;
    out << "extcap {version=" << program.version << "}";
    if (!program.helpUrl.empty()) out << "{help=" << program.helpUrl << "}";
    out << "\n";
    for (const auto& entry : interfaces)
        out << "interface {value=" << entry.value << "}{display=" << entry.display << "}\n";
    return out.str();
}

std::string DltSentences(const std::vector<ExtcapDlt>& dlts) {
    std::ostringstream out;
    for (const auto& dlt : dlts)
        out << "dlt {number=" << dlt.number << "}{name=" << dlt.name << "}{display=" << dlt.display
            << "}\n";
    return out.str();
}

std::string ConfigSentences(const std::vector<ExtcapOption>& options) {
    std::ostringstream out;
    for (size_t i = 0; i < options.size(); ++i) {
        const ExtcapOption& option = options[i];
        out << "arg {number=" << i << "}{call=--" << option.call << "}{display=" << option.display
            << "}{type=" << option.type << "}";
        if (!option.defaultValue.empty()) out << "{default=" << option.defaultValue << "}";
        out << "\n";
        for (const auto& choice : option.choices) {
            out << "value {arg=" << i << "}{value=" << choice.value
                << "}{display=" << choice.display << "}";
            if (choice.value == option.defaultValue) out << "{default=true}";
            out << "\n";
        }
    }
    return out.str();
}

std::string Usage(const ProgramInfo& program, const std::vector<ExtcapOption>& options) {
    std::ostringstream out;
    out << program.name << " " << program.version << ": an extcap program; Wireshark runs it.\n\n"
        << "Usage:\n"
        << "  " << program.name << " --extcap-interfaces [--extcap-version=VERSION]\n"
        << "  " << program.name << " --extcap-interface IFACE --extcap-dlts\n"
        << "  " << program.name << " --extcap-interface IFACE --extcap-config\n"
        << "  " << program.name << " --extcap-interface IFACE --extcap-capture-filter FILTER\n"
        << "  " << program.name << " --extcap-interface IFACE --capture --fifo PATH [OPTIONS]\n\n"
        << "Options:\n";
    for (const auto& text : kBaseHelp)
        out << "  --" << text.call << (text.argument ? text.argument : "") << ": " << text.help
            << "\n";
    for (const auto& option : options) {
        out << "  --" << option.call;
        if (option.TakesValue()) {
            out << " ";
            for (size_t i = 0; i < option.choices.size(); ++i)
                out << (i ? "|" : "") << option.choices[i].value;
        }
        out << ": " << option.help;
        if (!option.defaultValue.empty()) out << " (default " << option.defaultValue << ")";
        out << "\n";
    }
    return out.str();
}

}  // namespace capextcap
