// SPDX-License-Identifier: BSD-3-Clause
// What a careless host may hand the library: entries that name no interface
// (null, unknown IDs, entries kept from an earlier initialisation), closed
// interfaces, sends without bytes or with negative lengths, null capture
// files, a null count. Each call must fail plainly (0, null, or nothing),
// touch no other interface and put nothing on the wire.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "live_links.h"
#include "frame_port.h"
#include "interface_registry.h"
#include "stream_ledger.h"

namespace reliability {
namespace {

using namespace testbed;

using Bytes = std::vector<uint8_t>;

struct Call {
    const char* name;
    std::function<int32_t(const InterfaceEntry*)> invoke;
    bool needsOpen;  // refused on a closed interface too
};

// An 802.15.4 frame, an ICMPv6 echo request and a complete frame, so that
// each send would put something on the wire if it went through.
const Bytes& Packet() {
    static const Bytes packet = [] {
        Bytes bytes(64, 0);
        bytes[0] = 0x60;
        bytes[5] = 24;  // payload length
        bytes[6] = 58;  // ICMPv6
        bytes[40] = 128;
        return bytes;
    }();
    return packet;
}

int32_t Sent(int32_t (*send)(const InterfaceEntry*, const uint8_t*, int32_t, int32_t),
             const InterfaceEntry* entry, int32_t type) {
    return send(entry, Packet().data(), static_cast<int32_t>(Packet().size()), type);
}

// Every export that takes an entry, as the host would call it on a good one.
std::vector<Call> EveryEntryCall() {
    std::vector<Call> calls = {
        {"IsInterfaceOpen", [](const InterfaceEntry* e) { return IsInterfaceOpen(e); }, true},
        {"CloseInterfaceToPCAP", [](const InterfaceEntry* e) { return CloseInterfaceToPCAP(e); }, true},
        {"CloseInterfaceStartedWithCapturingBlocking",
         [](const InterfaceEntry* e) { return CloseInterfaceStartedWithCapturingBlocking(e); }, true},
        {"StartPacketCapturingBlocking",
         [](const InterfaceEntry* e) {
             StartPacketCapturingBlocking(e);  // must return at once
             return 0;
         },
         true},
        {"SendPacketsToPCAPDirectly",
         [](const InterfaceEntry* e) {
             return SendPacketsToPCAPDirectly(e, Packet().data(), static_cast<int32_t>(Packet().size()));
         },
         true},
        {"DisableAllServicesOnInterface",
         [](const InterfaceEntry* e) { return DisableAllServicesOnInterface(e); }, false},
        {"DisableAllServicesOnInterfaceExceptIPV6",
         [](const InterfaceEntry* e) { return DisableAllServicesOnInterfaceExceptIPV6(e); }, false},
        {"RestoreAllServicesOnInterface",
         [](const InterfaceEntry* e) { return RestoreAllServicesOnInterface(e); }, false},
        {"GetTypeOfInterface", [](const InterfaceEntry* e) { return GetTypeOfInterface(e); }, false},
    };
    for (int32_t type : {0, 1, 2}) {
        calls.push_back({"SendPacketsToPCAP",
                         [type](const InterfaceEntry* e) { return Sent(SendPacketsToPCAP, e, type); }, true});
        calls.push_back({"SendPacketsToPCAPNoCRCCalcualtion",
                         [type](const InterfaceEntry* e) {
                             return Sent(SendPacketsToPCAPNoCRCCalcualtion, e, type);
                         },
                         true});
    }
    return calls;
}

class HostMisuse : public ::testing::Test {
protected:
    void SetUp() override {
        links_ = std::make_unique<LiveLinks>(2);
        if (!links_->available()) GTEST_SKIP() << links_->error();
        ASSERT_TRUE(links_->ok()) << links_->error();
        for (int i = 0; i < 2; ++i) {
            wires_.push_back(std::make_unique<testbed::RawPort>(PeerName(i)));
            ASSERT_TRUE(wires_.back()->ok());
        }
    }
    void TearDown() override {
        wires_.clear();
        links_.reset();
        StreamLedger::Instance().Reset();
    }

    // Every frame that reached either peer since the last look.
    size_t FramesOnTheWire() {
        size_t frames = 0;
        for (auto& wire : wires_) frames += wire->Drain(std::chrono::milliseconds(200)).size();
        return frames;
    }

    // Each call on each entry gives 0 (and the void ones return).
    void ExpectEveryCallRefuses(const std::vector<InterfaceEntry>& entries, bool includeNull) {
        std::vector<const InterfaceEntry*> targets;
        for (const InterfaceEntry& entry : entries) targets.push_back(&entry);
        if (includeNull) targets.push_back(nullptr);
        for (const InterfaceEntry* target : targets)
            for (const Call& call : EveryEntryCall())
                EXPECT_EQ(call.invoke(target), 0)
                    << call.name << " on " << (target ? std::to_string(target->id) : "null");
        for (const InterfaceEntry* target : targets) {
            AttachToInterface(target, &StreamLedger::Consume);  // nothing to attach to
            EXPECT_EQ(OpenInterfaceToPCAP(target), 0) << (target ? target->id : -1);
        }
    }

    std::unique_ptr<LiveLinks> links_;
    std::vector<std::unique_ptr<testbed::RawPort>> wires_;
};

TEST_F(HostMisuse, EntriesThatNameNoInterfaceAreRefusedByEveryCallAndTouchNoOther) {
    const InterfaceEntry& real = links_->Board(0);
    std::string otherName = BoardName(1);
    const std::vector<InterfaceEntry> strangers = {
        {real.name, 4711},      // a real name does not help: the ID decides
        {nullptr, 2},           // the next ID, not given out yet
        {real.name, -1},
        {otherName.data(), INT32_MIN},
        {nullptr, INT32_MAX},
    };
    ExpectEveryCallRefuses(strangers, true);
    EXPECT_EQ(IsInterfaceOpen(&links_->Board(0)), 0);
    EXPECT_EQ(IsInterfaceOpen(&links_->Board(1)), 0);
    EXPECT_EQ(FramesOnTheWire(), 0u);

    // None of the attaches above reached a real interface.
    for (int i = 0; i < 2; ++i) {
        capbridge::InterfaceRecord* record = capbridge::FindInterfaceRecord(&links_->Board(i));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->consumer.load(), nullptr) << i;
    }
}

TEST_F(HostMisuse, ClosedInterfacesRefuseEveryCallThatNeedsAnOpenOne) {
    // Never opened, then opened and closed again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "never opened" : "closed again");
        if (round == 1) {
            ASSERT_EQ(OpenInterfaceToPCAP(&links_->Board(0)), 1);
            ASSERT_EQ(CloseInterfaceToPCAP(&links_->Board(0)), 1);
        }
        for (const Call& call : EveryEntryCall()) {
            if (!call.needsOpen) continue;
            EXPECT_EQ(call.invoke(&links_->Board(0)), 0) << call.name;
        }
        EXPECT_EQ(FramesOnTheWire(), 0u);
    }
    // The interface itself is unharmed.
    ASSERT_EQ(OpenInterfaceToPCAP(&links_->Board(0)), 1);
    const Bytes frame = TestFrame(1, 1);
    EXPECT_EQ(SendPacketsToPCAPDirectly(&links_->Board(0), frame.data(), int32_t(frame.size())), 1);
    EXPECT_EQ(FramesOnTheWire(), 1u);
}

TEST_F(HostMisuse, EntriesFromAnEarlierInitialisationResolveByIdAgainstTheNewRegistryOnly) {
    const InterfaceEntry kept0 = links_->Board(0);  // IDs 0 and 1, names that stay readable
    const InterfaceEntry kept1 = links_->Board(1);
    ASSERT_EQ(OpenInterfaceToPCAP(&kept0), 1);
    ASSERT_EQ(CloseInterfaceToPCAP(&kept0), 1);
    DestroyPCAPAccess();

    // Torn down: nothing resolves, discovery lists nothing.
    ExpectEveryCallRefuses({kept0, kept1}, true);
    int32_t count = 99;
    EXPECT_EQ(GetListOfQAVRNDISDevices(&count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(kept0.name, BoardName(0));

    // A new registry knows nothing until discovery registers again.
    InitializePCAPAccess();
    ExpectEveryCallRefuses({kept0, kept1}, true);
    EXPECT_EQ(FramesOnTheWire(), 0u);

    // Rediscovered with only the second port listed: it now bears ID 0, and
    // an old entry resolves by its ID alone, to that port.
    ASSERT_TRUE(links_->Namespace().SetAlias(BoardName(0), ""));
    InterfaceEntry* listed = GetListOfQAVRNDISDevices(&count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(listed[0].name, BoardName(1));
    EXPECT_EQ(listed[0].id, 0);
    std::free(listed[0].name);
    std::free(listed);
    EXPECT_EQ(OpenInterfaceToPCAP(&kept1), 0);  // ID 1 is not given out yet
    ASSERT_EQ(OpenInterfaceToPCAP(&kept0), 1);
    const Bytes frame = TestFrame(2, 2);
    EXPECT_EQ(SendPacketsToPCAPDirectly(&kept0, frame.data(), int32_t(frame.size())), 1);
    EXPECT_EQ(wires_[0]->Drain(std::chrono::milliseconds(200)).size(), 0u);
    EXPECT_EQ(wires_[1]->Drain(std::chrono::milliseconds(200)).size(), 1u);
    EXPECT_EQ(CloseInterfaceToPCAP(&kept0), 1);
}

TEST_F(HostMisuse, SendsWithoutBytesOrWithNegativeLengthsSendNothing) {
    const InterfaceEntry& entry = links_->Board(0);
    ASSERT_EQ(OpenInterfaceToPCAP(&entry), 1);
    const Bytes& packet = Packet();
    struct Shape {
        const char* name;
        const uint8_t* bytes;
        int32_t length;
    };
    const Shape shapes[] = {
        {"null, 1 byte", nullptr, 1},
        {"null, 60 bytes", nullptr, 60},
        {"null, INT32_MAX bytes", nullptr, INT32_MAX},
        {"null, -1", nullptr, -1},
        {"bytes, -1", packet.data(), -1},
        {"bytes, -60", packet.data(), -60},
        {"bytes, INT32_MIN", packet.data(), INT32_MIN},
    };
    using Send = int32_t (*)(const InterfaceEntry*, const uint8_t*, int32_t, int32_t);
    const std::pair<const char*, Send> wrapping[] = {
        {"SendPacketsToPCAP", SendPacketsToPCAP},
        {"SendPacketsToPCAPNoCRCCalcualtion", SendPacketsToPCAPNoCRCCalcualtion},
    };
    for (const Shape& shape : shapes) {
        for (const auto& [name, send] : wrapping)
            for (int32_t type : {0, 1, 2}) {
                // A type other than 0 and 1 sends nothing whatever the bytes
                // and reports 1 on an open interface.
                const int32_t expected = type == 2 ? 1 : 0;
                EXPECT_EQ(send(&entry, shape.bytes, shape.length, type), expected)
                    << name << " type " << type << ", " << shape.name;
            }
        EXPECT_EQ(SendPacketsToPCAPDirectly(&entry, shape.bytes, shape.length), 0) << shape.name;
    }
    EXPECT_EQ(FramesOnTheWire(), 0u);
    EXPECT_EQ(IsInterfaceOpen(&entry), 1);
    EXPECT_EQ(SendPacketsToPCAPDirectly(&entry, packet.data(), int32_t(packet.size())), 1);
    EXPECT_EQ(FramesOnTheWire(), 1u);
}

TEST_F(HostMisuse, NullCaptureFilesAndNullCountsAreHarmless) {
    const Bytes frame = {0x41, 0x88, 0x01, 0xFF, 0xFF, 0x00, 0x00};
    EXPECT_EQ(CreatePCAPCapture(nullptr), nullptr);
    EXPECT_EQ(AddPacketToPCAP802_15_4Capture(nullptr, frame.data(), int32_t(frame.size()), 1, 2), 0);
    EXPECT_EQ(AddPacketToPCAP802_15_4Capture(nullptr, nullptr, -1, -1, 0), 0);
    DestroyPCAPCapture(nullptr);
    // Bad arguments on a real file are the capture-file tests' business.

    // Without a count the host could not tell how long an array is: nothing
    // is listed, and nothing is registered.
    EXPECT_EQ(GetListOfQAVRNDISDevices(nullptr), nullptr);
    EXPECT_EQ(GetListOfLumenvaleInterfaces(nullptr), nullptr);
    const InterfaceEntry next{nullptr, 2};
    EXPECT_EQ(OpenInterfaceToPCAP(&next), 0);
}

}  // namespace
}  // namespace reliability
