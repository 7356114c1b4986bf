// SPDX-License-Identifier: BSD-3-Clause
#include "live_links.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace testbed {
namespace {

// An "ip -batch" line; the text holds no double quote.
std::string AliasCommand(const std::string& device, const std::string& alias) {
    // The quotes keep an alias with spaces together as one argument, including the leading and
    // trailing spaces of kBoardDescription.
    return "link set dev " + device + " alias \"" + alias + "\"";
}

// The order matters: the pair must exist before its alias is set and its ends are brought up.
std::vector<std::string> BoardCommands(int index) {
    const std::string near = BoardName(index);
    const std::string peer = PeerName(index);
    return {"link add " + near + " type veth peer name " + peer,
            AliasCommand(near, kBoardDescription), "link set " + near + " up",
            "link set " + peer + " up"};
}

// The index in a name made of the prefix and a number, or -1.
int IndexOf(const char* name, const std::string& prefix) {
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) return -1;
    const char* digits = name + prefix.size();
    // Requires digits to the very end: with the prefix "board", "board12" gives 12, while "board"
    // and "board1x" give -1.
    if (*digits == '\0' || std::strspn(digits, "0123456789") != std::strlen(digits)) return -1;
    return std::atoi(digits);
}

}  // namespace

std::string BoardName(int index) { return "board" + std::to_string(index); }
std::string PeerName(int index) { return "peer" + std::to_string(index); }
std::string TapName(int index) { return "tap" + std::to_string(index); }
std::string DepartedName(int index) { return "gone" + std::to_string(index); }

// Each step needs the one before it: the namespace, the library, the departed boards, the links,
// then discovery. The first failure sets error_ and ends the set-up, and ok() turns false.
LiveLinks::LiveLinks(int boards, int departed, int taps) {
    available_ = CanMakeNamespaces();
    if (!available_) {
        error_ = "needs root and /dev/net/tun";
        return;
    }
    ns_ = std::make_unique<TestNamespace>();
    if (!ns_->ok()) {
        error_ = "cannot make the namespace " + ns_->name();
        return;
    }
    InitializePCAPAccess();
    // Must come before the lasting links are made, because MakeDeparted expects its listing to
    // hold the departed boards and nothing else.
    if (departed > 0 && !MakeDeparted(departed)) {
        error_ = "cannot register the departed boards";
        return;
    }
    std::vector<std::string> commands;
    for (int i = 0; i < boards; ++i)
        for (std::string& command : BoardCommands(i)) commands.push_back(std::move(command));
    for (int i = 0; i < taps; ++i) {
        commands.push_back("tuntap add dev " + TapName(i) + " mode tap");
        commands.push_back(AliasCommand(TapName(i), kTapAdapterDescription));
        commands.push_back("link set " + TapName(i) + " up");
    }
    // All links are made in one batch, and discovery starts only after it has succeeded.
    if (!commands.empty() && !TestNamespace::RunIpBatch(commands)) {
        error_ = "cannot make the links";
        return;
    }
    if (boards > 0) boards_ = Discover(GetListOfQAVRNDISDevices, "board", boards);
    // Skipped after a failed board discovery, so that its error message is not overwritten.
    if (taps > 0 && error_.empty()) taps_ = Discover(GetListOfLumenvaleInterfaces, "tap", taps);
}

// Runs one of the library's listing functions and keeps the entries named prefix plus number. The
// array is freed here, but the kept entries still point at their names, which therefore live in
// namesToFree_ until the destructor.
std::vector<InterfaceEntry> LiveLinks::Discover(InterfaceEntry* (*list)(int32_t*),
                                                const std::string& prefix, int expected) {
    std::vector<InterfaceEntry> entries;
    int32_t listed = 0;
    InterfaceEntry* array = list(&listed);
    if (array) {
        for (int32_t i = 0; i < listed; ++i) {
            namesToFree_.push_back(array[i].name);  // first listing: the copies are ours
            if (IndexOf(array[i].name, prefix) >= 0) entries.push_back(array[i]);
        }
        std::free(array);
    }
    // Sorted by number, so that Board(i) is board<i>. Sorting by text would put board10 before
    // board2.
    std::sort(entries.begin(), entries.end(),
              [&](const InterfaceEntry& a, const InterfaceEntry& b) {
                  return IndexOf(a.name, prefix) < IndexOf(b.name, prefix);
              });
    // Both counts must match: two boards plus one unrelated device is an error when 2 are
    // expected, even though both boards were found.
    if (listed != expected || static_cast<int>(entries.size()) != expected)
        error_ = "discovery listed " + std::to_string(listed) + " devices, " +
                 std::to_string(entries.size()) + " of the " + std::to_string(expected) + " " +
                 prefix + " devices";
    return entries;
}

// The listing between making and deleting is what lets the library see the boards. No entry is
// kept, so the names are freed at once.
bool LiveLinks::MakeDeparted(int departed) {
    std::vector<std::string> make, remove;
    for (int i = 0; i < departed; ++i) {
        make.push_back("link add " + DepartedName(i) + " type veth peer name " + DepartedName(i) +
                       "p");
        make.push_back(AliasCommand(DepartedName(i), kBoardDescription));
        // Deleting one end of a veth pair removes the other, so gone<i>p needs no command of its
        // own.
        remove.push_back("link del " + DepartedName(i));
    }
    if (!TestNamespace::RunIpBatch(make)) return false;
    int32_t listed = 0;
    InterfaceEntry* array = GetListOfQAVRNDISDevices(&listed);
    for (int32_t i = 0; i < listed; ++i) std::free(array[i].name);
    std::free(array);
    return listed == departed && TestNamespace::RunIpBatch(remove);
}

// The interfaces are closed first, while the entries' names are still allocated and the namespace
// exists. Then the library is torn down, the names are freed and the namespace goes last.
LiveLinks::~LiveLinks() {
    // Null when namespaces were not available; the library was then never initialised here.
    if (ns_) {
        CloseAll();
        DestroyPCAPAccess();
    }
    for (char* name : namesToFree_) std::free(name);
    ns_.reset();
}

// Built from the number of boards discovered at construction, so boards added by MakeBoard are not
// included.
std::vector<std::string> LiveLinks::PeerNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < boards(); ++i) names.push_back(PeerName(i));
    return names;
}

// Leaves boards_ as it is: a board made for the first time is not reachable through Board() and is
// not opened by OpenBoards.
bool LiveLinks::MakeBoard(int index) { return TestNamespace::RunIpBatch(BoardCommands(index)); }

// False also when the tap was made but its alias could not be set.
bool LiveLinks::MakeTap(const std::string& name, const std::string& alias) {
    return ns_->AddTap(name) && (alias.empty() || ns_->SetAlias(name, alias));
}

bool LiveLinks::OpenBoards(FrameConsumer consumer) {
    bool opened = true;
    for (const InterfaceEntry& entry : boards_) {
        AttachToInterface(&entry, consumer);
        // The open call stands left of &&, so the remaining boards are still opened after one has
        // failed.
        opened = OpenInterfaceToPCAP(&entry) == 1 && opened;
    }
    return opened;
}

// Covers the entries found by the constructor. The destructor calls it too, so it also runs after
// an explicit call by a test.
void LiveLinks::CloseAll() {
    for (const InterfaceEntry& entry : boards_) CloseInterfaceStartedWithCapturingBlocking(&entry);
    for (const InterfaceEntry& entry : taps_) CloseInterfaceStartedWithCapturingBlocking(&entry);
}

}  // namespace testbed
