// SPDX-License-Identifier: BSD-3-Clause
// A host written in C++ against the installed header, whose consumer ends the
// capturing thread with pthread_exit while the host's own frame that called
// StartPacketCapturingBlocking holds an object to destroy. Built twice: with
// the header's noexcept declarations, and with CAPBRIDGE_NO_NOEXCEPT.
//
// It captures on the first board it lists and says on standard error how the
// thread ended. Exit status 0: the thread ended inside the consumer and the
// host's frame was unwound; 3: it ended so, but that frame was skipped
// (its destructor never ran); 1: anything else went wrong; 2: no board.
#include <pthread.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include <capbridge.h>

namespace {

int g_ended;  // its address is the ended thread's result
bool g_unwound = false;

struct MarksItsDestruction {
    ~MarksItsDestruction() { g_unwound = true; }
};

void EndingConsumer(int32_t, uint8_t* frame, uint16_t) {
    std::free(frame);
    pthread_exit(&g_ended);
}

void* Capture(void* argument) {
    const auto* entry = static_cast<const InterfaceEntry*>(argument);
    const MarksItsDestruction mark;
    // Like most calls, this one may throw as far as the compiler knows: the
    // frame has unwinding to do.
    std::fprintf(stderr, "capturing on %s\n", entry->name);
    StartPacketCapturingBlocking(entry);
    return nullptr;
}

}  // namespace

int main() {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);  // std::terminate's abort is one of the outcomes

    InitializePCAPAccess();
    int32_t count = 0;
    InterfaceEntry* boards = GetListOfQAVRNDISDevices(&count);
    if (count < 1 || OpenInterfaceToPCAP(&boards[0]) != 1) {
        std::fputs("no board to capture on\n", stderr);
        return 2;
    }
    const InterfaceEntry board = boards[0];
    AttachToInterface(&board, EndingConsumer);
    pthread_t thread;
    void* result = nullptr;
    if (pthread_create(&thread, nullptr, Capture, const_cast<InterfaceEntry*>(&board)) != 0) return 1;
    pthread_join(thread, &result);
    const bool ended = result == &g_ended;
    const bool closed = CloseInterfaceToPCAP(&board) == 1;  // the ended loop left it open
    DestroyPCAPAccess();
    for (int32_t i = 0; i < count; ++i) std::free(boards[i].name);  // the first listing's copies
    std::free(boards);

    std::fprintf(stderr, "the thread ended %s the consumer, the host's frame was %s, the interface %s\n",
                 ended ? "inside" : "outside", g_unwound ? "unwound" : "skipped",
                 closed ? "closed" : "did not close");
    if (!ended || !closed) return 1;
    return g_unwound ? 0 : 3;
}
