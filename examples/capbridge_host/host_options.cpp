// SPDX-License-Identifier: BSD-3-Clause
#include "host_options.h"

#include "../common/number_arguments.h"
#include "../common/option_cursor.h"

namespace host {

// Supplies the host's help text and turns its command line into HostOptions. The parser starts
// from the struct's defaults, walks the arguments once and returns no options, with a message in
// error, at the first one it cannot accept. Conflicts between options are found in two ways: the
// binding switches are compared as they arrive, while --tap against --no-forward waits until the
// walk is over.
std::string HostUsage(const char* program) {
    return std::string("Usage: ") + program + " [options]\n" +
           R"(Captures the frames of a sniffer board through capbridge, forwards each one
unchanged to a TAP adapter, and writes the radio frame of every 802.15.4 frame
(adapter frame kinds 0 and 1) into an 802.15.4 capture file (link type 195)
with the host's time of arrival. Runs until Ctrl-C, or until --count or
--duration is reached.

Options:
  --board NAME      the board interface to capture on (default: the first listed)
  --tap NAME        the TAP adapter to forward to (default: the first listed)
  --no-forward      capture (and write the file) without a TAP adapter
  --pcap FILE       write the 802.15.4 frames into FILE (replaced if it exists)
  --count N         stop after N frames from the board (default: no limit)
  --duration S      stop after S seconds, fractions allowed (default: no limit)
  --disable-bindings
                    switch the operating system's protocol bindings to the
                    board's adapter off while capturing, restore them at the end
  --disable-bindings-except-ipv6
                    the same, but leave IPv6 bound
  --list            list the boards' interfaces and the TAP adapters, then exit
  --quiet           print neither the lists nor the live status line, only the
                    summary at the end
  --help            show this text

On a terminal a status line shows frames per second and the totals per kind;
otherwise (a pipe or a file) a plain summary is printed at the end.

Exit status: 0 on a clean stop, 1 when an interface or the file cannot be
used or capture ends on an error, 2 for bad options.
)";
}

// Help and list are only flags in the result: the walk goes on after them, so a bad option later
// on the line still fails. A repeated value option keeps its last value.
std::optional<HostOptions> ParseHostOptions(int argc, char** argv, std::string& error) {
    HostOptions options;
    // Remembers that --tap was given at all, which the name alone cannot tell: an empty name is
    // also what the option's absence leaves.
    bool tapNamed = false;
    for (examples::OptionCursor cursor(argc, argv); cursor.Next();) {
        const std::string& arg = cursor.Option();
        auto value = [&](std::string& out) { return cursor.Value(out, error); };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--board") {
            if (!value(options.board)) return std::nullopt;
        } else if (arg == "--tap") {
            if (!value(options.tap)) return std::nullopt;
            tapNamed = true;
        } else if (arg == "--no-forward") {
            options.forward = false;
        } else if (arg == "--pcap") {
            if (!value(options.pcapPath)) return std::nullopt;
        } else if (arg == "--count") {
            if (!value(text)) return std::nullopt;
            const auto count = examples::ParseCount(text);
            // Zero is refused because a limit of 0 means no limit to the forwarder; running
            // without one is asked for by leaving the option out. The test for a parsed value
            // comes first, since an empty optional must not be read.
            if (!count || *count == 0) {
                error = "--count wants a whole number above 0, not \"" + text + "\"";
                return std::nullopt;
            }
            options.count = *count;
        } else if (arg == "--duration") {
            if (!value(text)) return std::nullopt;
            const auto seconds = examples::ParseNonNegative(text);
            // A duration of 0.5 passes; 0 and values over 1e9 are refused.
            if (!seconds || *seconds == 0 || *seconds > 1e9) {
                error = "--duration wants seconds above 0, not \"" + text + "\"";
                return std::nullopt;
            }
            options.duration = *seconds;
        } else if (arg == "--disable-bindings" || arg == "--disable-bindings-except-ipv6") {
            const BindingChange change =
                arg == "--disable-bindings" ? BindingChange::kAll : BindingChange::kAllButIpv6;
            // Repeating the same switch is harmless. Only two different ones clash, in either
            // order, because the first has already replaced kNone.
            if (options.bindings != BindingChange::kNone && options.bindings != change) {
                error = "choose one of --disable-bindings and --disable-bindings-except-ipv6";
                return std::nullopt;
            }
            options.bindings = change;
        } else if (arg == "--list") {
            options.listOnly = true;
        } else if (arg == "--quiet" || arg == "-q") {
            options.quiet = true;
        } else {
            error = "unknown option \"" + arg + "\"";
            return std::nullopt;
        }
    }
    // Checked after the walk so that the order of the two options does not matter.
    if (tapNamed && !options.forward) {
        error = "--tap and --no-forward contradict each other";
        return std::nullopt;
    }
    return options;
}

}  // namespace host
