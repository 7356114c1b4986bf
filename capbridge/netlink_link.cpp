// SPDX-License-Identifier: BSD-3-Clause
#include "netlink_link.h"

#include "file_descriptor.h"

#ifdef __linux__
#  include <linux/netlink.h>
#  include <linux/rtnetlink.h>
#  include <net/if.h>
#  include <sys/socket.h>
#  include <sys/time.h>
#  include <unistd.h>

#  include <cerrno>
#  include <cstring>
#  include <vector>
#endif

namespace capbridge {

#ifdef __linux__
namespace {

// The kernel answers at once; the bound only keeps a discovery from hanging.
constexpr long kAnswerMicroseconds = 500000;
// A link's answer (with its statistics) fits many times over.
constexpr size_t kAnswerBytes = 32768;

struct LinkRequest {
    nlmsghdr header;
    ifinfomsg info;
    char attributes[RTA_SPACE(IFNAMSIZ)];
};

bool TakeAnswer(const nlmsghdr* message, size_t length, uint32_t sequence, NetlinkLink& link) {
    for (; NLMSG_OK(message, length); message = NLMSG_NEXT(message, length)) {
        if (message->nlmsg_seq != sequence) continue;
        if (message->nlmsg_type == NLMSG_ERROR || message->nlmsg_type == NLMSG_DONE) return false;
        if (message->nlmsg_type != RTM_NEWLINK ||
            message->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
            continue;
        const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
        link.index = static_cast<unsigned>(info->ifi_index);
        int left = static_cast<int>(message->nlmsg_len - NLMSG_LENGTH(sizeof(ifinfomsg)));
        for (const rtattr* attribute = IFLA_RTA(info); RTA_OK(attribute, left);
             attribute = RTA_NEXT(attribute, left)) {
            const auto* value = static_cast<const char*>(RTA_DATA(attribute));
            const size_t size = RTA_PAYLOAD(attribute);
            if (attribute->rta_type == IFLA_ADDRESS && size <= link.address.size()) {
                std::memcpy(link.address.data(), value, size);
                link.addressLength = size;
            }
            // A text with its terminator.
            if (attribute->rta_type == IFLA_IFALIAS) link.alias.assign(value, strnlen(value, size));
        }
        return link.index != 0;
    }
    return false;
}

}  // namespace

bool QueryNetlinkLink(const char* name, NetlinkLink& link) {
    link = NetlinkLink{};
    if (!name || std::strlen(name) >= IFNAMSIZ) return false;
    FileDescriptor socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (socket.get() < 0) return false;
    const timeval bound{0, kAnswerMicroseconds};
    setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);

    LinkRequest request{};
    constexpr uint32_t kSequence = 1;
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = kSequence;
    request.info.ifi_family = AF_UNSPEC;
    auto* attribute = reinterpret_cast<rtattr*>(request.attributes);
    attribute->rta_type = IFLA_IFNAME;
    attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(std::strlen(name) + 1));
    std::memcpy(RTA_DATA(attribute), name, std::strlen(name) + 1);
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg)) + RTA_ALIGN(attribute->rta_len);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(socket.get(), &request, request.header.nlmsg_len, 0,
               reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0)
        return false;

    std::vector<char> answer(kAnswerBytes);
    for (;;) {
        const ssize_t got = recv(socket.get(), answer.data(), answer.size(), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        return TakeAnswer(reinterpret_cast<const nlmsghdr*>(answer.data()),
                          static_cast<size_t>(got), kSequence, link);
    }
}

#else

bool QueryNetlinkLink(const char*, NetlinkLink&) { return false; }

#endif

}  // namespace capbridge
