// SPDX-License-Identifier: BSD-3-Clause
#include "simulator_options.h"

#include "../common/number_arguments.h"
#include "../common/option_cursor.h"

namespace boardsim {

// Supplies the simulator's help text and turns its command line into SimulatorOptions. The parser
// starts from the struct's defaults, walks the arguments once and gives up at the first problem,
// leaving a message in error. The need for a device is checked after the walk, when it is known
// whether help was asked for. Defaults and limits are written out by hand in the help text, so a
// change to the struct or the parser has to be made here too.
std::string SimulatorUsage(const char* program) {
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
  --verbose       print one line per frame sent: frame=N and the header's
                  fields as key=value, numbers in decimal
  --help          show this text

Exit status: 0 when every frame was sent, 1 when the device cannot be used,
2 for bad options.
)";
}

// An option given twice keeps its last value. Asking for help does not end the walk, so a bad
// option after --help still fails.
std::optional<SimulatorOptions> ParseSimulatorOptions(int argc, char** argv, std::string& error) {
    SimulatorOptions options;
    for (examples::OptionCursor cursor(argc, argv); cursor.Next();) {
        const std::string& arg = cursor.Option();
        // The cursor gets error as well, because the branches below return at once when it fails
        // and add no message of their own.
        auto value = [&](std::string& out) { return cursor.Value(out, error); };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--verbose" || arg == "-v") {
            options.verbose = true;
        } else if (arg == "--device") {
            if (!value(options.device)) return std::nullopt;
        } else if (arg == "--rate") {
            if (!value(text)) return std::nullopt;
            const auto rate = examples::ParseNonNegative(text);
            // The first test asks whether the text parsed at all, not whether it is zero, so a
            // rate of 0 passes, as does 1000000.
            if (!rate || *rate > 1e6) {
                error = "--rate wants frames per second from 0 to 1000000, not \"" + text + "\"";
                return std::nullopt;
            }
            options.rate = *rate;
        } else if (arg == "--count") {
            if (!value(text)) return std::nullopt;
            const auto count = examples::ParseCount(text);
            // As with the rate, a count of 0 is accepted here; it means no limit.
            if (!count) {
                error = "--count wants a whole number, not \"" + text + "\"";
                return std::nullopt;
            }
            options.count = *count;
        } else if (arg == "--seed") {
            if (!value(text)) return std::nullopt;
            const auto seed = examples::ParseCount(text);
            if (!seed) {
                error = "--seed wants a whole number, not \"" + text + "\"";
                return std::nullopt;
            }
            options.seed = *seed;
        } else {
            error = "unknown option \"" + arg + "\"";
            return std::nullopt;
        }
    }
    // Help works without a device. An explicitly empty name counts as missing.
    if (!options.help && options.device.empty()) {
        error = "--device NAME is required";
        return std::nullopt;
    }
    return options;
}

}  // namespace boardsim
