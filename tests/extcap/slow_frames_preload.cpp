// SPDX-License-Identifier: BSD-3-Clause
// Preloaded into the extcap program, makes it slower than its board: every
// frame that pcap_dispatch hands over waits SLOW_FRAMES_MICROSECONDS first,
// as under valgrind or on a loaded machine. The real pcap_dispatch does the
// rest.
#include <time.h>

#include <cstdlib>

#include <pcap/pcap.h>

#include "real_pcap.h"

namespace {

struct Slowed {
    pcap_handler handler;
    u_char* user;
    long nanoseconds;
};

void SlowFrame(u_char* user, const pcap_pkthdr* header, const u_char* bytes) {
    const auto* slowed = reinterpret_cast<const Slowed*>(user);
    const timespec pause{0, slowed->nanoseconds};
    nanosleep(&pause, nullptr);
    slowed->handler(slowed->user, header, bytes);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int pcap_dispatch(pcap_t* handle, int count,
                                                                    pcap_handler handler,
                                                                    u_char* user) {
    using Dispatch = int (*)(pcap_t*, int, pcap_handler, u_char*);
    static const auto real = testbed::RealPcapFunction<Dispatch>("pcap_dispatch");
    const char* micros = std::getenv("SLOW_FRAMES_MICROSECONDS");
    Slowed slowed{handler, user, (micros ? std::atol(micros) : 0) * 1000};
    return real(handle, count, SlowFrame, reinterpret_cast<u_char*>(&slowed));
}
