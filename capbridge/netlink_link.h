// SPDX-License-Identifier: BSD-3-Clause
// A network device as this network namespace knows it, asked of the kernel
// over rtnetlink (Linux). /sys shows the namespace that mounted it, which a
// process that entered another one (nsenter --net, setns) does not share.
#ifndef CAPBRIDGE_NETLINK_LINK_H
#define CAPBRIDGE_NETLINK_LINK_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace capbridge {

struct NetlinkLink {
    unsigned index = 0;
    std::array<uint8_t, 32> address{};  // the hardware address
    size_t addressLength = 0;
    std::string alias;  // the interface alias; empty when none is set
};

// False when the namespace has no such device or the kernel cannot be asked
// (and on systems other than Linux).
bool QueryNetlinkLink(const char* name, NetlinkLink& link);

}  // namespace capbridge

#endif
