// SPDX-License-Identifier: BSD-3-Clause
// What every extcap program shares: the command line that Wireshark hands
// over, and the sentences it reads back (interfaces, link types, options).
// A program brings only its own table and its capture loop.
#ifndef CAPEXTCAP_EXTCAP_BASE_H
#define CAPEXTCAP_EXTCAP_BASE_H

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace capextcap {

struct ProgramInfo {
    std::string name;
    std::string version;
    std::string helpUrl;
};

struct ExtcapInterface {
    std::string value;
    std::string display;
};

struct ExtcapDlt {
    int number = 0;
    std::string name;
    std::string display;
};

struct ExtcapChoice {
    std::string value;
    std::string display;
};

// One program option as the configuration dialog shows it. A selector takes
// one of its choices (the default among them); a boolflag takes no value.
struct ExtcapOption {
    std::string call;  // without the leading "--"
    std::string display;
    std::string type;  // "selector" or "boolflag"
    std::string defaultValue;
    std::string help;  // for --help
    std::vector<ExtcapChoice> choices;
    bool TakesValue() const { return type != "boolflag"; }
};

enum class Verb { kNone, kInterfaces, kDlts, kConfig, kCapture, kCheckFilter, kHelp, kVersion };

struct ExtcapRequest {
    Verb verb = Verb::kNone;
    std::string interfaceValue;  // --extcap-interface
    std::string fifo;
    std::optional<std::string> captureFilter;
    std::optional<std::string> wiresharkVersion;
    bool versionSentenceOnly =
        false;  // "--extcap-version" alone: the extcap sentence, no interfaces
    std::map<std::string, std::string> options;  // by call; "1" for a given boolflag
};

// Wireshark releases older than this speak an extcap protocol the program
// does not follow.
constexpr int kOldestWiresharkMajor = 3;
constexpr int kOldestWiresharkMinor = 2;

// "X.Y" or "X.Y.Z...": a Wireshark release's major and minor.
bool ParseRelease(const std::string& text, int& major, int& minor);

// The request, or none with a message in error: an unknown option, a missing
// value, a value outside a selector's choices, a verb without its interface.
std::optional<ExtcapRequest> ParseExtcapArguments(int argc, char** argv,
                                                  const std::vector<ExtcapOption>& options,
                                                  std::string& error);

// The value of a program option, its default when not given.
std::string OptionValue(const ExtcapRequest& request, const ExtcapOption& option);

std::string InterfaceSentences(const ProgramInfo& program,
                               const std::vector<ExtcapInterface>& interfaces);
std::string DltSentences(const std::vector<ExtcapDlt>& dlts);
std::string ConfigSentences(const std::vector<ExtcapOption>& options);
std::string Usage(const ProgramInfo& program, const std::vector<ExtcapOption>& options);

}  // namespace capextcap

#endif
