// SPDX-License-Identifier: BSD-3-Clause
// The binding walks through the Windows binding store (COM and INetCfg), with
// NetCfgComDouble in place of the network configuration object: Wine's own
// cannot list protocol components, so components, paths and tokens come from
// the double. The double logs every call and counts every reference.
#include <gtest/gtest.h>

#include <windows.h>
#include <devguid.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "listlock/listlock.h"
#include "netcfg/binding_walks.h"
#include "netcfg/win32/netcfg_binding_store.h"
#include "netcfg/win32/netcfg_guids.h"
#include "netcfg_com_double.h"

namespace {

using capbridge::NetCfgBindingStore;
using wintest::ComponentSpec;
using wintest::NetCfgComDouble;
using wintest::NetCfgSpec;
using wintest::PathSpec;

// Checks the collect, disable and restore walks by the COM calls they cause, the path states they
// leave and the component names they put in a list. A test fills a NetCfgSpec, builds the double
// from it, gives the store the double's factory and runs one or more walks, then reads the log,
// the flags and the list. The expected logs are put together from shared open, middle and close
// parts, so a new order of calls in the store shows in several tests. The double must exist before
// a walk starts, because the store reaches it through the factory alone.
constexpr const char* kDevice = "USB\\VID_1FC9&PID_0101\\5&2A8C1D4&0&2";
// Must spell the same ID as kDevice: the walks are given the narrow text, while the tokens in the
// specs are built from this one.
const std::wstring kWideDevice = L"USB\\VID_1FC9&PID_0101\\5&2A8C1D4&0&2";

// A list of heap texts as the walks fill it, freed with its items.
class TextList {
public:
    TextList() : list_(LinkedListCreate()) {}
    // Delegating first means the list exists before the loop appends to it, and that the
    // destructor still runs if the loop throws. Each text is a heap copy because the destructor
    // frees the items one by one, whoever added them.
    explicit TextList(const std::vector<std::string>& items) : TextList() {
        for (const std::string& item : items) LinkedListAppend(list_.get(), strdup(item.c_str()));
    }
    ~TextList() {
        // There is no Next() in this loop, so it relies on DeleteData() to move the walk on as
        // well as free the item. It runs while list_ is still alive; the list itself goes after
        // this body.
        for (ListWalk walk(list_.get()); walk.HasNext();) walk.DeleteData();
    }
    ListHandle Get() const { return list_.get(); }
    // Copies the texts, so the result stays valid after the list is freed, and keeps list order
    // and duplicates, both of which the tests compare.
    std::vector<std::string> Items() const {
        std::vector<std::string> items;
        for (ListWalk walk(list_.get()); walk.HasNext(); walk.Next())
            items.emplace_back(static_cast<const char*>(walk.Data()));
        return items;
    }

private:
    UniqueList list_;
};

// Components: 0 ms_tcpip (a matching enabled path, another adapter's path, a
// matching disabled path), 1 ms_tcpip6 (a matching enabled path), 2 ms_server
// (no bindings interface), 3 ms_lltdio (its path list fails), 4 a component
// whose ID cannot be had, 5 ms_rspndr (a path whose token cannot be had, and
// a token that is the device ID alone), 6 ms_pppoe (the ID in other case).
NetCfgSpec TypicalConfiguration() {
    NetCfgSpec spec;
    // After the paths, a component's flags mean in turn: its ID cannot be had, it has no bindings
    // interface, its path list fails. A path is its token, its enabled flag and, optionally, a
    // flag that makes getting the token fail. Most faulty entries still carry a matching enabled
    // path, so a walk that wrongly went on would change a state and be noticed.
    spec.components = {
        {L"ms_tcpip",
         {{L"ms_tcpip->" + kWideDevice, true},
          {L"ms_tcpip->PCI\\VEN_8086&DEV_100E\\3&1", true},
          {L"ms_tcpip->ms_pacer->" + kWideDevice, false}}},
        {L"ms_tcpip6", {{L"ms_tcpip6->" + kWideDevice, true}}},
        {L"ms_server", {{L"ms_server->" + kWideDevice, true}}, false, true},
        {L"ms_lltdio", {{L"ms_lltdio->" + kWideDevice, true}}, false, false, true},
        {L"ms_broken", {{L"ms_broken->" + kWideDevice, true}}, true},
        {L"ms_rspndr", {{L"ms_rspndr->" + kWideDevice, true, true}, {kWideDevice, true}}},
        {L"ms_pppoe", {{L"ms_pppoe->usb\\vid_1fc9&pid_0101\\5&2a8c1d4&0&2", true}}},
    };
    return spec;
}

// Enabled flags of every path, component by component.
using PathStates = std::vector<std::vector<bool>>;

// The spec gives only the shape, that is, how many components and paths to ask for; the flags come
// from the double. It must therefore be the spec the double was built from, and the result can be
// taken before and after a walk to compare.
PathStates StatesOf(const NetCfgComDouble& netCfg, const NetCfgSpec& spec) {
    PathStates states;
    for (std::size_t c = 0; c < spec.components.size(); ++c) {
        // A row is added even for a component without paths, so that row numbers stay equal to
        // component indexes.
        states.emplace_back();
        for (std::size_t p = 0; p < spec.components[c].paths.size(); ++p)
            states.back().push_back(netCfg.PathEnabled(c, p));
    }
    return states;
}

// Every Enable is followed by its own Apply, and Apply follows nothing else.
void ExpectOneApplyPerChange(const std::vector<std::string>& calls) {
    int enables = 0, applies = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].find(".Enable(") != std::string::npos) {
            ++enables;
            // An Enable at the very end of the log has no Apply after it; stopping here also keeps
            // calls[i + 1] in range. ASSERT leaves only this helper, and the calling test goes on
            // with its other checks.
            ASSERT_LT(i + 1, calls.size());
            EXPECT_EQ(calls[i + 1], "INetCfg.Apply") << "after call " << i << ": " << calls[i];
        }
        if (calls[i] == "INetCfg.Apply") {
            ++applies;
            // Guards the look back at calls[i - 1], which would be out of range for an Apply that
            // opens the log.
            ASSERT_GT(i, 0u);
            EXPECT_NE(calls[i - 1].find(".Enable("), std::string::npos) << "Apply without a change";
        }
    }
    EXPECT_EQ(enables, applies);
}

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "  " + line + "\n";
    return text;
}

// The calls of a walk that opens and locks the configuration and gets the
// transport class, those of a disable over one component with one matching
// enabled path, and those of the close after a granted lock.
std::vector<std::string> LockedOpenCalls() {
    // The order matters as much as the calls: the write lock is asked for before Initialize, as
    // INetCfg requires of a caller that means to change the configuration.
    return {"create INetCfg (STA)", "INetCfg.QueryInterface(IID_INetCfgLock)",
            "INetCfgLock.AcquireWriteLock(5000, DisableALL)", "INetCfg.Initialize(NULL)",
            "INetCfg.QueryNetCfgClass(GUID_DEVCLASS_NETTRANS, IID_INetCfgClass)"};
}

std::vector<std::string> OneComponentDisableCalls() {
    // The double names a path by its token, so this label has to agree with the token built from
    // kWideDevice in the one-component specs.
    const std::string path = "path(ms_tcpip->" + std::string(kDevice) + ")";
    // The class is released as soon as the component enumerator is in hand, and the bindings
    // interface as soon as the path enumerator is. Apply comes while the path is still held. Each
    // list is read one item at a time, so with one item there are two Next(1) calls, the second
    // finding the end.
    return {"INetCfgClass.EnumComponents",
            "INetCfgClass.Release",
            "IEnumNetCfgComponent.Reset",
            "IEnumNetCfgComponent.Next(1)",
            "component(ms_tcpip).GetId",
            "component(ms_tcpip).QueryInterface(IID_INetCfgComponentBindings)",
            "bindings(ms_tcpip).EnumBindingPaths(EBP_BELOW)",
            "bindings(ms_tcpip).Release",
            "IEnumNetCfgBindingPath(ms_tcpip).Reset",
            "IEnumNetCfgBindingPath(ms_tcpip).Next(1)",
            path + ".GetPathToken",
            path + ".IsEnabled",
            path + ".Enable(FALSE)",
            "INetCfg.Apply",
            path + ".Release",
            "IEnumNetCfgBindingPath(ms_tcpip).Next(1)",
            "IEnumNetCfgBindingPath(ms_tcpip).Release",
            "component(ms_tcpip).Release",
            "IEnumNetCfgComponent.Next(1)",
            "IEnumNetCfgComponent.Release"};
}

std::vector<std::string> LockedCloseCalls() {
    // Runs the opening backwards: Uninitialize while the lock is still held, then the lock given
    // up, then its interface released, and the configuration object last.
    return {"INetCfg.Uninitialize", "INetCfgLock.ReleaseWriteLock", "INetCfgLock.Release",
            "INetCfg.Release"};
}

// The head is taken by value and grown in place, so the caller's vector is untouched. An empty
// middle is allowed and joins head and tail directly, as the case without a class needs.
std::vector<std::string> Concat(std::vector<std::string> head, const std::vector<std::string>& middle,
                                const std::vector<std::string>& tail) {
    head.insert(head.end(), middle.begin(), middle.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(NetCfgBindingStoreDouble, DisableWalkMakesExactlyTheseCallsInThisOrder) {
    NetCfgSpec spec;
    spec.components = {{L"ms_tcpip", {{L"ms_tcpip->" + kWideDevice, true}}}};
    NetCfgComDouble netCfg(spec);
    NetCfgBindingStore store(NetCfgComDouble::Create);
    TextList recorded;

    EXPECT_EQ(capbridge::DisableBindingsToDevice(store, kDevice, recorded.Get(), 0), 1);

    // The whole log is compared, 5 + 20 + 4 = 29 calls, so an added, missing or moved call fails
    // the test even if the final state is right.
    const std::vector<std::string> expected =
        Concat(LockedOpenCalls(), OneComponentDisableCalls(), LockedCloseCalls());
    EXPECT_EQ(netCfg.Calls(), expected) << "calls made:\n" << Join(netCfg.Calls());
    EXPECT_EQ(recorded.Items(), std::vector<std::string>{"ms_tcpip"});
    EXPECT_FALSE(netCfg.PathEnabled(0, 0));
    EXPECT_TRUE(netCfg.UnbalancedObjects().empty()) << Join(netCfg.UnbalancedObjects());
    EXPECT_FALSE(wintest::ThreadHoldsCom());
}

enum class Walk {
    kCollect,
    kDisable,
    kDisableExceptIPv6,
    kDisableUnrecorded,
    kRestoreAll,
    kRestoreRecorded
};

// One run of a walk over a fresh TypicalConfiguration(). The list starts with recordedBefore and
// must end as listAfter, so a walk that is given no list has to leave the starting items alone.
// The applies field counts changes asked for, not flags that really flipped.
struct WalkCase {
    const char* what;
    Walk walk;
    const char* device;                       // null: the adapter was not found
    std::vector<std::string> recordedBefore;  // for kRestoreRecorded
    std::vector<std::string> listAfter;       // collected or recorded
    int applies;
    PathStates states;
};

std::vector<WalkCase> WalkCases() {
    // Path states of TypicalConfiguration() before any walk.
    const PathStates start = {{true, true, false}, {true}, {true}, {true}, {true},
                              {true, true},        {true}};
    // A disable reaches paths 0 and 2 of component 0, path 0 of component 1 and path 1 of
    // component 5, which makes 4 applies. Path 2 of component 0 is among them although it is
    // already off. Path 0 of component 5 stays on because its token cannot be had, and component 6
    // stays on because its ID differs in case.
    PathStates disabled = start;
    disabled[0] = {false, true, false};
    disabled[1] = {false};
    disabled[5] = {true, false};
    PathStates disabledKeepIPv6 = disabled;
    disabledKeepIPv6[1] = {true};
    // Restoring without a record is not the reverse of a disable: it also turns on path 2 of
    // component 0, which was off from the start. The other three matching paths are already on,
    // yet each still costs an Enable and an Apply, hence 4.
    PathStates restored = start;
    restored[0] = {true, true, true};
    // In the collected list ms_tcpip stands once, as only one of its two matching paths is
    // enabled. In the recorded restore, ms_tcpip6 gives the single apply and its path was already
    // on, so the states equal the start; ms_pppoe is recorded but has no matching path.
    return {
        {"collect changes nothing",
         Walk::kCollect,
         kDevice,
         {},
         {"ms_tcpip", "ms_tcpip6", "ms_rspndr"},
         0,
         start},
        {"first disable records and disables",
         Walk::kDisable,
         kDevice,
         {},
         {"ms_tcpip", "ms_tcpip6", "ms_rspndr"},
         4,
         disabled},
        {"disable except IPv6",
         Walk::kDisableExceptIPv6,
         kDevice,
         {},
         {"ms_tcpip", "ms_rspndr"},
         3,
         disabledKeepIPv6},
        {"later disable records nothing", Walk::kDisableUnrecorded, kDevice, {}, {}, 4, disabled},
        {"restore with no record enables every matching path",
         Walk::kRestoreAll,
         kDevice,
         {},
         {},
         4,
         restored},
        {"restore enables the recorded components' paths only",
         Walk::kRestoreRecorded,
         kDevice,
         {"ms_tcpip6", "ms_pppoe"},
         {"ms_tcpip6", "ms_pppoe"},
         1,
         start},
        {"no device instance ID: nothing matches", Walk::kDisable, nullptr, {}, {}, 0, start},
        {"an empty ID matches no token here", Walk::kDisable, "", {}, {}, 0, start},
    };
}

// Maps a table entry to a call. The last argument of a disable is 1 to keep IPv6 and 0 to include
// it. The unrecorded disable and the full restore pass a null list on purpose: for a restore, null
// means every matching path, whereas a list limits it to the components named there.
int RunWalk(Walk walk, capbridge::BindingStore& store, const char* device, TextList& list) {
    switch (walk) {
        case Walk::kCollect:
            return capbridge::CollectBindingsToDevice(store, device, list.Get());
        case Walk::kDisable:
            return capbridge::DisableBindingsToDevice(store, device, list.Get(), 0);
        case Walk::kDisableExceptIPv6:
            return capbridge::DisableBindingsToDevice(store, device, list.Get(), 1);
        case Walk::kDisableUnrecorded:
            return capbridge::DisableBindingsToDevice(store, device, nullptr, 0);
        case Walk::kRestoreAll:
            return capbridge::RestoreBindingsToDevice(store, device, nullptr);
        case Walk::kRestoreRecorded:
            return capbridge::RestoreBindingsToDevice(store, device, list.Get());
    }
    // Reached only with a value outside the enum; -1 then fails the caller's check for 1.
    return -1;
}

TEST(NetCfgBindingStoreDouble, WalksChangeAndReportTheMatchingPaths) {
    for (const WalkCase& c : WalkCases()) {
        SCOPED_TRACE(c.what);
        const NetCfgSpec spec = TypicalConfiguration();
        NetCfgComDouble netCfg(spec);
        NetCfgBindingStore store(NetCfgComDouble::Create);
        TextList list(c.recordedBefore);

        // The walks return 1 even when no device is given or nothing matches, so the result says
        // nothing about changes; the checks below do.
        EXPECT_EQ(RunWalk(c.walk, store, c.device, list), 1);

        EXPECT_EQ(list.Items(), c.listAfter);
        EXPECT_EQ(netCfg.Applies(), c.applies);
        EXPECT_EQ(StatesOf(netCfg, spec), c.states);
        ExpectOneApplyPerChange(netCfg.Calls());
        EXPECT_TRUE(netCfg.UnbalancedObjects().empty()) << Join(netCfg.UnbalancedObjects());
        // Keeps the balance check above from passing merely because the double handed out few
        // objects or none.
        EXPECT_GE(netCfg.ObjectsHandedOut(), 10);
    }
}

TEST(NetCfgBindingStoreDouble, PassedOverComponentsAreReleasedToo) {
    NetCfgSpec spec = TypicalConfiguration();
    NetCfgComDouble netCfg(spec);
    NetCfgBindingStore store(NetCfgComDouble::Create);
    TextList list;
    capbridge::DisableBindingsToDevice(store, kDevice, list.Get(), 1);

    const auto& calls = netCfg.Calls();
    // Compares whole log lines, so a release of a component is not mixed up with one of its
    // bindings interface or enumerator.
    auto called = [&calls](const std::string& call) {
        return std::count(calls.begin(), calls.end(), call);
    };
    // The IPv6 component is asked for its ID only; the others as far as they go.
    EXPECT_EQ(called("component(ms_tcpip6).GetId"), 1);
    EXPECT_EQ(called("component(ms_tcpip6).QueryInterface(IID_INetCfgComponentBindings)"), 0);
    EXPECT_EQ(called("component(ms_server).QueryInterface(IID_INetCfgComponentBindings)"), 1);
    // This component does give its bindings interface and fails only afterwards, when its paths
    // are listed, so the interface must be released on that way out too.
    EXPECT_EQ(called("bindings(ms_lltdio).Release"), 1);
    // Without an ID the walk goes no further into the component, yet the loop below still expects
    // its release.
    EXPECT_EQ(called("component(ms_broken).QueryInterface(IID_INetCfgComponentBindings)"), 0);
    // One release for each component, since the enumerator hands out one reference with each; none
    // would leak and two would release too much.
    for (const char* id :
         {"ms_tcpip", "ms_tcpip6", "ms_server", "ms_lltdio", "ms_broken", "ms_rspndr", "ms_pppoe"})
        EXPECT_EQ(called("component(" + std::string(id) + ").Release"), 1) << id;
    EXPECT_TRUE(netCfg.UnbalancedObjects().empty()) << Join(netCfg.UnbalancedObjects());
}

TEST(NetCfgBindingStoreDouble, DisableRestoreSequenceOverOneConfiguration) {
    const NetCfgSpec spec = TypicalConfiguration();
    NetCfgComDouble netCfg(spec);
    NetCfgBindingStore store(NetCfgComDouble::Create);
    const PathStates start = StatesOf(netCfg, spec);

    TextList saved;
    // The order of the walks is the point: the record is made while IPv6 is left alone, and the
    // second walk passes no list, so turning IPv6 off leaves no trace in saved.
    capbridge::DisableBindingsToDevice(store, kDevice, saved.Get(), 1);  // IPv6 kept
    capbridge::DisableBindingsToDevice(store, kDevice, nullptr, 0);      // now IPv6 too
    capbridge::RestoreBindingsToDevice(store, kDevice, saved.Get());

    EXPECT_EQ(saved.Items(), (std::vector<std::string>{"ms_tcpip", "ms_rspndr"}));
    PathStates expected = start;
    expected[0] = {true, true,
                   true};   // both of ms_tcpip's matching paths, also the one disabled at the start
    expected[1] = {false};  // IPv6 was never recorded, so it stays off
    EXPECT_EQ(StatesOf(netCfg, spec), expected);
    // The first disable skips IPv6 and changes two ms_tcpip paths and one ms_rspndr path, the
    // second adds the ms_tcpip6 path, and the restore changes the same three as the first. Paths
    // already off are set again in the second walk, which is why it counts 4 and not 1.
    EXPECT_EQ(netCfg.Applies(), 3 + 4 + 3);
    ExpectOneApplyPerChange(netCfg.Calls());
    EXPECT_TRUE(netCfg.UnbalancedObjects().empty()) << Join(netCfg.UnbalancedObjects());

    TextList collected;
    capbridge::CollectBindingsToDevice(store, kDevice, collected.Get());
    // One entry per enabled matching path, not per component: both ms_tcpip paths are on by now,
    // so its name comes twice, while ms_tcpip6 is off and missing.
    EXPECT_EQ(collected.Items(), (std::vector<std::string>{"ms_tcpip", "ms_tcpip", "ms_rspndr"}));
}

struct FailureCase {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture; all they can change is
    // the spec, before the double is built from it.
    void (*arrange)(NetCfgSpec&);
    HRESULT createResult;
    std::vector<std::string> calls;  // the whole log
};

std::vector<FailureCase> FailureCases() {
    // What was opened decides what is closed. With no lock interface, neither ReleaseWriteLock nor
    // its Release is expected. S_FALSE is a success code to COM, and there the close is the same
    // as after a granted lock. Once Initialize has been called, Uninitialize follows even if the
    // class or the component list fails. If creation fails, there is nothing to close.
    return {
        {"no lock interface: the walk goes on without the lock",
         [](NetCfgSpec& s) { s.noLockInterface = true; }, S_OK,
         Concat({"create INetCfg (STA)", "INetCfg.QueryInterface(IID_INetCfgLock)",
                 "INetCfg.Initialize(NULL)",
                 "INetCfg.QueryNetCfgClass(GUID_DEVCLASS_NETTRANS, IID_INetCfgClass)"},
                OneComponentDisableCalls(), {"INetCfg.Uninitialize", "INetCfg.Release"})},
        {"lock not granted: the walk goes on, the lock interface is still given back",
         [](NetCfgSpec& s) { s.lockResult = S_FALSE; }, S_OK,
         Concat(LockedOpenCalls(), OneComponentDisableCalls(), LockedCloseCalls())},
        {"the class cannot be had: straight to close",
         [](NetCfgSpec& s) { s.classResult = E_NOTIMPL; }, S_OK,
         Concat(LockedOpenCalls(), {}, LockedCloseCalls())},
        {"the components cannot be listed: the class is released, then close",
         [](NetCfgSpec& s) { s.listResult = E_FAIL; }, S_OK,
         Concat(LockedOpenCalls(), {"INetCfgClass.EnumComponents", "INetCfgClass.Release"},
                LockedCloseCalls())},
        {"the configuration object cannot be made: nothing else",
         [](NetCfgSpec&) {},
         REGDB_E_CLASSNOTREG,
         {"create INetCfg (STA)"}},
    };
}

TEST(NetCfgBindingStoreDouble, FailuresLeadStraightToTheClose) {
    for (const FailureCase& c : FailureCases()) {
        SCOPED_TRACE(c.what);
        NetCfgSpec spec;
        spec.components = {{L"ms_tcpip", {{L"ms_tcpip->" + kWideDevice, true}}}};
        c.arrange(spec);
        NetCfgComDouble netCfg(spec);
        // The creation result belongs to the double and not to the spec, so it is set separately,
        // before the walk calls the factory.
        netCfg.createResult = c.createResult;
        NetCfgBindingStore store(NetCfgComDouble::Create);
        TextList list;

        // Still 1 for every failure, so a caller cannot tell from the result that nothing was
        // done; the log below shows where the walk stopped.
        EXPECT_EQ(capbridge::DisableBindingsToDevice(store, kDevice, list.Get(), 0), 1);
        EXPECT_EQ(netCfg.Calls(), c.calls) << "calls made:\n" << Join(netCfg.Calls());
        EXPECT_TRUE(netCfg.UnbalancedObjects().empty()) << Join(netCfg.UnbalancedObjects());
        EXPECT_FALSE(wintest::ThreadHoldsCom());
    }
}

// Each walk begins and ends COM on its thread; a thread whose host already
// chose an apartment keeps it, and with it the host's own CoInitialize.
TEST(NetCfgBindingStoreDouble, WalkLeavesTheThreadsComAsItFoundIt) {
    struct ThreadCase {
        const char* what;
        bool hostInitialises;
        DWORD hostModel;
        const char* seenByFactory;
    };
    // In the last case the host's model conflicts with an STA. CoInitializeEx then fails with
    // RPC_E_CHANGED_MODE and adds nothing to the thread's count, so a CoUninitialize for it would
    // take away the host's own.
    const ThreadCase cases[] = {
        {"no COM before", false, 0, "STA"},
        {"host in an STA", true, COINIT_APARTMENTTHREADED, "STA"},
        {"host in the MTA", true, COINIT_MULTITHREADED, "MTA"},
    };
    for (const ThreadCase& c : cases) {
        SCOPED_TRACE(c.what);
        NetCfgSpec spec;
        spec.components = {{L"ms_tcpip6", {{L"ms_tcpip6->" + kWideDevice, true}}}};
        NetCfgComDouble netCfg(spec);
        // Starts as a failure, so that a host which never initialises COM does not call
        // CoUninitialize at the end of the thread.
        HRESULT hostInit = E_FAIL;
        HRESULT probeAfter = E_FAIL;
        // A new thread for each case starts without COM of its own, and the test's main thread
        // keeps its state.
        std::thread host([&] {
            if (c.hostInitialises) hostInit = CoInitializeEx(nullptr, c.hostModel);
            NetCfgBindingStore store(NetCfgComDouble::Create);
            TextList list;
            capbridge::CollectBindingsToDevice(store, kDevice, list.Get());
            // S_FALSE when COM is still initialised in the host's model, S_OK when not at all.
            probeAfter = CoInitializeEx(
                nullptr,
                c.hostInitialises ? c.hostModel : static_cast<DWORD>(COINIT_APARTMENTTHREADED));
            // S_FALSE counts as an initialisation too and has to be paired, so the test is
            // SUCCEEDED and not a comparison with S_OK.
            if (SUCCEEDED(probeAfter)) CoUninitialize();
            if (SUCCEEDED(hostInit)) CoUninitialize();
        });
        // The results and the double's log are read only after the thread has ended, so they need
        // no locking.
        host.join();
        if (c.hostInitialises) {
            ASSERT_EQ(hostInit, S_OK);
        }
        // Calling front() on an empty log would be undefined, so the test stops here if the
        // factory was never reached.
        ASSERT_FALSE(netCfg.Calls().empty());
        EXPECT_EQ(netCfg.Calls().front(), std::string("create INetCfg (") + c.seenByFactory + ")");
        EXPECT_EQ(probeAfter, c.hostInitialises ? S_FALSE : S_OK);
        EXPECT_TRUE(netCfg.UnbalancedObjects().empty()) << Join(netCfg.UnbalancedObjects());
    }
}

// The identifiers the store passes are the platform's own.
TEST(NetCfgBindingStoreDouble, IdentifiersAreThoseOfTheWindowsHeaders) {
    // GUIDs are compared by value, so the store's own constants and the header's may be separate
    // objects.
    EXPECT_TRUE(capbridge::kClsidCNetCfg == CLSID_CNetCfg);
    EXPECT_TRUE(capbridge::kIidINetCfg == IID_INetCfg);
    EXPECT_TRUE(capbridge::kIidINetCfgLock == IID_INetCfgLock);
    EXPECT_TRUE(capbridge::kIidINetCfgClass == IID_INetCfgClass);
    EXPECT_TRUE(capbridge::kIidINetCfgComponentBindings == IID_INetCfgComponentBindings);
    EXPECT_TRUE(capbridge::kGuidDevClassNetTrans == GUID_DEVCLASS_NETTRANS);
}

}  // namespace
