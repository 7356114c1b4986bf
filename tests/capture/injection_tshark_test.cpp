// SPDX-License-Identifier: BSD-3-Clause
// Wireshark's own ICMPv6 dissector judges the checksums of frames the library
// sent, read back from the link into a capture file.
#include <pcap/pcap.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <sstream>

#include "capture_fixture.h"
#include "frame_vectors.h"
#include "icmpv6_reference.h"

namespace capturetest {
namespace {

// Sends ICMPv6 echo requests through the library over a test link, reads the frames back at the
// peer, writes them to a capture file and compares tshark's checksum verdicts with an expected
// list. EchoRequest builds each packet with a zeroed checksum field, WriteCapture stores what was
// read, and Output collects what tshark prints. Frame order carries the meaning: the control is
// sent last, so its verdict must be the last line.
bool HaveTshark() { return testbed::TestNamespace::Run("command -v tshark"); }

std::string Output(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
    pclose(pipe);
    return text;
}

bool WriteCapture(const std::string& path, const std::vector<Frame>& frames) {
    // The Ethernet link type has to match the frames, which still carry their link header.
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65536);
    if (!dead) return false;
    pcap_dumper_t* dumper = pcap_dump_open(dead, path.c_str());
    if (!dumper) {
        pcap_close(dead);
        return false;
    }
    for (const Frame& frame : frames) {
        pcap_pkthdr header{};
        header.caplen = header.len = static_cast<bpf_u_int32>(frame.size());
        pcap_dump(reinterpret_cast<u_char*>(dumper), &header, frame.data());
    }
    pcap_dump_close(dumper);
    pcap_close(dead);
    return true;
}

Bytes EchoRequest(std::mt19937& random, size_t dataLength) {
    // 48 is the 40-byte IPv6 header plus the 8-byte ICMPv6 header. Random bytes go in first, so
    // the fixed fields must be written after them. With dataLength 1000 the message length is
    // 1008, stored as 0x03 and 0xf0.
    Bytes packet(48 + dataLength);
    for (auto& byte : packet) byte = static_cast<uint8_t>(random());
    const size_t messageLength = 8 + dataLength;
    packet[0] = 0x60;
    packet[1] = packet[2] = packet[3] = 0;
    packet[4] = uint8_t(messageLength >> 8);
    packet[5] = uint8_t(messageLength);
    packet[6] = 58;
    packet[7] = 64;
    packet[8] = 0xfd;  // unique local addresses
    packet[24] = 0xfd;
    packet[40] = 128;
    packet[41] = 0;
    packet[42] = packet[43] = 0;
    return packet;
}

class InjectionSeenByTshark : public CaptureLinks {};

TEST_F(InjectionSeenByTshark, AcceptsEveryComputedChecksumAndRejectsAWrongOne) {
    if (!HaveTshark()) GTEST_SKIP() << "tshark is not installed";
    SetUpLinks(1);
    if (!LinksReady()) return;
    ASSERT_EQ(OpenInterfaceToPCAP(&Entry(0)), 1);

    std::mt19937 random(9);
    std::vector<Bytes> packets = {WithoutChecksum(kKernelEchoRequest)};
    for (size_t dataLength : {0, 1, 2, 13, 64, 255, 1000}) packets.push_back(EchoRequest(random, dataLength));
    for (const Bytes& packet : packets)
        ASSERT_EQ(SendPacketsToPCAP(&Entry(0), packet.data(), int32_t(packet.size()), 1), 1);
    // The control: sent without a checksum, so its checksum field stays wrong.
    const Bytes control = EchoRequest(random, 20);
    ASSERT_EQ(SendPacketsToPCAPNoCRCCalcualtion(&Entry(0), control.data(), int32_t(control.size()), 1), 1);

    std::vector<Frame> wire;
    // One frame more than packets, for the control.
    while (wire.size() < packets.size() + 1) {
        auto frame = Peer(0).Read();
        ASSERT_TRUE(frame) << "only " << wire.size() << " frames arrived";
        wire.push_back(*frame);
    }
    // Skips the 14-byte Ethernet header and leaves the control out.
    for (size_t i = 0; i < packets.size(); ++i)
        EXPECT_TRUE(ReceiverAcceptsIcmpv6(wire[i].data() + 14, wire[i].size() - 14)) << i;

    const std::string path = "/tmp/capbridge_icmpv6_" + std::to_string(getpid()) + ".pcap";
    ASSERT_TRUE(WriteCapture(path, wire));
    const std::string verdicts =
        Output("tshark -n -r " + path + " -T fields -e icmpv6.checksum.status 2>/dev/null");
    std::remove(path.c_str());
    std::string expected;
    for (size_t i = 0; i < packets.size(); ++i) expected += "1\n";  // Good
    expected += "0\n";                                               // Bad
    // Eight 1 lines and one 0 line; a missing tshark line fails this too.
    EXPECT_EQ(verdicts, expected);
}

}  // namespace
}  // namespace capturetest
