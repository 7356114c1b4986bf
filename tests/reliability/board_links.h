// Many veth pairs in a namespace of the caller's own: the near end of each
// ("rl<i>") is listed by discovery as a board's port, the far end ("rp<i>") is
// where traffic comes from. Usable from a test and from a benchmark program.
#ifndef CAPBRIDGE_RELIABILITY_BOARD_LINKS_H
#define CAPBRIDGE_RELIABILITY_BOARD_LINKS_H

#include <memory>
#include <string>
#include <vector>

#include "capbridge.h"
#include "test_namespace.h"

namespace reliability {

class BoardLinks {
public:
    // Makes the pairs, initialises the library and discovers them; error()
    // says what failed. The calling thread (and every thread it starts
    // afterwards) is in the namespace. With departed > 0, that many boards
    // were discovered first and have left the system since: their records
    // stay in the registry, ahead of the ones of these pairs.
    explicit BoardLinks(int count, int departed = 0);
    // Closes every interface, tears the library down, deletes the namespace.
    ~BoardLinks();
    BoardLinks(const BoardLinks&) = delete;
    BoardLinks& operator=(const BoardLinks&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    int count() const { return static_cast<int>(entries_.size()); }

    const InterfaceEntry& Entry(int index) const { return entries_.at(index); }
    static std::string NearName(int index) { return "rl" + std::to_string(index); }
    static std::string PeerName(int index) { return "rp" + std::to_string(index); }
    static std::string DepartedName(int index) { return "rd" + std::to_string(index); }
    std::vector<std::string> PeerNames() const;
    testbed::TestNamespace& Namespace() { return *ns_; }

    // Makes pair index again after it was deleted (it keeps its record and ID).
    bool Recreate(int index);
    // Adds the pair index as a further board's port; discovery lists it from now on.
    bool AddPair(int index);

    // Opens every interface with the consumer attached first, so that no
    // frame is captured before the consumer is there.
    bool OpenAll(FrameConsumer consumer);
    void CloseAll();

private:
    bool DiscoverDeparted(int departed);

    std::unique_ptr<testbed::TestNamespace> ns_;
    std::vector<InterfaceEntry> entries_;
    std::vector<char*> namesToFree_;
    std::string error_;
};

// One "ip -batch" run inside the namespace: many devices in one go.
bool RunIpBatch(const std::vector<std::string>& commands);

}  // namespace reliability

#endif
