// SPDX-License-Identifier: BSD-3-Clause
// The sends that use an open interface's libpcap handle. Sends run side by
// side, each on its own thread: each looks its interface's record up under the
// registry's lock, and only the send itself runs without one. A close marks
// the interface closed and then waits here until the sends that got in
// before have left, so that pcap_close never frees a handle under a send.
#ifndef CAPBRIDGE_HANDLE_USERS_H
#define CAPBRIDGE_HANDLE_USERS_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace capbridge {

class HandleUsers {
public:
    // Counts the caller in while isOpen reads 1. False when it reads 0: the
    // caller is then not counted and must not use the handle.
    bool Enter(const std::atomic<int32_t>& isOpen) {
        // Counted first, then isOpen read: a close that has set isOpen to 0
        // either is seen here or sees this user in WaitUntilUnused.
        users_.fetch_add(1);
        if (isOpen.load()) return true;
        Leave();
        return false;
    }

    void Leave() {
        if (users_.fetch_sub(1) == 1 && waiters_.load() > 0) {
            std::lock_guard<std::mutex> hold(mutex_);
            left_.notify_all();
        }
    }

    // Once isOpen reads 0: returns when every user counted in has left.
    void WaitUntilUnused() {
        std::unique_lock<std::mutex> hold(mutex_);
        ++waiters_;
        left_.wait(hold, [this] { return users_.load() == 0; });
        --waiters_;
    }

private:
    std::atomic<int32_t> users_{0};
    std::atomic<int32_t> waiters_{0};  // changed only with mutex_ held
    std::mutex mutex_;
    std::condition_variable left_;
};

}  // namespace capbridge

#endif
