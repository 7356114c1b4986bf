// SPDX-License-Identifier: BSD-3-Clause
#include "listlock.h"

#include <mutex>
#include <new>

// Wraps a recursive mutex, so a thread must release it as often as it acquired it; null handles
// are ignored.
struct OsLock {
    std::recursive_mutex mutex;
};

LockHandle OsCommonCreateLock() { return new (std::nothrow) OsLock; }

void OsCommonAcquireLock(LockHandle lock) {
    if (lock) lock->mutex.lock();
}

void OsCommonReleaseLock(LockHandle lock) {
    if (lock) lock->mutex.unlock();
}

void OsCommonDestroyLock(LockHandle lock) { delete lock; }
