// SPDX-License-Identifier: BSD-3-Clause
// The extcap verbs as Wireshark calls them, with no board, one and several,
// each sentence held to the grammar of the extcap manual page.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "extcap_bed.h"
#include "spawned_program.h"

namespace extcaptest {
namespace {

// The sentences of the extcap manual and the fields each may carry.
const std::map<std::string, std::set<std::string>> kSentenceFields = {
    {"extcap", {"version", "help", "display"}},
    {"interface", {"value", "display"}},
    {"dlt", {"number", "name", "display"}},
    {"arg",
     {"number", "call", "display", "default", "range", "type", "required", "validation", "tooltip",
      "group", "placeholder", "mustexist", "fileext", "save", "reload"}},
    {"value", {"arg", "control", "value", "display", "default", "call", "range"}},
    {"control",
     {"number", "type", "role", "display", "tooltip", "default", "placeholder", "validation",
      "required"}},
};
const std::set<std::string> kControlTypes = {"boolean", "button", "selector", "string"};
const std::set<std::string> kArgTypes = {
    "integer",  "unsigned", "long",       "double",     "string",   "selector", "boolean",
    "boolflag", "radio",    "fileselect", "multicheck", "password", "timestamp"};

// Every line is "sentence {key=value}...", with known keys, the keys each
// sentence must have, arg numbers counted from 0 and values naming an arg.
void ExpectManualGrammar(const std::vector<std::string>& lines) {
    // One lowercase word, one blank, then one or more {key=value} groups with nothing between
    // them: "interface {value=a}{display=b}" gives parts[1] "interface" and parts[2]
    // "{value=a}{display=b}". A value may hold no brace, so a device name with unescaped braces
    // fails here, as would a validation pattern with a {2} repeat.
    const std::regex sentence(R"(^([a-z]+) ((\{[a-z]+=[^{}\n]*\})+)$)");
    // A repeated group keeps just its last match, so the sentence pattern cannot hand out the
    // single fields; this one walks over them instead.
    const std::regex field(R"(\{([a-z]+)=([^{}]*)\})");
    // Grows as arg lines go by, so a value line passes only when its arg stands above it.
    std::set<std::string> argNumbers;
    int nextArg = 0;
    for (const auto& line : lines) {
        std::smatch parts;
        // ASSERT leaves this function alone, and compiles only because it returns void: the
        // calling test goes on with its next statement.
        ASSERT_TRUE(std::regex_match(line, parts, sentence)) << line;
        const std::string kind = parts[1];
        // Has to come before the at(kind) below, which throws for a sentence that is not in the
        // table.
        ASSERT_TRUE(kSentenceFields.count(kind)) << line;
        std::map<std::string, std::string> fields;
        // A named copy, because the iterator keeps pointing into the string it walks; a temporary
        // would be gone after the loop header.
        const std::string body = parts[2];
        for (std::sregex_iterator it(body.begin(), body.end(), field), end; it != end; ++it) {
            EXPECT_TRUE(kSentenceFields.at(kind).count((*it)[1])) << line;
            // emplace leaves an existing key alone and returns false in second, which is how a
            // repeated field shows.
            EXPECT_TRUE(fields.emplace((*it)[1], (*it)[2]).second) << "field twice: " << line;
        }
        if (kind == "interface") {
            EXPECT_TRUE(fields.count("value") && fields.count("display")) << line;
        } else if (kind == "dlt") {
            EXPECT_TRUE(fields.count("number") && fields.count("name") && fields.count("display"))
                << line;
        } else if (kind == "arg") {
            // The counter moves on even when the comparison fails. A missing number reads as the
            // empty string through operator[] and fails too, as do a missing call and type below.
            EXPECT_EQ(fields["number"], std::to_string(nextArg++)) << line;
            // rfind from position 0 can match at the start alone, so this asks whether the call
            // begins with "--".
            EXPECT_EQ(fields["call"].rfind("--", 0), 0u) << line;
            EXPECT_TRUE(kArgTypes.count(fields["type"])) << line;
            argNumbers.insert(fields["number"]);
        } else if (kind == "value" && fields.count("arg")) {
            // A value sentence without an arg field, which may name a control instead, skips this
            // branch and is held to the general checks above alone.
            EXPECT_TRUE(argNumbers.count(fields["arg"])) << "value of an unknown arg: " << line;
        } else if (kind == "control") {
            EXPECT_TRUE(fields.count("number") && fields.count("display")) << line;
            EXPECT_TRUE(kControlTypes.count(fields["type"])) << line;
        }
    }
}

// The options. The release option has no default here: the program runs
// without a home, so no release has listed the interfaces before.
const std::vector<std::string> kConfig = {
    "arg {number=0}{call=--format}{display=Frame format}{type=selector}{tooltip=radio: the "
    "802.15.4 frames (IEEE 802.15.4 TAP) and BLE frames (Bluetooth LE link layer) behind the "
    "adapter header, which Wireshark decodes without a plug-in. ethernet: the board's Ethernet "
    "frames as sent, with the adapter header; needs the oaihdr plug-in.}{default=radio}",
    "value {arg=0}{value=radio}{display=Radio: 802.15.4 TAP and BLE}{default=true}",
    "value {arg=0}{value=ethernet}{display=Ethernet, with adapter header}",
    "arg {number=1}{call=--wireshark-release}{display=Wireshark release}{type=string}{tooltip=The "
    "Wireshark release that reads the capture: the BLE pseudo-header differs between releases. "
    "Filled in with this Wireshark's own; change it only for a capture that another release will "
    "read: 3.2, 3.4, 3.6, 4.0, 4.2, 4.4, 4.6.}"
    "{validation=^(3\\.2|3\\.4|3\\.6|4\\.0|4\\.2|4\\.4|4\\.6)(\\.[0-9]+)*$}",
    "arg {number=2}{call=--log-level}{display=Log level}{type=selector}{tooltip=What the log "
    "holds (the toolbar's Log window, the log file): message gives the capture's counts, info its "
    "start too, debug the steps between}{default=message}{group=Debug}",
    "value {arg=2}{value=error}{display=error}",
    "value {arg=2}{value=warning}{display=warning}",
    "value {arg=2}{value=message}{display=message}{default=true}",
    "value {arg=2}{value=info}{display=info}",
    "value {arg=2}{value=debug}{display=debug}",
    "value {arg=2}{value=noisy}{display=noisy}",
    "arg {number=3}{call=--log-file}{display=Log file}{type=string}{tooltip=A file the log is "
    "appended to, made when it does not exist (type or paste its path)}{placeholder=e.g. "
    "/tmp/capbridge-extcap.log}{group=Debug}",
};
// The toolbar: its Log button.
const std::string kControls =
    "control {number=0}{type=button}{role=logger}{display=Log}{tooltip=The log of the board's "
    "capture, as it is written (its level: the Log level option)}";
const std::vector<std::string> kDlts = {
    "dlt {number=1}{name=EN10MB}{display=Ethernet (the board's frames)}"};
// The fixed start of the line; the literals join at compile time, so the version macro has to be a
// string literal. The help and display fields are matched by ExpectExtcapSentence, since the help
// path depends on where the tree lies.
const std::string kExtcapSentence = "extcap {version=" CAPBRIDGE_EXTCAP_VERSION "}";

// The extcap sentence, with the help page: where the documentation is
// installed, else (as here, a build) the source tree's.
void ExpectExtcapSentence(const std::string& line) {
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(line, parts,
                                 std::regex(std::regex_replace(kExtcapSentence, std::regex("[{}.]"),
                                                               "\\$&") +
                                            "\\{help=file://(/[^}%]*/extcap.md)\\}" +
                                            "\\{display=Orvanta sniffer boards\\}")))
        << line;
    // Opens the page the link names, so a well-formed link to a missing or different file fails as
    // well.
    const std::string page = testbed::ReadFile(parts[1]);
    EXPECT_EQ(page.rfind("# capbridge-extcap: the boards inside Wireshark\n", 0), 0u)
        << parts[1];
}

// One device in the three spellings the program uses. For "qav_2" the value is "qav_5F2" while the
// display keeps "qav_2".
struct Board {
    std::string device;
    std::string value;  // the interface's value after "capbridge-"
    std::string shown;  // in the interface's display
};

// The devices to create before the program runs. The order of the boards matters, as the listing
// is compared in that order.
struct BoardCase {
    const char* name;
    std::vector<Board> boards;
    std::vector<std::string> otherTaps;  // devices that are no boards
    // GoogleTest finds this overload through the argument's type and prints the name instead of
    // the bytes of the struct.
    friend void PrintTo(const BoardCase& c, std::ostream* out) { *out << c.name; }
};

class ExtcapVerbs : public ::testing::TestWithParam<BoardCase> {};

// Creates the case's devices in a network namespace of its own, checks the listing, then passes
// each board's listed value back to the verbs that describe an interface, as Wireshark does with
// what it was given.
TEST_P(ExtcapVerbs, ListEachBoardAndDescribeIt) {
    // Skips instead of failing where the user may not create namespaces; the macro returns from
    // the test, so nothing below runs.
    if (!testbed::CanMakeNamespaces()) GTEST_SKIP() << "needs root";
    testbed::TestNamespace ns;
    ASSERT_TRUE(ns.ok());
    for (const auto& board : GetParam().boards)
        ASSERT_TRUE(AddBoard(ns, board.device)) << board.device;
    for (const auto& tap : GetParam().otherTaps) ASSERT_TRUE(ns.AddTap(tap));

    // The lines that must follow the extcap sentence. Comparing vectors makes the order count:
    // boards are expected in the order they were added, so qavboard0 comes before qav.board-1,
    // though sorting by name would turn them round.
    std::vector<std::string> expected;
    for (const auto& board : GetParam().boards)
        expected.push_back("interface {value=capbridge-" + board.value +
                           "}{display=Orvanta sniffer board (" + board.shown + ")}");
    // The toolbar's control is announced together with interfaces; with no board the extcap
    // sentence has to stand alone.
    if (!expected.empty()) expected.push_back(kControls);
    // The version option may be absent, follow the verb or precede it, and may carry a third
    // number as in 3.2.1; the output has to be the same each time.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--extcap-interfaces"},
                                               {"--extcap-interfaces", "--extcap-version=4.0"},
                                               {"--extcap-version=3.2.1", "--extcap-interfaces"}}) {
        const auto listed = RunExtcap(args);
        EXPECT_EQ(listed.exitStatus, 0) << listed.err;
        auto lines = Lines(listed.out);
        // Guards lines[0] and the erase below, which are undefined on an empty vector.
        ASSERT_FALSE(lines.empty());
        // Checked apart and then removed, because its help path varies with the source tree and
        // the other lines are compared literally.
        ExpectExtcapSentence(lines[0]);
        lines.erase(lines.begin());
        EXPECT_EQ(lines, expected) << args.back();
        // Splits the output afresh, since lines has lost its first sentence by now.
        ExpectManualGrammar(Lines(listed.out));
    }
    // Uses the escaped value, not the device name: for "qav{7}" the program gets
    // "capbridge-qav_7B7_7D" and has to find the device from it. The two calls also cover both
    // ways to pass an option's value, as the next argument and behind "=".
    for (const auto& board : GetParam().boards) {
        const auto dlts =
            RunExtcap({"--extcap-interface", "capbridge-" + board.value, "--extcap-dlts"});
        EXPECT_EQ(dlts.exitStatus, 0) << dlts.err;
        EXPECT_EQ(Lines(dlts.out), kDlts);
        ExpectManualGrammar(Lines(dlts.out));
        const auto config =
            RunExtcap({"--extcap-interface=capbridge-" + board.value, "--extcap-config"});
        EXPECT_EQ(config.exitStatus, 0) << config.err;
        EXPECT_EQ(Lines(config.out), kConfig);
        ExpectManualGrammar(Lines(config.out));
    }
    // A tap that exists but is no board must be refused when asked for by name, not merely left
    // out of the list. Its name has nothing to escape, so it serves both as the value and in the
    // message.
    for (const auto& tap : GetParam().otherTaps) {
        const auto refused = RunExtcap({"--extcap-interface", "capbridge-" + tap, "--extcap-dlts"});
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_NE(refused.err.find("no sniffer board " + tap), std::string::npos) << refused.err;
    }
}

// In a value, a brace or underscore becomes '_' and its two-digit hexadecimal code: '{' is _7B,
// '}' is _7D and '_' is _5F, so "qav{7}" gives "qav_7B7_7D". Escaping the underscore itself keeps
// a device really named "qav_7B7_7D" from getting the same value. The display only has to be
// readable: braces turn into plain underscores there, and "qav_2" stays as it is. Dots and hyphens
// pass unchanged in both.
INSTANTIATE_TEST_SUITE_P(
    Boards, ExtcapVerbs,
    ::testing::Values(BoardCase{"NoBoard", {}, {"plaintap0"}},
                      BoardCase{"OneBoard", {{"qavboard0", "qavboard0", "qavboard0"}}, {}},
                      // Braces would end a sentence's field; '_' escapes.
                      BoardCase{"SeveralBoards",
                                {{"qavboard0", "qavboard0", "qavboard0"},
                                 {"qav.board-1", "qav.board-1", "qav.board-1"},
                                 {"qav{7}", "qav_7B7_7D", "qav_7_"},
                                 {"qav_2", "qav_5F2", "qav_2"}},
                                {"plaintap0"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Requests Wireshark would never send, or a user mistypes: a message on
// standard error, exit status 1, nothing on standard output.
struct RefusedCase {
    // Becomes the last part of the test's name, where GoogleTest accepts letters, digits and
    // underscores.
    const char* name;
    std::vector<std::string> args;
    // A part of the expected message, looked for anywhere in standard error.
    const char* message;
    friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }
};

class ExtcapRefuses : public ::testing::TestWithParam<RefusedCase> {};

// A board is present, so a request that names qavboard0 is refused for its own mistake and not
// because the device is missing.
TEST_P(ExtcapRefuses, WithAMessageAndStatusOne) {
    if (!testbed::CanMakeNamespaces()) GTEST_SKIP() << "needs root";
    testbed::TestNamespace ns;
    ASSERT_TRUE(ns.ok());
    ASSERT_TRUE(AddBoard(ns, "qavboard0"));
    const auto result = RunExtcap(GetParam().args);
    EXPECT_EQ(result.exitStatus, 1);
    // Wireshark reads sentences from standard output, so a refusal must not leave half a listing
    // there.
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
}

// The capture cases that test another option name /dev/null as the fifo, so a missing --fifo
// cannot be what gets refused. LookAlikeValue writes 'b' as its code _62: decoded it would name
// qavboard0, which exists, but the program never lists that spelling and must not accept a second
// one. LongRelease is all digits behind "4.", so its length is what sets it apart, and the message
// has to cut the quotation short. UnknownShortOptions expects just the first letter of "-xy" to be
// named.
INSTANTIATE_TEST_SUITE_P(
    Requests, ExtcapRefuses,
    ::testing::Values(
        RefusedCase{"UnknownOption", {"--extcap-interfaces", "--bogus"}, "unknown option --bogus"},
        RefusedCase{"UnknownShortOptions", {"-xy"}, "unknown option -x"},
        RefusedCase{"NoVerb", {}, "nothing to do"},
        RefusedCase{"StrayArgument", {"--extcap-interfaces", "extra"}, "unexpected argument extra"},
        RefusedCase{
            "OldWireshark", {"--extcap-interfaces", "--extcap-version=3.0"}, "3.2 or later"},
        RefusedCase{
            "NoRelease", {"--extcap-interfaces", "--extcap-version=four"}, "no Wireshark release"},
        RefusedCase{"NegativeMinor",
                    {"--extcap-interfaces", "--extcap-version=4.-0"},
                    "\"4.-0\" is no Wireshark release"},
        RefusedCase{"ReleaseWithABlank",
                    {"--extcap-interfaces", "--extcap-version= 4.0"},
                    "\" 4.0\" is no Wireshark release"},
        RefusedCase{"ReleaseWithoutMinor",
                    {"--extcap-interface", "capbridge-qavboard0", "--capture", "--fifo",
                     "/dev/null", "--wireshark-release", "4"},
                    "--wireshark-release: \"4\" is no Wireshark release"},
        RefusedCase{"UnknownRelease",
                    {"--extcap-interface", "capbridge-qavboard0", "--capture", "--fifo",
                     "/dev/null", "--wireshark-release", "9.9"},
                    "--wireshark-release: Wireshark 9.9 is no release this program knows; it "
                    "knows 3.2, 3.4, 3.6, 4.0, 4.2, 4.4, 4.6"},
        // Checked without a regular expression, whose recursion such a value
        // overflowed; quoted in part.
        RefusedCase{"LongRelease",
                    {"--extcap-interface", "capbridge-qavboard0", "--capture", "--fifo",
                     "/dev/null", "--wireshark-release", "4.0" + std::string(30000, '0')},
                    "--wireshark-release: \"4.00000000000000000000000000000000000000...\" is "
                    "no Wireshark release"},
        RefusedCase{"LookAlikeValue",
                    {"--extcap-interface", "capbridge-qav_62oard0", "--extcap-dlts"},
                    "not an interface of this program"},
        RefusedCase{"DltsWithoutInterface", {"--extcap-dlts"}, "--extcap-interface is missing"},
        RefusedCase{"ForeignInterface",
                    {"--extcap-interface", "randpkt", "--extcap-config"},
                    "not an interface"},
        RefusedCase{"CaptureWithoutFifo",
                    {"--extcap-interface", "capbridge-qavboard0", "--capture"},
                    "--fifo is missing"},
        RefusedCase{"UnknownFormat",
                    {"--extcap-interface", "capbridge-qavboard0", "--capture", "--fifo",
                     "/dev/null", "--format", "text"},
                    "--format takes one of: radio ethernet"},
        RefusedCase{"FormatWithoutValue",
                    {"--extcap-interface", "capbridge-qavboard0", "--format"},
                    "needs a value"},
        RefusedCase{"BindingsOption",
                    {"--extcap-interface", "capbridge-qavboard0", "--capture", "--fifo",
                     "/dev/null", "--disable-bindings"},
                    "unknown option --disable-bindings"}),
    [](const auto& info) { return std::string(info.param.name); });

// Needs no board and no namespace, so it has no root check and runs for an ordinary user too.
TEST(ExtcapVerbsWithoutBoards, HelpAndVersion) {
    const auto help = RunExtcap({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    // Looks for the options and the "Exit status" heading anywhere in the page; an option added to
    // the program is missed here until it is added to this list.
    for (const char* verb :
         {"--extcap-interfaces", "--extcap-dlts", "--extcap-config", "--capture", "--fifo",
          "--extcap-capture-filter", "--extcap-interface", "--format", "--wireshark-release",
          "--log-level", "--log-file", "--version", "Exit status"})
        EXPECT_NE(help.out.find(verb), std::string::npos) << verb;
    // size() counts bytes, so a character outside ASCII would use up more than one of the 80.
    for (const auto& line : Lines(help.out)) EXPECT_LE(line.size(), 80u) << line;

    const auto version = RunExtcap({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, "capbridge-extcap " CAPBRIDGE_EXTCAP_VERSION "\n");
    // The version option without a verb answers with the extcap sentence alone, even though the
    // refused case with no arguments at all is an error.
    const auto sentence = RunExtcap({"--extcap-version"});
    ASSERT_EQ(Lines(sentence.out).size(), 1u) << sentence.out;
    ExpectExtcapSentence(Lines(sentence.out)[0]);
}

// Wireshark takes the filter check's verdict from standard output of a run
// that exits 0: nothing for a good filter, libpcap's message for a bad one;
// whether the board is there does not matter.
struct FilterCase {
    const char* name;
    const char* filter;
    // The whole of standard output, line end included; empty for a good filter.
    const char* verdict;
    friend void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.name; }
};

class ExtcapFilterCheck : public ::testing::TestWithParam<FilterCase> {};

// A bad filter is an answer, not a failed run: unlike a refused request it exits 0 and leaves
// standard error empty, with the message on standard output. No device is created, though the
// interface is named.
TEST_P(ExtcapFilterCheck, GivesTheVerdictOnStandardOutput) {
    const auto checked = RunExtcap({"--extcap-capture-filter", GetParam().filter,
                                    "--extcap-interface", "capbridge-qavboard0"});
    EXPECT_EQ(checked.exitStatus, 0);
    EXPECT_EQ(checked.out, GetParam().verdict);
    EXPECT_EQ(checked.err, "");
}

// The good filter asks for the boards' EtherType and, at offset 14, the first byte behind the
// Ethernet header, which is 2 for the adapter header's BLE layout. "prot" is a misspelt keyword
// and "udp port" stops before its number; libpcap words both errors alike.
INSTANTIATE_TEST_SUITE_P(
    Filters, ExtcapFilterCheck,
    ::testing::Values(
        FilterCase{"Good", "ether proto 0xfff1 and ether[14] == 2", ""},
        FilterCase{"UnknownWord", "ether prot 1", "can't parse filter expression: syntax error\n"},
        FilterCase{"Unfinished", "udp port", "can't parse filter expression: syntax error\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace extcaptest
