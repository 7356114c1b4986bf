// SPDX-License-Identifier: BSD-3-Clause
#include "extcap_base.h"

#include <getopt.h>

#include <cstring>
#include <sstream>

namespace capextcap {
namespace {

// Turns an extcap command line into one request, and builds the sentences and the usage text that
// answer it. ParseExtcapArguments makes getopt's table from these codes and the caller's options,
// keeps the first problem while it parses on, and settles the verb after the last argument.
// ConfigSentences and Usage read the same kind of option list, so one list can serve all three.
// The codes start at 1000, clear of the characters getopt returns itself. getopt works on globals,
// so two parses must not overlap.
enum BaseOption {
    kOptInterfaces = 1000,
    kOptVersionOfWireshark,
    kOptDlts,
    kOptInterface,
    kOptConfig,
    kOptCapture,
    kOptFilter,
    kOptFifo,
    kOptControlIn,
    kOptControlOut,
    kOptList,
    kOptHelp,
    kOptVersion,
    kOptProgram  // program options follow, by their index
};

// Usage prints argument straight after call, so it brings its own leading space or bracket; null
// means the option takes none.
struct BaseOptionText {
    const char* call;
    const char* argument;
    const char* help;
};

// Help only: the parser has its own table in ParseExtcapArguments, and a base option must be
// entered in both.
const BaseOptionText kBaseHelp[] = {
    {"extcap-interfaces", nullptr, "List the interfaces: an extcap sentence, then one per board."},
    {"extcap-version", "[=X.Y]",
     "The Wireshark release that asks, X.Y (3.2 or later). Alone: print the extcap sentence "
     "only."},
    {"extcap-interface", " INTERFACE", "The interface the other verbs are about."},
    {"extcap-dlts", nullptr, "List the interface's link types."},
    {"extcap-config", nullptr, "List the interface's options."},
    {"capture", nullptr, "Capture on the interface into the fifo."},
    {"extcap-capture-filter", " FILTER",
     "A capture filter for the board's Ethernet frames. Without --capture: check it, and print "
     "libpcap's message on standard output when it does not compile."},
    {"fifo", " PATH", "Where the capture is written (a fifo, or a file)."},
    {"extcap-control-in", " PATH",
     "The control pipe that Wireshark's window writes (its toolbar for the interface)."},
    {"extcap-control-out", " PATH",
     "The control pipe that Wireshark's window reads: the log, the counts and the messages of "
     "the capture."},
    {"list", nullptr,
     "Print each board's interface value and name, tab-separated, one board a line: what "
     "another host's remote capture command names."},
    {"help", nullptr, "Print this help."},
    {"version", nullptr, "Print the program's version."},
};

// Words of the text on lines of at most `width` characters, each indented.
std::string Wrapped(const std::string& text, size_t indent, size_t width) {
    // Splits at any white space, so line breaks and double spaces in the text are lost.
    std::istringstream words(text);
    std::string out, line, word;
    while (words >> word) {
        // With indent 8 and width 79, a line of 65 characters still takes a word of five (8 + 65 +
        // 1 + 5 = 79) but not one of six. A word too long for any line stands alone, uncut.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
    return out;
}

}  // namespace

// Takes "4.2" and "4.2.1", whose third number is checked but dropped; refuses "4", "4.", "4..2"
// and "4.2rc1".
std::optional<Release> ParseRelease(const std::string& text) {
    // Numbers of at most nine digits each, separated by single dots.
    std::vector<int> numbers;
    size_t at = 0;
    for (;;) {
        size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        // Nine digits make at most 999999999, which fits a 32-bit int, so stoi below cannot throw.
        if (end == at || end - at > 9) return std::nullopt;
        numbers.push_back(std::stoi(text.substr(at, end - at)));
        if (end == text.size()) break;
        if (text[end] != '.') return std::nullopt;
        at = end + 1;
    }
    if (numbers.size() < 2) return std::nullopt;
    return Release{numbers[0], numbers[1]};
}

namespace {

// The same verb given twice is accepted; a different second one is refused and the first stays.
bool SetVerb(ExtcapRequest& request, Verb verb, std::string& error) {
    if (request.verb != Verb::kNone && request.verb != verb) {
        error = "give one of --extcap-interfaces, --extcap-dlts, --extcap-config and --capture";
        return false;
    }
    request.verb = verb;
    return true;
}

// The option's own check comes first, then its list of choices; an option with neither takes any
// value.
bool CheckProgramValue(const ExtcapOption& option, const std::string& value, std::string& error) {
    if (option.check) {
        if (const auto problem = option.check(value)) {
            error = "--" + option.call + ": " + *problem;
            return false;
        }
    }
    if (option.choices.empty()) return true;
    for (const auto& choice : option.choices)
        if (choice.value == value) return true;
    error = "--" + option.call + " takes one of:";
    for (const auto& choice : option.choices) error += " " + choice.value;
    error += ", not \"" + value + "\"";
    return false;
}

bool SetWiresharkVersion(ExtcapRequest& request, const char* text, std::string& error) {
    const auto release = ParseRelease(text);
    if (!release) {
        error = std::string("--extcap-version: \"") + text + "\" is no Wireshark release";
        return false;
    }
    // Compared as numbers, major first: 3.10 is later than 3.2, though as text it would sort
    // before it.
    if (release->major < kOldestWiresharkMajor ||
        (release->major == kOldestWiresharkMajor && release->minor < kOldestWiresharkMinor)) {
        error = std::string("Wireshark ") + text + " is too old: this program needs " +
                Release{kOldestWiresharkMajor, kOldestWiresharkMinor}.Text() + " or later";
        return false;
    }
    // Kept as typed, with any third number.
    request.wiresharkVersion = text;
    return true;
}

// The option getopt could not take: a short one (its letter: getopt may
// still be inside the argument, as in -xy) or a long one (the argument just
// passed; getopt then leaves optopt 0 or sets it to the option's code).
std::string RefusedOption(char** argv) {
    // Codes of long options start at 1000, so a value below 128 can only be a letter.
    if (optopt > 0 && optopt < 128) return std::string("-") + static_cast<char>(optopt);
    return argv[optind - 1];
}

}  // namespace

// parsed is filled even when the result is empty, so the caller can still find the fifo and the
// control pipes of a refused capture. error is set exactly when nothing is returned.
std::optional<ExtcapRequest> ParseExtcapArguments(int argc, char** argv,
                                                  const std::vector<ExtcapOption>& options,
                                                  ExtcapRequest& parsed, std::string& error) {
    std::vector<option> table = {
        {"extcap-interfaces", no_argument, nullptr, kOptInterfaces},
        {"extcap-version", optional_argument, nullptr, kOptVersionOfWireshark},
        {"extcap-dlts", no_argument, nullptr, kOptDlts},
        {"extcap-interface", required_argument, nullptr, kOptInterface},
        {"extcap-config", no_argument, nullptr, kOptConfig},
        {"capture", no_argument, nullptr, kOptCapture},
        {"extcap-capture-filter", required_argument, nullptr, kOptFilter},
        {"fifo", required_argument, nullptr, kOptFifo},
        {"extcap-control-in", required_argument, nullptr, kOptControlIn},
        {"extcap-control-out", required_argument, nullptr, kOptControlOut},
        {"list", no_argument, nullptr, kOptList},
        {"help", no_argument, nullptr, kOptHelp},
        {"version", no_argument, nullptr, kOptVersion},
    };
    // The entries point into the strings of options, which must stay unchanged while the table is
    // in use. A code is kOptProgram plus the index, so the default case below can find the option
    // again.
    for (size_t i = 0; i < options.size(); ++i)
        table.push_back({options[i].call.c_str(),
                         options[i].TakesValue() ? required_argument : no_argument, nullptr,
                         kOptProgram + static_cast<int>(i)});
    // getopt_long finds the table's end by this entry of zeros.
    table.push_back({nullptr, 0, nullptr, 0});

    ExtcapRequest& request = parsed;
    // Clears what an earlier parse may have left in the caller's object.
    request = ExtcapRequest{};
    error.clear();
    bool versionAlone = false;
    bool captureAsked = false;
    // The first problem is the one told; the parse goes on to its end, so
    // that a refused capture request still names its fifo as getopt reads it.
    std::string problem;
    // Moves problem into error only if none is there yet, and clears it for the next option.
    auto keep = [&error, &problem](bool ok) {
        if (!ok && error.empty()) error = problem;
        problem.clear();
    };
    // getopt keeps its place in globals: start over and stay quiet, the
    // message is ours.
    optind = 0;
    opterr = 0;
    int code = 0;
    // optopt is cleared before each call, or RefusedOption could name a letter from an earlier
    // one. The leading colon makes a missing value come back as ':' instead of '?'; no short
    // options are defined.
    while ((optopt = 0, code = getopt_long(argc, argv, ":", table.data(), nullptr)) != -1) {
        switch (code) {
            case kOptInterfaces: keep(SetVerb(request, Verb::kInterfaces, problem)); break;
            case kOptVersionOfWireshark:
                // An optional value counts only when joined by "=": in "--extcap-version 4.2" the
                // 4.2 is a separate word and ends up as an unexpected argument.
                if (!optarg) {
                    versionAlone = true;
                } else {
                    keep(SetWiresharkVersion(request, optarg, problem));
                }
                break;
            case kOptDlts: keep(SetVerb(request, Verb::kDlts, problem)); break;
            case kOptInterface: request.interfaceValue = optarg; break;
            case kOptConfig: keep(SetVerb(request, Verb::kConfig, problem)); break;
            case kOptCapture:
                // Noted apart from the verb, because SetVerb refuses --capture after, say, --list,
                // and the fifo must survive that refusal.
                captureAsked = true;
                keep(SetVerb(request, Verb::kCapture, problem));
                break;
            case kOptFilter: request.captureFilter = optarg; break;
            case kOptFifo: request.fifo = optarg; break;
            case kOptControlIn: request.controlIn = optarg; break;
            case kOptControlOut: request.controlOut = optarg; break;
            case kOptList: keep(SetVerb(request, Verb::kList, problem)); break;
            case kOptHelp: keep(SetVerb(request, Verb::kHelp, problem)); break;
            case kOptVersion: keep(SetVerb(request, Verb::kVersion, problem)); break;
            case ':':
                problem = "option " + RefusedOption(argv) + " needs a value";
                keep(false);
                break;
            case '?':
                problem = "unknown option " + RefusedOption(argv);
                keep(false);
                break;
            default: {
                // A code below kOptProgram wraps round to a huge index here, so the one comparison
                // below catches it as well.
                const size_t index = static_cast<size_t>(code - kOptProgram);
                if (index >= options.size()) {
                    problem = "unexpected option";
                    keep(false);
                    break;
                }
                const ExtcapOption& option = options[index];
                // An option without a value is stored as "1" when given.
                const std::string value = option.TakesValue() ? optarg : "1";
                const bool ok = CheckProgramValue(option, value, problem);
                keep(ok);
                // A refused value is not stored; of several good ones the last counts.
                if (ok) request.options[option.call] = value;
            }
        }
    }
    // After this a fifo or a control pipe is set only if --capture was given, even when the parse
    // failed.
    if (!captureAsked) {
        request.fifo.clear();
        request.controlIn.clear();
        request.controlOut.clear();
    }
    if (optind < argc) {
        problem = std::string("unexpected argument ") + argv[optind];
        keep(false);
    }
    if (!error.empty()) return std::nullopt;
    // A filter with an interface but no verb asks for a check of the filter. This goes before the
    // version rule, so a bare --extcap-version beside it does not turn the request into a listing.
    if (request.verb == Verb::kNone && request.captureFilter && !request.interfaceValue.empty())
        request.verb = Verb::kCheckFilter;
    // A bare --extcap-version counts as a verb only when nothing else gave one; beside --capture
    // it changes nothing.
    if (request.verb == Verb::kNone && versionAlone) {
        request.verb = Verb::kInterfaces;
        request.versionSentenceOnly = true;
    }
    if (request.verb == Verb::kNone) {
        error = "nothing to do";
        return std::nullopt;
    }
    // kCheckFilter is not listed because it is chosen only when an interface is given.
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

// Falls back to the default when the option was not given; the default does not pass through
// CheckProgramValue.
std::string OptionValue(const ExtcapRequest& request, const ExtcapOption& option) {
    const auto found = request.options.find(option.call);
    return found == request.options.end() ? option.defaultValue : found->second;
}

std::string InterfaceSentences(const ProgramInfo& program,
                               const std::vector<ExtcapInterface>& interfaces) {
    std::ostringstream out;
    out << "extcap {version=" << program.version << "}";
    if (!program.helpUrl.empty()) out << "{help=" << program.helpUrl << "}";
    if (!program.display.empty()) out << "{display=" << program.display << "}";
    out << "\n";
    for (const auto& entry : interfaces)
        out << "interface {value=" << entry.value << "}{display=" << entry.display << "}\n";
    // Written as they stand and only when there is an interface, so controlSentences must bring
    // its own line ends.
    if (!interfaces.empty()) out << program.controlSentences;
    return out.str();
}

std::string DltSentences(const std::vector<ExtcapDlt>& dlts) {
    std::ostringstream out;
    for (const auto& dlt : dlts)
        out << "dlt {number=" << dlt.number << "}{name=" << dlt.name << "}{display=" << dlt.display
            << "}\n";
    return out.str();
}

// Options are numbered by their place in the list, and the value lines below name their option by
// that number.
std::string ConfigSentences(const std::vector<ExtcapOption>& options) {
    std::ostringstream out;
    auto field = [&out](const char* key, const std::string& value) {
        // An empty text leaves the whole field out, so an option with an empty default announces
        // none.
        if (!value.empty()) out << "{" << key << "=" << value << "}";
    };
    for (size_t i = 0; i < options.size(); ++i) {
        const ExtcapOption& option = options[i];
        out << "arg {number=" << i << "}{call=--" << option.call << "}{display=" << option.display
            << "}{type=" << option.type << "}";
        field("tooltip", option.tooltip);
        field("default", option.defaultValue);
        field("validation", option.validation);
        field("placeholder", option.placeholder);
        field("group", option.group);
        out << "\n";
        for (const auto& choice : option.choices) {
            out << "value {arg=" << i << "}{value=" << choice.value
                << "}{display=" << choice.display << "}";
            // Compares text exactly: a default that matches no choice marks none of them.
            if (choice.value == option.defaultValue) out << "{default=true}";
            out << "\n";
        }
    }
    return out.str();
}

std::string Usage(const ProgramInfo& program, const std::vector<ExtcapOption>& options,
                  const std::string& closing) {
    constexpr size_t kTextIndent = 8;
    constexpr size_t kWidth = 79;
    std::ostringstream out;
    out << program.name << " " << program.version << ": an extcap program; Wireshark runs it.\n\n"
        << "Usage:\n"
        << "  " << program.name << " --extcap-interfaces [--extcap-version=X.Y]\n"
        << "  " << program.name << " --extcap-interface INTERFACE --extcap-dlts\n"
        << "  " << program.name << " --extcap-interface INTERFACE --extcap-config\n"
        << "  " << program.name << " --extcap-interface INTERFACE --extcap-capture-filter FILTER\n"
        << "  " << program.name << " --extcap-interface INTERFACE --capture --fifo PATH [OPTIONS]\n"
        << "  " << program.name << " --list\n\n"
        << "Options:\n";
    for (const auto& text : kBaseHelp)
        out << "  --" << text.call << (text.argument ? text.argument : "") << "\n"
            << Wrapped(text.help, kTextIndent, kWidth);
    for (const auto& option : options) {
        out << "  --" << option.call;
        if (option.TakesValue()) out << " " << option.valueName;
        out << "\n";
        // Help, choices and default are joined before wrapping, so they run on as one paragraph,
        // as in "One of: a, b. Default: a."
        std::string text = option.help;
        if (!option.choices.empty()) {
            text += " One of:";
            for (size_t i = 0; i < option.choices.size(); ++i)
                text += std::string(i ? ", " : " ") + option.choices[i].value;
            text += ".";
        }
        if (!option.defaultValue.empty()) text += " Default: " + option.defaultValue + ".";
        out << Wrapped(text, kTextIndent, kWidth);
    }
    // The closing text is not wrapped; its line breaks are the caller's.
    out << "\n" << closing;
    return out.str();
}

}  // namespace capextcap
