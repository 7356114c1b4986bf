// SPDX-License-Identifier: BSD-3-Clause
#include "thread_exit_host.h"

#include <pthread.h>
#include <stdlib.h>

// Runs a blocking capture on a thread that its own consumer ends, passing the entry and the close
// flag through statics set before the thread starts, so runs must not overlap.
static const InterfaceEntry* g_capturing;
static int g_closeFirst;
static int g_ended; /* its address is the ended thread's result */

static void EndingConsumer(int32_t reserved, uint8_t* frame, uint16_t length) {
    (void)reserved;
    (void)length;
    free(frame);
    if (g_closeFirst) CloseInterfaceStartedWithCapturingBlocking(g_capturing);
    pthread_exit(&g_ended);
}

static void* Capture(void* entry) {
    StartPacketCapturingBlocking((const InterfaceEntry*)entry);
    return NULL;
}

int CaptureUntilTheConsumerEndsTheThread(const InterfaceEntry* entry, int closeFirst) {
    pthread_t thread;
    void* result = NULL;
    g_capturing = entry;
    g_closeFirst = closeFirst;
    AttachToInterface(entry, EndingConsumer);
    if (pthread_create(&thread, NULL, Capture, (void*)entry) != 0) return 0;
    pthread_join(thread, &result);
    AttachToInterface(entry, NULL);
    // Capture returns NULL when the blocking call returns normally, so this address shows that the
    // exit came from EndingConsumer.
    return result == &g_ended;
}
