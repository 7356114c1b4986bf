// SPDX-License-Identifier: BSD-3-Clause
// Test-only stand-in for the boards' hardware: wraps libpcap's pcap_findalldevs
// and gives named real devices the descriptions a test assigns, so discovery
// can select them. Linked into a test, or preloaded (libpcap_decorator.so) with
// the table in the environment variable PCAP_DECORATOR: one "name=description"
// per line; a line "name" alone takes the device's description away.
// PCAP_DECORATOR_FAIL_CALLS ("5" or "5,6") makes those calls of the process,
// counted from 1, fail as a refused device list.
#ifndef CAPBRIDGE_TEST_PCAP_DECORATOR_H
#define CAPBRIDGE_TEST_PCAP_DECORATOR_H

#include <string>

namespace pcap_decorator {

void SetDescription(const std::string& device, const std::string& description);
void RemoveDescription(const std::string& device);  // the device shows no description
void Clear();
void FailNextEnumerations(int count);  // the next count calls return -1

}  // namespace pcap_decorator

#endif
