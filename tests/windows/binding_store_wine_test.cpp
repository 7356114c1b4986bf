// SPDX-License-Identifier: BSD-3-Clause
// The Windows binding store against Wine's own network configuration object:
// it is created, grants the write lock and initialises, but cannot list the
// protocol class, so every walk closes the store at once and returns 1.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "listlock/listlock.h"
#include "netcfg/binding_store.h"
#include "netcfg/binding_walks.h"
#include "netcfg/win32/netcfg_binding_store.h"
#include "recording_netcfg.h"

namespace {

// Runs the walks against a real INetCfg object and checks that they come back with 1, leave the
// lists empty and leave no COM on the thread. The first test goes through the default store and
// looks only at results. The second gives the store a recording factory and compares each call,
// and for the opening calls each HRESULT too, over two walks in a row.
constexpr const char* kDevice = "USB\\VID_1FC9&PID_0101\\5&2A8C1D4&0&2";

// Counts by walking and changes nothing, so a list can be counted and still be used afterwards.
std::size_t Count(ListHandle list) {
    std::size_t count = 0;
    for (ListWalk walk(list); walk.HasNext(); walk.Next()) ++count;
    return count;
}

// By this thread's own CoInitialize count, which the probe leaves as it was.
bool ThreadHasCom() {
    // S_OK comes back only if the thread had no COM before. S_FALSE means it had this model, and a
    // failure such as RPC_E_CHANGED_MODE means it had the other; both count as held. Only a
    // success is undone, because a failed call added nothing.
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(result)) CoUninitialize();
    return result != S_OK;
}

TEST(WineNetCfg, EveryWalkReturnsOneAndChangesNothing) {
    capbridge::BindingStore& store = capbridge::DefaultBindingStore();
    UniqueList recorded(LinkedListCreate());
    UniqueList collected(LinkedListCreate());

    EXPECT_EQ(capbridge::DisableBindingsToDevice(store, kDevice, recorded.get(), 0), 1);
    EXPECT_EQ(capbridge::DisableBindingsToDevice(store, kDevice, recorded.get(), 1), 1);
    EXPECT_EQ(capbridge::RestoreBindingsToDevice(store, kDevice, nullptr), 1);
    // The two disables have recorded nothing, so this restore runs with a list that is present but
    // empty, unlike the null list one line up.
    EXPECT_EQ(capbridge::RestoreBindingsToDevice(store, kDevice, recorded.get()), 1);
    EXPECT_EQ(capbridge::CollectBindingsToDevice(store, kDevice, collected.get()), 1);
    EXPECT_EQ(Count(recorded.get()), 0u);
    EXPECT_EQ(Count(collected.get()), 0u);
    EXPECT_FALSE(ThreadHasCom()) << "a walk left COM initialised on the thread";
}

TEST(WineNetCfg, StoreCreatesLocksInitialisesAndClosesInOrder) {
    capbridge::NetCfgBindingStore store(wintest::CreateRecordingNetCfg);
    for (int walk = 0; walk < 2; ++walk) {  // the second finds the lock given back
        SCOPED_TRACE(walk == 0 ? "first walk" : "second walk");
        // The log is shared by both walks and read from index 0 below, so each walk has to start
        // with it empty.
        wintest::RecordedCalls().clear();
        UniqueList collected(LinkedListCreate());
        EXPECT_EQ(capbridge::CollectBindingsToDevice(store, kDevice, collected.get()), 1);

        // The last call is the one that fails, with E_NOTIMPL; the closing calls must come
        // straight after it.
        const std::vector<std::pair<std::string, HRESULT>> opening = {
            {"create INetCfg", S_OK},
            {"INetCfg.QueryInterface(IID_INetCfgLock)", S_OK},
            {"INetCfgLock.AcquireWriteLock(5000, DisableALL)", S_OK},
            {"INetCfg.Initialize(NULL)", S_OK},
            {"INetCfg.QueryNetCfgClass(GUID_DEVCLASS_NETTRANS, IID_INetCfgClass)", E_NOTIMPL},
        };
        const std::vector<std::string> closing = {"INetCfg.Uninitialize",
                                                  "INetCfgLock.ReleaseWriteLock",
                                                  "INetCfgLock.Release", "INetCfg.Release"};
        const auto& calls = wintest::RecordedCalls();
        // 5 opening and 4 closing calls make 9. Asserting the size first keeps both loops in range
        // and rules out extra calls.
        ASSERT_EQ(calls.size(), opening.size() + closing.size());
        for (std::size_t i = 0; i < opening.size(); ++i) {
            EXPECT_EQ(calls[i].call, opening[i].first);
            EXPECT_EQ(calls[i].result, opening[i].second) << calls[i].call;
        }
        // Only the names and their order are compared here; the results of the closing calls are
        // not checked.
        for (std::size_t i = 0; i < closing.size(); ++i)
            EXPECT_EQ(calls[opening.size() + i].call, closing[i]);
        // A wrapper still alive would mean that the walk kept a reference to it.
        EXPECT_EQ(wintest::LiveRecordingWrappers(), 0);
        EXPECT_EQ(Count(collected.get()), 0u);
        EXPECT_FALSE(ThreadHasCom());
    }
}

}  // namespace
