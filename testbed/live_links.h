// SPDX-License-Identifier: BSD-3-Clause
// The one set-up of live links for tests, benchmarks and load runs: a
// namespace of the caller's own (the calling thread, and every thread it
// starts afterwards, is in it) with the library initialised, and in it
//   board ports: veth pairs board<i> / peer<i>; the near end is described as
//                a board's RNDIS port and discovered, traffic comes from the far end;
//   TAP adapters: tap devices tap<i>, described as TAP-Windows adapters and
//                discovered; TapPort(TapName(i)) is the far end;
//   departed boards: gone<i>, discovered once and deleted since; their records
//                stay in the registry, ahead of those made afterwards.
// The descriptions are real interface aliases: libpcap on Linux gives these
// devices none, and discovery then reads the alias.
#ifndef CAPBRIDGE_TESTBED_LIVE_LINKS_H
#define CAPBRIDGE_TESTBED_LIVE_LINKS_H

#include <memory>
#include <string>
#include <vector>

#include "capbridge.h"
#include "test_namespace.h"

namespace testbed {

constexpr const char* kBoardDescription = " QAV RNDIS PORT ";
constexpr const char* kTapAdapterDescription = "TAP-Windows Adapter V9";

std::string BoardName(int index);
std::string PeerName(int index);
std::string TapName(int index);
std::string DepartedName(int index);

class LiveLinks {
public:
    // Makes the links and discovers them; with departed > 0, that many boards
    // were discovered and left before. Check available(), then ok().
    explicit LiveLinks(int boards = 0, int departed = 0, int taps = 0);
    // Closes every interface, tears the library down, deletes the namespace.
    ~LiveLinks();
    LiveLinks(const LiveLinks&) = delete;
    LiveLinks& operator=(const LiveLinks&) = delete;

    // False where namespaces cannot be made (no root, no /dev/net/tun): skip.
    bool available() const { return available_; }
    bool ok() const { return available_ && error_.empty(); }
    const std::string& error() const { return error_; }

    int boards() const { return static_cast<int>(boards_.size()); }
    const InterfaceEntry& Board(int index) const { return boards_.at(index); }
    const InterfaceEntry& Tap(int index) const { return taps_.at(index); }
    std::vector<std::string> PeerNames() const;
    TestNamespace& Namespace() { return *ns_; }

    // Makes board port index (again, after it was deleted: it keeps its
    // record and ID, or for the first time: discovery lists it from now on).
    bool MakeBoard(int index);
    // A tap device with this alias (none for an empty one), not discovered.
    bool MakeTap(const std::string& name, const std::string& alias = "");

    // Opens every board port with the consumer attached first, so that no
    // frame is captured before the consumer is there.
    bool OpenBoards(FrameConsumer consumer);
    // Closes every discovered interface, also one whose loop still runs.
    void CloseAll();

private:
    bool MakeDeparted(int departed);
    std::vector<InterfaceEntry> Discover(InterfaceEntry* (*list)(int32_t*),
                                         const std::string& prefix, int expected);

    bool available_ = false;
    std::unique_ptr<TestNamespace> ns_;
    std::vector<InterfaceEntry> boards_;
    std::vector<InterfaceEntry> taps_;
    std::vector<char*> namesToFree_;
    std::string error_;
};

}  // namespace testbed

#endif
