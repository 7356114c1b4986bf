// SPDX-License-Identifier: BSD-3-Clause
#include "simulator_options.h"

#include "../common/number_arguments.h"
#include "../common/option_cursor.h"

namespace boardsim {

// Holds the simulator's help text and turns its command line into a SimulatorOptions. The parser
// walks the arguments once, from left to right, starting from the defaults in the struct, and
// stops at the first bad one with a message in error. Rules that involve several options wait
// until the walk is over, so the order of options doesn't matter to them. The help text repeats
// defaults and limits by hand and has to change together with the struct and the parser.
std::string SimulatorUsage(const char* program) {
    // The program name is joined on in front because the rest is a raw string, which would end at
    // the first closing parenthesis followed by a double quote.
    return std::string("Usage: ") + program + " --device NAME [options]\n" +
           R"(Plays the frames of a sniffer board into a tap device: Ethernet frames of
EtherType 0xFFF1, each an adapter header and one radio frame. A fixed cycle of
18 frames alternates 802.15.4 frames (both header layouts, frame kinds 0 and 1,
data frames with a correct FCS) with BLE frames (frame kind 2) that go through
every idKind (connection ID, periodic ID, none) and decryption status
(unencrypted, decrypted with MIC, undecryptable).

Options:
  --device NAME   tap device to play into (must exist; needs CAP_NET_ADMIN)
  --rate R        frames per second, fractions allowed; 0 sends as fast as
                  possible (default 20)
  --count N       frames to send, then exit; 0 sends until Ctrl-C (default 0)
  --seed S        seed of every value the cycle leaves free (default 1);
                  the same seed gives the same frames apart from the time
  --board K       play as board K (from 0) of several in one place: board K
                  plays seed S+K, and from board 1 on its BLE advertising
                  name ends in K, so the boards' frames tell them apart
                  (default 0)
  --parent PID    end, as on SIGTERM, when process PID (the one that starts
                  the simulator) ends; at once when it is not the parent
  --check         check the other options and exit, without playing (no
                  device needed)
  --verbose       print one line per frame sent: frame=N and the header's
                  fields as key=value, numbers in decimal
  --help          show this text

Exit status: 0 when every frame was sent (or the options are good, with
--check), 1 when the device cannot be used or the parent has ended, 2 for
bad options.
)";
}

// A repeated option overwrites the earlier value. On failure the options read so far are dropped
// and the caller gets just the message.
std::optional<SimulatorOptions> ParseSimulatorOptions(int argc, char** argv, std::string& error) {
    SimulatorOptions options;
    for (examples::OptionCursor cursor(argc, argv); cursor.Next();) {
        const std::string& arg = cursor.Option();
        // Passes error along, so the branches below return without setting a message of their own
        // when this fails.
        auto value = [&](std::string& out) { return cursor.Value(out, error); };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after this, so a bad option later on the line still yields an error
            // instead of the help text.
            options.help = true;
        } else if (arg == "--verbose" || arg == "-v") {
            options.verbose = true;
        } else if (arg == "--check") {
            options.check = true;
        } else if (arg == "--device") {
            if (!value(options.device)) return std::nullopt;
        } else if (arg == "--rate") {
            if (!value(text)) return std::nullopt;
            const auto rate = examples::ParseNonNegative(text);
            // Zero passes and means no pacing. Fractions pass too: at 0.5, main sends a frame
            // every two seconds.
            if (!rate || *rate > 1e6) {
                error = "--rate wants frames per second from 0 to 1000000, not \"" + text + "\"";
                return std::nullopt;
            }
            options.rate = *rate;
        } else if (arg == "--count") {
            if (!value(text)) return std::nullopt;
            // No upper limit is given here, unlike for --board and --parent. Zero is accepted and
            // means no end.
            const auto count = examples::ParseCount(text);
            if (!count) {
                error = "--count wants a whole number, not \"" + text + "\"";
                return std::nullopt;
            }
            options.count = *count;
        } else if (arg == "--seed") {
            if (!value(text)) return std::nullopt;
            const auto seed = examples::ParseCount(text);
            if (!seed) {
                error = "--seed wants a whole number from 0 to 18446744073709551615, not \"" + text + "\"";
                return std::nullopt;
            }
            options.seed = *seed;
        } else if (arg == "--board") {
            if (!value(text)) return std::nullopt;
            // Three digits at most also keep the advertised name short: with " 999" added, the
            // advertising data takes 28 bytes, within the 31 that a legacy BLE advertisement can
            // hold.
            const auto board = examples::ParseCount(text, 999);
            if (!board) {
                error = "--board wants a whole number from 0 to 999, not \"" + text + "\"";
                return std::nullopt;
            }
            options.board = *board;
        } else if (arg == "--parent") {
            if (!value(text)) return std::nullopt;
            const auto parent = examples::ParseCount(text, 0x7FFFFFFF);
            // Zero is refused because options.parent uses it for "no parent given", and 1 because
            // that is the init process, which commonly adopts orphans: a simulator whose parent
            // had already ended could then take it for the right one. The upper limit keeps the
            // value within a 32-bit signed number, so the cast to long below can't overflow.
            if (!parent || *parent < 2) {
                error = "--parent wants a process ID, not \"" + text + "\"";
                return std::nullopt;
            }
            options.parent = static_cast<long>(*parent);
        } else {
            error = "unknown option \"" + arg + "\"";
            return std::nullopt;
        }
    }
    // Help and check work without a device. An empty name counts as missing, so --device "" is
    // refused here as well.
    if (!options.help && !options.check && options.device.empty()) {
        error = "--device NAME is required";
        return std::nullopt;
    }
    return options;
}

}  // namespace boardsim
