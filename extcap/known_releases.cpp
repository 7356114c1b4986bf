// SPDX-License-Identifier: BSD-3-Clause
#include "known_releases.h"

namespace capextcap {
namespace {

// The known releases, and the listed one when it is another.
std::vector<Release> Releases(const std::optional<std::string>& listed) {
    // A copy, so that the listed release can be appended without altering the shared table.
    std::vector<Release> releases = KnownReleases();
    // Text that ParseRelease rejects counts as no listed release, which leaves just the known
    // ones.
    const auto named = listed ? ParseRelease(*listed) : std::nullopt;
    if (!named) return releases;
    // Only major and minor are compared: a listed "4.2.5" matches {4, 2} and adds no duplicate.
    for (const auto& known : releases)
        if (known.major == named->major && known.minor == named->minor) return releases;
    releases.push_back(*named);
    return releases;
}

// A value as a message quotes it: a long one cut.
std::string Quoted(const std::string& value) {
    constexpr size_t kShown = 40;
    return "\"" + (value.size() > kShown ? value.substr(0, kShown) + "..." : value) + "\"";
}

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<Release>& KnownReleases() {
    static const std::vector<Release> releases = {{3, 2}, {3, 4}, {3, 6}, {4, 0},
                                                  {4, 2}, {4, 4}, {4, 6}};
    return releases;
}

std::optional<std::string> ReleaseProblem(const std::string& value,
                                          const std::optional<std::string>& listed) {
    const auto release = ParseRelease(value);
    if (!release) return Quoted(value) + " is no Wireshark release (X.Y)";
    // The patch part plays no role here: "4.4.1" passes as 4.4.
    for (const auto& known : Releases(listed))
        if (known.major == release->major && known.minor == release->minor) return std::nullopt;
    return "Wireshark " + release->Text() + " is no release this program knows; it knows " +
           ReleaseList(listed);
}

std::string ReleaseList(const std::optional<std::string>& listed) {
    std::string text;
    for (const auto& release : Releases(listed)) text += (text.empty() ? "" : ", ") + release.Text();
    return text;
}

std::string ReleaseValidation(const std::optional<std::string>& listed) {
    std::string alternatives;
    // The dot is escaped to match only itself: {3, 2} and {3, 4} become 3\.2|3\.4.
    for (const auto& release : Releases(listed))
        alternatives += (alternatives.empty() ? "" : "|") + std::to_string(release.major) + "\\." +
                        std::to_string(release.minor);
    // The parentheses make both anchors hold for every alternative. With 4.2 known, "4.2.5"
    // matches but "4.20" does not, since only further dotted numbers may follow.
    return "^(" + alternatives + ")(\\.[0-9]+)*$";
}

}  // namespace capextcap
