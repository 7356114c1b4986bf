// SPDX-License-Identifier: BSD-3-Clause
// capbridge.dll over Wine's real wpcap.dll on real tap devices, in a network
// namespace that in_namespace.sh makes for this program: discovery (through
// the wpcap.dll test double that gives the taps the boards' descriptions),
// open and close, each send read back byte for byte from the tap's
// descriptor on the Linux side, and a blocking capture closed from another
// thread. Wine's wpcap delivers no captured frames, so no consumer runs.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "capbridge.h"
#include "capbridge_exports.h"
#include "frame_vectors.h"
#include "reference_fcs.h"
#include "tap_frames.h"

namespace {

using capturetest::Bytes;
using capturetest::Concat;
using capturetest::BytesFromHex;
using capturetest::Text;
using capturetest::WithoutChecksum;

constexpr const char* kBoardTap = "qavboard0";
constexpr const char* kAdapterTap = "tapwin0";
// A consumer compiled from the header's type; Wine's wpcap never delivers to it.
std::remove_pointer_t<FrameConsumer> ReleasingConsumer;
void ReleasingConsumer(int32_t, uint8_t* frame, uint16_t) { std::free(frame); }

const std::string kDescriptions =
    std::string(kBoardTap) + "= QAV RNDIS PORT \n" + kAdapterTap + "=TAP-Windows Adapter V9\n";

class WineWpcap : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(wintest::TapsReady()) << "the taps' stream did not start";
        ASSERT_TRUE(SetEnvironmentVariableA("PCAP_DECORATOR", kDescriptions.c_str()));
        // Loaded once for the process: loaded again, its import of wpcap.dll
        // would bind to Wine's own, which the double keeps loaded.
        static const HMODULE dll = LoadLibraryA("capbridge.dll");
        ASSERT_NE(dll, nullptr) << "LoadLibrary failed: " << GetLastError();
        ASSERT_TRUE(lib_.Bind(dll).empty());
        lib_.InitializePCAPAccess();
        initialized_ = true;
    }
    void TearDown() override {
        if (initialized_) {
            for (const InterfaceEntry& entry : Listed()) lib_.CloseInterfaceToPCAP(&entry);
            lib_.DestroyPCAPAccess();
        }
        // Each test lists a device once, which registers it: every name is ours.
        for (size_t i = 0; i < lists_.size(); ++i) {
            for (int32_t j = 0; j < counts_[i]; ++j) std::free(lists_[i][j].name);
            std::free(lists_[i]);
        }
    }

    // The one board or TAP adapter that discovery lists.
    const InterfaceEntry* Only(decltype(&GetListOfQAVRNDISDevices) discovery) {
        int32_t count = -1;
        InterfaceEntry* list = discovery(&count);
        if (!list) return nullptr;
        lists_.push_back(list);
        counts_.push_back(count);
        return count == 1 ? list : nullptr;
    }
    const InterfaceEntry* Board() { return Only(lib_.GetListOfQAVRNDISDevices); }
    const InterfaceEntry* Adapter() { return Only(lib_.GetListOfLumenvaleInterfaces); }

    std::vector<InterfaceEntry> Listed() const {
        std::vector<InterfaceEntry> all;
        for (size_t i = 0; i < lists_.size(); ++i) all.insert(all.end(), lists_[i], lists_[i] + counts_[i]);
        return all;
    }

    wintest::CapbridgeExports lib_;
    bool initialized_ = false;
    std::vector<InterfaceEntry*> lists_;
    std::vector<int32_t> counts_;
};

TEST_F(WineWpcap, DiscoveryListsTheTapsByTheDescriptionsTheDoubleGives) {
    const InterfaceEntry* board = Board();
    const InterfaceEntry* adapter = Adapter();
    ASSERT_NE(board, nullptr);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(std::string(board->name).rfind("\\Device\\NPF_{", 0), 0u) << board->name;
    EXPECT_EQ(std::string(adapter->name).rfind("\\Device\\NPF_{", 0), 0u) << adapter->name;
    EXPECT_STRNE(board->name, adapter->name);
    EXPECT_NE(board->id, adapter->id);

    // Without its description the board is no longer listed.
    ASSERT_TRUE(SetEnvironmentVariableA("PCAP_DECORATOR", (std::string(kBoardTap) + "\n").c_str()));
    int32_t count = -1;
    EXPECT_EQ(lib_.GetListOfQAVRNDISDevices(&count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(WineWpcap, OpenAndCloseTrackTheHandle) {
    const InterfaceEntry* adapter = Adapter();
    ASSERT_NE(adapter, nullptr);
    const Bytes frame = Concat({capturetest::kHeader802154, Text("open")});
    EXPECT_EQ(lib_.IsInterfaceOpen(adapter), 0);
    EXPECT_EQ(lib_.SendPacketsToPCAPDirectly(adapter, frame.data(), int32_t(frame.size())), 0);
    ASSERT_EQ(lib_.OpenInterfaceToPCAP(adapter), 1);
    EXPECT_EQ(lib_.IsInterfaceOpen(adapter), 1);
    EXPECT_EQ(lib_.CloseInterfaceToPCAP(adapter), 1);
    EXPECT_EQ(lib_.IsInterfaceOpen(adapter), 0);
    EXPECT_EQ(lib_.CloseInterfaceToPCAP(adapter), 0);
    EXPECT_EQ(lib_.SendPacketsToPCAPDirectly(adapter, frame.data(), int32_t(frame.size())), 0);
    EXPECT_EQ(wintest::NextFrameFrom(kAdapterTap, std::chrono::milliseconds(300)), std::nullopt)
        << "a closed interface sent a frame";
    // Opened again after the close, it sends.
    ASSERT_EQ(lib_.OpenInterfaceToPCAP(adapter), 1);
    EXPECT_EQ(lib_.SendPacketsToPCAPDirectly(adapter, frame.data(), int32_t(frame.size())), 1);
    EXPECT_EQ(wintest::NextFrameFrom(kAdapterTap), frame);
}

enum class Send { Wrapped, NoCrc, Directly };

TEST_F(WineWpcap, EachSendPutsExactlyItsFrameOnTheTap) {
    const InterfaceEntry* adapter = Adapter();
    ASSERT_NE(adapter, nullptr);
    ASSERT_EQ(lib_.OpenInterfaceToPCAP(adapter), 1);

    const Bytes digits = Text("123456789");
    Bytes radio(127);
    for (size_t i = 0; i < radio.size(); ++i) radio[i] = static_cast<uint8_t>(i * 37 + 11);
    const Bytes fff1 = Concat({BytesFromHex("ffffffffffff 020000000001 fff1"), radio});
    Bytes wrongChecksum = capturetest::kKernelEchoRequest;
    wrongChecksum[42] = 0x12;
    wrongChecksum[43] = 0x34;
    struct Case {
        const char* name;
        Send send;
        Bytes packet;
        int32_t type;
        int32_t result;
        std::vector<Bytes> frames;
    };
    const std::vector<Case> cases = {
        {"check value behind the digits", Send::Wrapped, digits, 0, 1,
         {Concat({capturetest::kHeader802154, digits, BytesFromHex("8921")})}},
        {"127-byte radio frame", Send::Wrapped, radio, 0, 1,
         {Concat({capturetest::kHeader802154, testbed::WithReferenceFcs(radio)})}},
        {"echo request, checksum zeroed", Send::Wrapped, WithoutChecksum(capturetest::kKernelEchoRequest), 1, 1,
         {Concat({capturetest::kHeaderIpv6, capturetest::kKernelEchoRequest})}},
        {"type 2 sends nothing", Send::Wrapped, digits, 2, 1, {}},
        {"IPv6 too short for its checksum", Send::Wrapped, Bytes(43, 0x60), 1, 0, {}},
        {"no FCS: sent as built", Send::NoCrc, digits, 0, 1, {Concat({capturetest::kHeader802154, digits})}},
        {"no checksum: packet untouched", Send::NoCrc, wrongChecksum, 1, 1,
         {Concat({capturetest::kHeaderIpv6, wrongChecksum})}},
        {"a complete 0xFFF1 frame", Send::Directly, fff1, 0, 1, {fff1}},
    };
    uint8_t markers = 0;
    for (const Case& c : cases) {
        const int32_t length = int32_t(c.packet.size());
        int32_t result = -1;
        switch (c.send) {
            case Send::Wrapped: result = lib_.SendPacketsToPCAP(adapter, c.packet.data(), length, c.type); break;
            case Send::NoCrc:
                result = lib_.SendPacketsToPCAPNoCRCCalcualtion(adapter, c.packet.data(), length, c.type);
                break;
            case Send::Directly: result = lib_.SendPacketsToPCAPDirectly(adapter, c.packet.data(), length); break;
        }
        EXPECT_EQ(result, c.result) << c.name;
        // A marker behind each send: what arrives before it is the send's.
        const Bytes marker = Concat({capturetest::kHeader802154, Text("MARK"), Bytes{++markers}});
        EXPECT_EQ(lib_.SendPacketsToPCAPDirectly(adapter, marker.data(), int32_t(marker.size())), 1);
        std::vector<Bytes> wire;
        for (auto frame = wintest::NextFrameFrom(kAdapterTap); frame != marker;
             frame = wintest::NextFrameFrom(kAdapterTap)) {
            if (!frame) {
                ADD_FAILURE() << c.name << ": the marker frame never arrived";
                break;
            }
            wire.push_back(*frame);
        }
        EXPECT_EQ(wire, c.frames) << c.name;
    }
}

// Wine 8's pcap_loop is a stub that fails at once, so the capture call
// returns by itself here; on Npcap it blocks until the close. Either way the
// close from another thread must close the interface and the call must end.
TEST_F(WineWpcap, CloseFromAnotherThreadEndsTheCaptureAndClosesTheInterface) {
    const InterfaceEntry* board = Board();
    ASSERT_NE(board, nullptr);
    lib_.AttachToInterface(board, &ReleasingConsumer);
    ASSERT_EQ(lib_.OpenInterfaceToPCAP(board), 1);
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> end = ended->get_future();
    std::thread loop([capture = lib_.StartPacketCapturingBlocking, board, ended] {
        capture(board);
        ended->set_value();
    });
    end.wait_for(std::chrono::milliseconds(300));  // time to block in wpcap, where it can
    const bool blocked = end.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
    EXPECT_EQ(lib_.CloseInterfaceStartedWithCapturingBlocking(board), 1);
    if (end.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        loop.detach();  // it still runs in the DLL: leave it alone
        initialized_ = false;
        FAIL() << "the capture call did not end after the close";
    }
    loop.join();
    EXPECT_EQ(lib_.IsInterfaceOpen(board), 0);
    EXPECT_EQ(lib_.CloseInterfaceStartedWithCapturingBlocking(board), 0);
    const Bytes frame = Concat({capturetest::kHeader802154, Text("closed")});
    EXPECT_EQ(lib_.SendPacketsToPCAPDirectly(board, frame.data(), int32_t(frame.size())), 0);
    RecordProperty("capture_blocked_until_the_close", blocked ? "yes" : "no (wpcap's loop failed)");
}

}  // namespace
