// SPDX-License-Identifier: BSD-3-Clause
// A host written in C whose consumer ends its own thread with pthread_exit in
// the middle of a delivery, as Python does at exit to a daemon thread that
// waits for the interpreter inside a ctypes callback.
#ifndef CAPTURE_TEST_THREAD_EXIT_HOST_H
#define CAPTURE_TEST_THREAD_EXIT_HOST_H

#include "capbridge.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Attaches the ending consumer, runs StartPacketCapturingBlocking on a thread
 * of its own until the first frame's delivery ends that thread, and detaches.
 * With closeFirst the consumer closes the interface before it ends the
 * thread. 1 when the thread ended inside the consumer, 0 when it did not. */
int CaptureUntilTheConsumerEndsTheThread(const InterfaceEntry* entry, int closeFirst);

#ifdef __cplusplus
}
#endif

#endif
