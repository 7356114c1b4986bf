// SPDX-License-Identifier: BSD-3-Clause
// Lists of untyped heap items with iterators, and re-entrant locks.
// Lists do no locking of their own: callers serialise their use of a list.
#ifndef CAPBRIDGE_LISTLOCK_H
#define CAPBRIDGE_LISTLOCK_H

#include <memory>

struct LinkedList;
struct ListNode;
struct OsLock;

// Complete here so that a walk can keep its iterator on the stack.
struct ListIterator {
    LinkedList* list = nullptr;
    ListNode* current = nullptr;
    bool movedByDelete = false;  // DeleteData already stepped onto the following element
};

using ListHandle = LinkedList*;
using IteratorHandle = ListIterator*;
using LockHandle = OsLock*;

// Lists. Every item is one heap block that free() can release.
ListHandle LinkedListCreate();
void LinkedListAppend(ListHandle list, void* item);
void LinkedListDestroy(ListHandle list);  // releases the list, not its items

// Iterators. A walk: LinkedListIterator, LinkedListIteratorInit, then while
// LinkedListHasNext: LListIteratorGetData or LListIteratorDeleteData, and
// LListIteratorNext. LListIteratorClear ends the walk and releases the iterator.
IteratorHandle LinkedListIterator();
void LinkedListIteratorInit(ListHandle list, IteratorHandle it);
bool LinkedListHasNext(IteratorHandle it);
void* LListIteratorGetData(IteratorHandle it);
IteratorHandle LListIteratorNext(IteratorHandle it);
void LListIteratorDeleteData(IteratorHandle it);  // frees the item and unlinks its element
void LListIteratorClear(IteratorHandle it);

// Locks: re-entrant, so a thread that holds one may acquire it again.
LockHandle OsCommonCreateLock();
void OsCommonAcquireLock(LockHandle lock);
void OsCommonReleaseLock(LockHandle lock);
void OsCommonDestroyLock(LockHandle lock);

struct ListDeleter {
    void operator()(LinkedList* list) const { LinkedListDestroy(list); }
};
using UniqueList = std::unique_ptr<LinkedList, ListDeleter>;

// One walk over a list, with its iterator on the stack: walks run for every
// captured frame and every send, so they allocate nothing.
class ListWalk {
public:
    explicit ListWalk(ListHandle list) { LinkedListIteratorInit(list, &it_); }
    ListWalk(const ListWalk&) = delete;
    ListWalk& operator=(const ListWalk&) = delete;

    bool HasNext() const { return LinkedListHasNext(const_cast<ListIterator*>(&it_)); }
    void* Data() const { return LListIteratorGetData(const_cast<ListIterator*>(&it_)); }
    void DeleteData() { LListIteratorDeleteData(&it_); }
    void Next() { LListIteratorNext(&it_); }

private:
    ListIterator it_;
};

// Holds a lock for one scope; a null lock holds nothing.
class LockGuard {
public:
    explicit LockGuard(LockHandle lock) : lock_(lock) {
        if (lock_) OsCommonAcquireLock(lock_);
    }
    ~LockGuard() {
        if (lock_) OsCommonReleaseLock(lock_);
    }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    LockHandle lock_;
};

#endif
