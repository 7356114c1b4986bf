// SPDX-License-Identifier: BSD-3-Clause
// What Linux itself tells about a network device that libpcap leaves without a
// description, read from sysfs.
#ifndef CAPBRIDGE_SYSFS_DESCRIPTION_H
#define CAPBRIDGE_SYSFS_DESCRIPTION_H

#include <array>
#include <cstddef>

namespace capbridge {

// The longest text taken from one sysfs attribute (an interface alias is at
// most 256 bytes), without the newline sysfs adds.
constexpr size_t kSysfsTextLimit = 256;
using SysfsText = std::array<char, kSysfsTextLimit + 1>;

// Fills text with the device's interface alias, else with the interface string
// of the USB interface the device belongs to. False, with text empty, when
// neither gives a non-empty text within the limit, for a name that could reach
// outside the device's own folder ('/', ".."), and on systems without sysfs.
bool SysfsDescription(const char* deviceName, SysfsText& text);

// The description of this network namespace's device: SysfsDescription's
// where /sys shows this namespace's device (its ifindex and hardware address
// are the ones the kernel gives here), else the interface alias read over
// netlink. False, with text empty, when neither can be read: a device whose
// marks cannot be read is not taken for what it might be.
bool NamespaceDescription(const char* deviceName, SysfsText& text);

// The folder read as /sys; tests point it at a laid-out tree. Null restores
// /sys. The string must outlive its use; returns the previous root.
const char* SetSysfsRoot(const char* root);

}  // namespace capbridge

#endif
