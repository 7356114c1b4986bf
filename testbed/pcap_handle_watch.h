// SPDX-License-Identifier: BSD-3-Clause
// Test-only watch on libpcap's live handles, linked into a test: it wraps
// pcap_open_live, pcap_sendpacket and pcap_close, and counts the two faults
// of a send racing a close, a send on a handle already closed and a close of
// a handle that a send is still using, without letting either reach libpcap
// (the send fails, the close waits for the send). It can also hold sends
// inside pcap_sendpacket until the test lets them go on.
#ifndef CAPBRIDGE_TESTBED_PCAP_HANDLE_WATCH_H
#define CAPBRIDGE_TESTBED_PCAP_HANDLE_WATCH_H

#include <chrono>

namespace pcap_handle_watch {

struct Faults {
    int sendsOnClosedHandles = 0;
    int closesDuringASend = 0;
};

// The faults counted since the last call.
Faults TakeFaults();

// From now on every send waits inside pcap_sendpacket, before it reaches
// libpcap, until ReleaseSends.
void HoldSends();
// True once count sends are held at the same time; false at the deadline.
bool WaitForHeldSends(int count, std::chrono::milliseconds deadline = std::chrono::seconds(5));
// Lets every held send go on, and holds no more.
void ReleaseSends();

}  // namespace pcap_handle_watch

#endif
