// SPDX-License-Identifier: BSD-3-Clause
// What every extcap program shares: the command line that Wireshark hands
// over, and the sentences it reads back (interfaces, link types, options).
// A program brings only its own table and its capture loop.
#ifndef CAPEXTCAP_EXTCAP_BASE_H
#define CAPEXTCAP_EXTCAP_BASE_H

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace capextcap {

struct ProgramInfo {
    std::string name;
    std::string version;
    std::string helpUrl;  // the options dialog's Help button; none when empty
    std::string display;  // the toolbar's title in View > Interface Toolbars
    // The toolbar's "control" and "value" sentences, listed with the
    // interfaces; Wireshark's window then hands each capture its control
    // pipes.
    std::string controlSentences;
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

// What is wrong with an option's value; none when it is good.
using ValueCheck = std::function<std::optional<std::string>(const std::string& value)>;

// One program option as the options dialog shows it and --help describes it.
// A selector takes one of its choices; a boolflag takes no value; a string
// or fileselect any text that `check` passes. `validation` is the regular
// expression the dialog holds a string to; the program itself goes by
// `check`.
struct ExtcapOption {
    std::string call;  // without the leading "--"
    std::string display;
    std::string type;  // "selector", "boolflag", "string" or "fileselect"
    std::string defaultValue;
    std::string valueName;  // what --help calls the value, e.g. FILE
    std::string help;       // for --help
    std::string tooltip;    // for the options dialog
    std::string group;      // the dialog's tab; none when empty
    std::string validation;
    std::vector<ExtcapChoice> choices;
    ValueCheck check;         // none: any value
    std::string placeholder;  // the dialog's grey text in an empty field
    bool TakesValue() const { return type != "boolflag"; }
};

enum class Verb {
    kNone,
    kInterfaces,
    kDlts,
    kConfig,
    kCapture,
    kCheckFilter,
    kList,
    kHelp,
    kVersion
};

struct ExtcapRequest {
    Verb verb = Verb::kNone;
    std::string interfaceValue;  // --extcap-interface
    std::string fifo;
    std::optional<std::string> captureFilter;
    std::optional<std::string> wiresharkVersion;
    bool versionSentenceOnly =
        false;  // "--extcap-version" alone: the extcap sentence, no interfaces
    // The window's control pipes: the one it writes, the one it reads.
    std::string controlIn;
    std::string controlOut;
    std::map<std::string, std::string> options;  // by call; "1" for a given boolflag
};

// Wireshark releases older than this speak an extcap protocol the program
// does not follow.
constexpr int kOldestWiresharkMajor = 3;
constexpr int kOldestWiresharkMinor = 2;

struct Release {
    int major = 0;
    int minor = 0;
    std::string Text() const { return std::to_string(major) + "." + std::to_string(minor); }
};

// The release a capture is written for when Wireshark names none.
inline constexpr Release kAssumedRelease{4, 0};

// "X.Y" or "X.Y.Z...", decimal digits only: a Wireshark release's major and
// minor.
std::optional<Release> ParseRelease(const std::string& text);

// The request, or none with a message in error: an unknown option, a missing
// value, a value outside a selector's choices or its validation, a verb
// without its interface. What was read is kept in `parsed` also when the
// request is refused: the fifo of a refused capture request (empty when
// --capture was not asked for), so that its message still reaches Wireshark
// through the fifo it waits on.
std::optional<ExtcapRequest> ParseExtcapArguments(int argc, char** argv,
                                                  const std::vector<ExtcapOption>& options,
                                                  ExtcapRequest& parsed, std::string& error);

// The value of a program option, its default when not given.
std::string OptionValue(const ExtcapRequest& request, const ExtcapOption& option);

std::string InterfaceSentences(const ProgramInfo& program,
                               const std::vector<ExtcapInterface>& interfaces);
std::string DltSentences(const std::vector<ExtcapDlt>& dlts);
std::string ConfigSentences(const std::vector<ExtcapOption>& options);

// --help: the usage, the base options, the program's options, then the
// program's own closing text.
std::string Usage(const ProgramInfo& program, const std::vector<ExtcapOption>& options,
                  const std::string& closing);

}  // namespace capextcap

#endif
