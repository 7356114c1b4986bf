// SPDX-License-Identifier: BSD-3-Clause
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "listlock/listlock.h"

namespace {

// Exercises the linked list, its walk and the reentrant lock. List items are heap copies made by
// Item, and Contents reads a list back through a fresh walk, so each check sees the list's state
// after the preceding appends and deletes. The lock test counts from four threads at once and
// compares the total.
char* Item(const char* text) { return strdup(text); }

std::vector<std::string> Contents(ListHandle list) {
    std::vector<std::string> seen;
    for (ListWalk walk(list); walk.HasNext(); walk.Next())
        seen.emplace_back(static_cast<const char*>(walk.Data()));
    return seen;
}

TEST(LinkedList, WalksVisitAppendedItemsAndDeleteKeepsTheWalkGoing) {
    UniqueList list(LinkedListCreate());
    ASSERT_TRUE(list);
    EXPECT_TRUE(Contents(list.get()).empty());
    for (const char* text : {"a", "b", "c", "d"}) LinkedListAppend(list.get(), Item(text));
    EXPECT_EQ(Contents(list.get()), (std::vector<std::string>{"a", "b", "c", "d"}));

    // Delete the first and the third while walking: the walk still reaches every element.
    std::vector<std::string> visited;
    {
        // The scope ends this walk before Contents starts another on the same list.
        ListWalk walk(list.get());
        for (int index = 0; walk.HasNext(); walk.Next(), ++index) {
            visited.emplace_back(static_cast<const char*>(walk.Data()));
            // Deletes at index 0 and 2, so a and c go. Next still runs on the deleted position and
            // has to lead on to b and d.
            if (index % 2 == 0) walk.DeleteData();
        }
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(Contents(list.get()), (std::vector<std::string>{"b", "d"}));

    LinkedListAppend(list.get(), Item("e"));  // appending after deletes keeps the order
    EXPECT_EQ(Contents(list.get()), (std::vector<std::string>{"b", "d", "e"}));

    for (ListWalk walk(list.get()); walk.HasNext(); walk.Next()) walk.DeleteData();
    EXPECT_TRUE(Contents(list.get()).empty());
}

TEST(LinkedList, NullHandlesAreHarmless) {
    LinkedListAppend(nullptr, nullptr);
    ListWalk walk(nullptr);
    EXPECT_FALSE(walk.HasNext());
    EXPECT_FALSE(LinkedListHasNext(nullptr));
    EXPECT_EQ(LListIteratorGetData(nullptr), nullptr);
    LListIteratorDeleteData(nullptr);
    LinkedListDestroy(nullptr);
}

TEST(OsLock, IsReentrantAndExcludesOtherThreads) {
    LockHandle lock = OsCommonCreateLock();
    ASSERT_NE(lock, nullptr);
    OsCommonAcquireLock(lock);
    OsCommonAcquireLock(lock);  // same thread again: must not deadlock
    OsCommonReleaseLock(lock);
    OsCommonReleaseLock(lock);

    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                // The nested guard repeats the reentrant case under contention. The counter is a
                // plain long, so without exclusion updates could be lost and the total fall below
                // 80000.
                LockGuard hold(lock);
                LockGuard again(lock);
                ++counter;
            }
        });
    // The threads must be finished before the lock they use is destroyed.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, 4 * 20000);
    OsCommonDestroyLock(lock);
}

}  // namespace
