/*
 * Builds a set of virtual board ports for a test and takes it down again. The constructor enters a
 * namespace, initialises the library, optionally registers boards that then vanish, makes the veth
 * pairs in one batch and keeps the ports that discovery lists in entries_. OpenAll, CloseAll and
 * count() work on that list alone. A constructor step that fails leaves its reason in error_.
 */
#include "board_links.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "pcap_decorator.h"

namespace reliability {
namespace {

constexpr const char* kBoardDescription = " QAV RNDIS PORT ";

std::vector<std::string> PairCommands(int index) {
    const std::string near = BoardLinks::NearName(index);
    const std::string peer = BoardLinks::PeerName(index);
    return {"link add " + near + " type veth peer name " + peer, "link set " + near + " up",
            "link set " + peer + " up"};
}

// Gives 12 for "rl12" and -1 for other prefixes such as "rd0", which keeps departed boards out of
// entries_.
int IndexOf(const char* name) {
    return std::strncmp(name, "rl", 2) == 0 ? std::atoi(name + 2) : -1;
}

}  // namespace

bool RunIpBatch(const std::vector<std::string>& commands) {
    char path[] = "/tmp/cbt_ipbatchXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return false;
    close(fd);
    {
        // The inner scope closes the stream, so the commands are flushed before ip reads the file.
        std::ofstream batch(path);
        for (const std::string& command : commands) batch << command << '\n';
    }
    const bool ran = testbed::TestNamespace::Run(std::string("ip -batch ") + path);
    std::remove(path);
    return ran;
}

BoardLinks::BoardLinks(int count, int departed) {
    if (!testbed::CanMakeNamespaces()) {
        error_ = "needs root and /dev/net/tun";
        return;
    }
    ns_ = std::make_unique<testbed::TestNamespace>();
    if (!ns_->ok()) {
        error_ = "cannot make the namespace " + ns_->name();
        return;
    }
    InitializePCAPAccess();
    if (departed > 0 && !DiscoverDeparted(departed)) {
        error_ = "cannot register the departed boards";
        return;
    }
    std::vector<std::string> commands;
    for (int i = 0; i < count; ++i) {
        for (std::string& command : PairCommands(i)) commands.push_back(std::move(command));
        pcap_decorator::SetDescription(NearName(i), kBoardDescription);
    }
    if (!RunIpBatch(commands)) {
        error_ = "cannot make the veth pairs";
        return;
    }
    int32_t listed = 0;
    InterfaceEntry* array = GetListOfQAVRNDISDevices(&listed);
    if (array) {
        for (int32_t i = 0; i < listed; ++i) {
            namesToFree_.push_back(array[i].name);  // newly registered: the copies are ours
            // The entry shares its name pointer with namesToFree_, so the name stays valid until
            // the destructor.
            if (IndexOf(array[i].name) >= 0) entries_.push_back(array[i]);
        }
        std::free(array);
    }
    // Sorts by number, so that with a full listing entry i is rl<i>; by text, rl10 would come
    // before rl2.
    std::sort(entries_.begin(), entries_.end(), [](const InterfaceEntry& a, const InterfaceEntry& b) {
        return IndexOf(a.name) < IndexOf(b.name);
    });
    if (static_cast<int>(entries_.size()) != count)
        error_ = "discovery listed " + std::to_string(entries_.size()) + " of " +
                 std::to_string(count) + " ports";
}

bool BoardLinks::DiscoverDeparted(int departed) {
    std::vector<std::string> make, remove;
    for (int i = 0; i < departed; ++i) {
        make.push_back("link add " + DepartedName(i) + " type veth peer name " + DepartedName(i) + "p");
        remove.push_back("link del " + DepartedName(i));
        pcap_decorator::SetDescription(DepartedName(i), kBoardDescription);
    }
    if (!RunIpBatch(make)) return false;
    int32_t listed = 0;
    InterfaceEntry* array = GetListOfQAVRNDISDevices(&listed);
    for (int32_t i = 0; i < listed; ++i) std::free(array[i].name);
    std::free(array);
    // Deleting one end of a veth pair removes the other, so the "p" ends need no command; a wrong
    // count skips the removal.
    return listed == departed && RunIpBatch(remove);
}

BoardLinks::~BoardLinks() {
    if (!ns_) return;
    CloseAll();
    DestroyPCAPAccess();
    // Names are freed after CloseAll, because entries_ still points at them.
    for (char* name : namesToFree_) std::free(name);
    pcap_decorator::Clear();
    ns_.reset();
}

std::vector<std::string> BoardLinks::PeerNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < count(); ++i) names.push_back(PeerName(i));
    return names;
}

bool BoardLinks::Recreate(int index) { return RunIpBatch(PairCommands(index)); }

// The new pair is not added to entries_, so count(), PeerNames(), OpenAll and CloseAll pass over
// it.
bool BoardLinks::AddPair(int index) {
    pcap_decorator::SetDescription(NearName(index), kBoardDescription);
    return RunIpBatch(PairCommands(index));
}

bool BoardLinks::OpenAll(FrameConsumer consumer) {
    bool opened = true;
    for (const InterfaceEntry& entry : entries_) {
        AttachToInterface(&entry, consumer);
        // The call stands before the && so that one failure does not keep later interfaces from
        // being opened.
        opened = OpenInterfaceToPCAP(&entry) == 1 && opened;
    }
    return opened;
}

void BoardLinks::CloseAll() {
    for (const InterfaceEntry& entry : entries_) CloseInterfaceStartedWithCapturingBlocking(&entry);
}

}  // namespace reliability
