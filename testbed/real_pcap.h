// SPDX-License-Identifier: BSD-3-Clause
// libpcap's own function behind a test's wrapper of the same name: the next
// definition after the wrapper's, or, in a program that reaches libpcap only
// through a dlopen'ed library, libpcap's itself.
#ifndef CAPBRIDGE_TESTBED_REAL_PCAP_H
#define CAPBRIDGE_TESTBED_REAL_PCAP_H

#include <dlfcn.h>

namespace testbed {

template <typename Function>
Function RealPcapFunction(const char* name) {
    void* found = dlsym(RTLD_NEXT, name);
    if (!found) {
        void* libpcap = dlopen("libpcap.so.0.8", RTLD_NOW | RTLD_GLOBAL);
        if (libpcap) found = dlsym(libpcap, name);
    }
    return reinterpret_cast<Function>(found);
}

}  // namespace testbed

#endif
