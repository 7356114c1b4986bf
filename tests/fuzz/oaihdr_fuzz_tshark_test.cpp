// SPDX-License-Identifier: BSD-3-Clause
// The real tshark with the plug-in over a capture of generated frames: every
// frame is dissected and printed, exactly those whose adapter header is cut
// short are marked malformed by the plug-in, and a part of them under
// valgrind's memcheck shows no error in the plug-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "adapter_header.h"
#include "btle_rf.h"
#include "ethernet_capture.h"
#include "oaihdr_fixture.h"
#include "oaihdr_payloads.h"
#include "spawned_program.h"
#include "tshark_home.h"

namespace {

using oaihdrfuzz::Origin;
using oaihdrfuzz::Payload;
using oaihdrtest::Flag;
using oaihdrtest::HexText;
using oaihdrtest::Shown;
using oaihdrtest::ShownHere;
using testbed::ProcessResult;
using testbed::TsharkHome;

constexpr std::size_t kFrames = 100000;
constexpr std::size_t kValgrindFrames = 5000;
// Any value does; a fixed one makes a failure repeatable.
constexpr uint32_t kSeed = 1;

// Longer or other runs than the suite's: OAIHDR_FUZZ_FRAMES=1000000
// OAIHDR_FUZZ_SEED=7 (the memcheck run keeps its size).
unsigned long long FromEnvironment(const char* name, unsigned long long fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

std::size_t Frames() { return static_cast<std::size_t>(FromEnvironment("OAIHDR_FUZZ_FRAMES", kFrames)); }
uint32_t Seed() { return static_cast<uint32_t>(FromEnvironment("OAIHDR_FUZZ_SEED", kSeed)); }

// Two ways to run tshark, since the plug-in works differently with and
// without a tree to add to.
//
// With a tree: fields, every one of the plug-in's asked for so that all its
// items are really built, and the malformed mark names the protocol.
std::vector<std::string> Fields()
{
    return {
        "frame.number",
        "_ws.malformed",
        ShownHere(Shown::kDissectorBugField),
        "wpan.fcs_ok",
        "oaihdr.channel",
        "btle_rf.channel",
        "oaihdr",
        "oaihdr.lqi",
        "oaihdr.snftime",
        "oaihdr.mode",
        "oaihdr.band",
        "oaihdr.rssi",
        "oaihdr.counter",
        "oaihdr.side",
        "oaihdr.connection_id",
        "oaihdr.periodic_id",
        "oaihdr.ble_phy",
        "oaihdr.crc_status",
        "oaihdr.decryption_status",
        "oaihdr.encrypted_mic",
    };
}
enum FieldColumn { kNumber, kMalformed, kDissectorBug, kFcsOk, kChannel, kBtleRfChannel };
const char kOaiMalformed[] = "[Malformed Packet: OAI]";

// Without a tree: the one-line summary, as tshark prints it by default. Only
// the columns tell who gave up: the plug-in's protocol column is still there
// when its header ran out, every dissector after it writes its own.
const char kSummaryColumns[] = R"(gui.column.format:"No.","%m","Protocol","%p","Info","%i")";
enum SummaryColumn { kSummaryNumber, kProtocol, kInfo };
const char kOaiProtocolColumn[] = "Frame Information";
const char kMalformedInfo[] = "[Malformed Packet]";

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

const char* OriginName(Origin origin)
{
    switch (origin) {
    case Origin::Valid: return "valid";
    case Origin::Truncated: return "truncated";
    case Origin::Random: return "random";
    case Origin::Mutated: return "mutated";
    }
    return "?";
}

// Writes the payloads as EtherType 0xFFF1 frames into a capture in the home.
std::string WriteCapture(const TsharkHome& home, const std::string& leaf, const std::vector<Payload>& payloads)
{
    std::vector<oaihdrtest::Bytes> frames;
    frames.reserve(payloads.size());
    for (const auto& payload : payloads)
        frames.push_back(oaihdrtest::EthernetFrame(oaihdrtest::kOaiEthertype, payload.bytes));
    const std::string path = home.Path(leaf);
    if (!oaihdrtest::WriteEthernetCapture(path, frames) || !home.Share(path))
        return {};
    return path;
}

// The summary's lines, one a frame: tshark prints the Info column as the
// dissectors wrote it, and some copy bytes of a random payload there, a
// newline too (seen: the Thread beacon's network name). A line that does not
// begin with the next frame's number goes on the line before.
std::vector<std::string> SummaryLines(const std::vector<std::string>& printed)
{
    std::vector<std::string> lines;
    for (const auto& line : printed) {
        const std::string next = std::to_string(lines.size() + 1) + "\t";
        const auto first = line.find_first_not_of(' ');
        if (lines.empty() || (first != std::string::npos && line.compare(first, next.size(), next) == 0))
            lines.push_back(line);
        else
            lines.back() += "\n" + line;
    }
    return lines;
}

std::string Column(const std::vector<std::string>& columns, std::size_t c)
{
    return c < columns.size() ? columns[c] : std::string();
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// Without a "btle_ex" every BLE frame whose header is whole goes on to btle_rf.
bool HandedToBtleRf(const Payload& payload, bool btleExProbe)
{
    return !btleExProbe && !payload.bytes.empty() &&
           oaiformat::LayoutOfFrameKind(payload.bytes[oaiformat::kFrameKindOffset]) == oaiformat::Layout::kBle &&
           !oaihdrfuzz::HeaderCutShort(payload.bytes);
}

std::string MalformedMismatch(const Payload& payload, bool markedByOai)
{
    if (markedByOai == oaihdrfuzz::HeaderCutShort(payload.bytes))
        return {};
    return markedByOai ? "marked malformed by OAI though its header is whole"
                       : "not marked malformed by OAI though its header is cut short";
}

// What one printed frame says against what its payload calls for; empty when
// they agree. A wrong header length would hand 802.15.4 the wrong bytes, so
// every valid 802.15.4 frame's FCS must check. (What the dissectors above
// 802.15.4 make of the random MAC payload is theirs.)
std::string TreeMismatch(const Payload& payload, bool btleExProbe, const std::vector<std::string>& columns)
{
    std::string mismatch = MalformedMismatch(payload, Contains(Column(columns, kMalformed), kOaiMalformed));
    if (!mismatch.empty())
        return mismatch;
    if (!Column(columns, kDissectorBug).empty())
        return "dissector bug";
    const auto channel = oaihdrfuzz::ShownChannel(payload.bytes);
    if (Column(columns, kChannel) != (channel ? std::to_string(*channel) : std::string()))
        return "channel shown as '" + Column(columns, kChannel) + "'";
    const std::string rfChannel =
        HandedToBtleRf(payload, btleExProbe)
            ? std::to_string(oaiformat::BtleRfChannel(payload.bytes[oaiformat::ble::kChannel]))
            : std::string();
    if (Column(columns, kBtleRfChannel) != rfChannel)
        return "btle_rf channel shown as '" + Column(columns, kBtleRfChannel) + "', not '" + rfChannel + "'";
    if (payload.origin == Origin::Valid && payload.bytes[0] != 2 && Column(columns, kFcsOk) != Flag(true))
        return "802.15.4 FCS not good: the radio frame was not handed over whole";
    return {};
}

std::string SummaryMismatch(const Payload& payload, bool btleExProbe, const std::vector<std::string>& columns)
{
    const std::string info = Column(columns, kInfo);
    std::string mismatch = MalformedMismatch(
        payload, Column(columns, kProtocol) == kOaiProtocolColumn && Contains(info, kMalformedInfo));
    if (!mismatch.empty())
        return mismatch;
    if (Contains(info, "Dissector bug"))
        return "dissector bug";
    if (HandedToBtleRf(payload, btleExProbe) && Column(columns, kProtocol) == kOaiProtocolColumn)
        return "BLE frame not handed to btle_rf";
    if (payload.origin == Origin::Valid && payload.bytes[0] != 2 && Contains(info, "Bad FCS"))
        return "802.15.4 FCS not good: the radio frame was not handed over whole";
    return {};
}

class OaihdrFuzzTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testbed::TsharkInstalled())
            GTEST_SKIP() << "tshark is not installed";
    }
};

struct TsharkRun {
    bool btleExProbe;  // in the field there is none; the tests' probe takes each BLE frame with its context
    bool tree;
};

void PrintTo(const TsharkRun& run, std::ostream* os)
{
    *os << (run.btleExProbe ? "btle_ex probe" : "no btle_ex") << ", " << (run.tree ? "tree" : "summary");
}

class OaihdrFuzzTsharkTest : public OaihdrFuzzTest, public ::testing::WithParamInterface<TsharkRun> {};

TEST_P(OaihdrFuzzTsharkTest, DissectsEveryFrameAndMarksExactlyTheCutShortOnes)
{
    const TsharkRun run = GetParam();
    std::vector<std::string> plugins = {oaihdrtest::PluginFile()};
    if (run.btleExProbe)
        plugins.push_back(oaihdrtest::ProbePluginFile());
    TsharkHome home(plugins);
    ASSERT_TRUE(home.ok());
    const std::size_t frames = Frames();
    const auto payloads = oaihdrfuzz::GeneratePayloads(frames, Seed());
    const std::string capture = WriteCapture(home, "fuzz.pcap", payloads);
    ASSERT_FALSE(capture.empty());

    std::vector<std::string> args = {"-n", "-r", capture};
    if (run.tree) {
        args.insert(args.end(), {"-T", "fields", "-E", "occurrence=f"});
        for (const auto& field : Fields())
            args.insert(args.end(), {"-e", field});
    } else {
        args.insert(args.end(), {"-T", "tabs", "-o", kSummaryColumns});
    }
    const ProcessResult result = home.Tshark(args);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");

    const auto lines = run.tree ? Split(result.out, '\n') : SummaryLines(Split(result.out, '\n'));
    ASSERT_EQ(lines.size(), payloads.size()) << "not every frame was printed";
    std::size_t mismatches = 0;
    std::size_t cutShort = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto columns = Split(lines[i], '\t');
        ASSERT_EQ(Trimmed(Column(columns, run.tree ? std::size_t{kNumber} : std::size_t{kSummaryNumber})), std::to_string(i + 1))
            << "frames printed out of order";
        cutShort += oaihdrfuzz::HeaderCutShort(payloads[i].bytes);
        const std::string mismatch =
            run.tree ? TreeMismatch(payloads[i], run.btleExProbe, columns)
                     : SummaryMismatch(payloads[i], run.btleExProbe, columns);
        if (!mismatch.empty() && ++mismatches <= 10)
            ADD_FAILURE() << "frame " << i + 1 << " of seed " << Seed() << " ("
                          << OriginName(payloads[i].origin) << ", payload " << HexText(payloads[i].bytes)
                          << "): " << mismatch << "\n  printed: " << lines[i];
    }
    EXPECT_EQ(mismatches, 0u);
    RecordProperty("frames", static_cast<int>(lines.size()));
    RecordProperty("cut_short", static_cast<int>(cutShort));
    // Both kinds of frame were there in numbers: the checks above meant something.
    EXPECT_GT(cutShort, frames / 10);
    EXPECT_LT(cutShort, frames - frames / 10);
}

INSTANTIATE_TEST_SUITE_P(Runs, OaihdrFuzzTsharkTest,
                         ::testing::Values(TsharkRun{false, true}, TsharkRun{true, true}, TsharkRun{false, false},
                                           TsharkRun{true, false}),
                         [](const auto& info) {
                             return std::string(info.param.btleExProbe ? "WithBtleExProbe" : "WithoutBtleEx") +
                                    (info.param.tree ? "Tree" : "Summary");
                         });

// Memcheck's findings, from its XML report: how many in all, and those with
// a frame of the plug-in in their stack (kind and first function).
struct MemcheckFindings {
    std::size_t total = 0;
    std::vector<std::string> inPlugin;
};

MemcheckFindings ParseMemcheckXml(const std::string& xml)
{
    MemcheckFindings findings;
    const auto tagged = [](const std::string& text, const std::string& tag, std::size_t from) {
        const std::string open = "<" + tag + ">";
        const std::size_t begin = text.find(open, from);
        if (begin == std::string::npos)
            return std::string();
        const std::size_t end = text.find("</" + tag + ">", begin);
        return text.substr(begin + open.size(), end == std::string::npos ? std::string::npos
                                                                       : end - begin - open.size());
    };
    for (std::size_t at = xml.find("<error>"); at != std::string::npos; at = xml.find("<error>", at + 1)) {
        ++findings.total;
        const std::string error = tagged(xml, "error", at);
        for (std::size_t obj = error.find("<obj>"); obj != std::string::npos; obj = error.find("<obj>", obj + 1)) {
            const std::string path = tagged(error, "obj", obj);
            if (path.size() >= 10 && path.compare(path.size() - 10, 10, "/oaihdr.so") == 0) {
                findings.inPlugin.push_back(tagged(error, "kind", 0) + " in " + tagged(error, "fn", 0));
                break;
            }
        }
    }
    return findings;
}

// With the whole tree (-V), so that every item is built, and without one;
// BLE frames to the "btle_ex" probe, and without it through btle_rf.
class OaihdrMemcheckTest : public OaihdrFuzzTest, public ::testing::WithParamInterface<TsharkRun> {};

TEST_P(OaihdrMemcheckTest, MemcheckFindsNoErrorInThePlugin)
{
    const bool tree = GetParam().tree;
    const std::string valgrind = OAIHDR_FUZZ_VALGRIND;
    if (valgrind.empty() || access(valgrind.c_str(), X_OK) != 0)
        GTEST_SKIP() << "valgrind is not installed";
    std::vector<std::string> plugins = {oaihdrtest::PluginFile()};
    if (GetParam().btleExProbe)
        plugins.push_back(oaihdrtest::ProbePluginFile());
    TsharkHome home(plugins);
    ASSERT_TRUE(home.ok());
    const auto payloads = oaihdrfuzz::GeneratePayloads(kValgrindFrames, Seed());
    const std::string capture = WriteCapture(home, "memcheck.pcap", payloads);
    ASSERT_FALSE(capture.empty());
    const std::string report = home.Path("memcheck.xml");

    std::vector<std::string> argv = {valgrind, "--tool=memcheck", "--leak-check=full",
                                     "--error-exitcode=99", "--xml=yes", "--xml-file=" + report,
                                     OAIHDR_TSHARK, "-n", "-r", capture};
    if (tree)
        argv.push_back("-V");
    else
        argv.insert(argv.end(), {"-T", "tabs", "-o", kSummaryColumns});
    // A plain malloc behind each of libwireshark's per-frame allocations, so
    // that memcheck sees the bounds of the BleContext handed to "btle_ex".
    const ProcessResult result = testbed::RunProgram(
        testbed::AsUnprivilegedUser(argv),
        {"HOME=" + home.dir(), "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C",
         "WIRESHARK_DEBUG_WMEM_OVERRIDE=simple", "G_SLICE=always-malloc"});

    const MemcheckFindings findings = ParseMemcheckXml(testbed::ReadFile(report));
    // 99 is memcheck's own verdict on errors anywhere; those outside the
    // plug-in (libwireshark's and glib's start-up) are not this test's.
    ASSERT_TRUE(result.exitStatus == 0 || (result.exitStatus == 99 && findings.total > 0))
        << "exit " << result.exitStatus << "\n" << result.err;
    for (const auto& finding : findings.inPlugin)
        ADD_FAILURE() << "memcheck: " << finding;
    RecordProperty("memcheck_errors_outside_plugin", static_cast<int>(findings.total - findings.inPlugin.size()));

    std::size_t printed = 0;
    for (const auto& line : Split(result.out, '\n'))
        printed += !tree || line.rfind("Frame ", 0) == 0;
    EXPECT_EQ(printed, payloads.size());
    EXPECT_TRUE(Contains(result.out, tree ? "Orvanta Adapter Information" : kOaiProtocolColumn))
        << "plug-in not loaded";
}

INSTANTIATE_TEST_SUITE_P(Runs, OaihdrMemcheckTest,
                         ::testing::Values(TsharkRun{true, true}, TsharkRun{true, false}, TsharkRun{false, true},
                                           TsharkRun{false, false}),
                         [](const auto& info) {
                             return std::string(info.param.btleExProbe ? "WithBtleExProbe" : "WithoutBtleEx") +
                                    (info.param.tree ? "Tree" : "Summary");
                         });

}  // namespace
