// SPDX-License-Identifier: BSD-3-Clause
#include "live_link.h"

namespace capextcap {
namespace {

struct ProgramFreer {
    bpf_program* program;
    ~ProgramFreer() { pcap_freecode(program); }
};

// Needs an activated handle, since the filter is compiled for the handle's own link type. With the
// netmask unknown, a filter that tests for IPv4 broadcast addresses does not compile.
bool SetFilter(pcap_t* handle, const std::string& filter, std::string& error) {
    bpf_program program{};
    if (pcap_compile(handle, &program, filter.c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0) {
        error = "the capture filter \"" + filter + "\" does not compile: " + pcap_geterr(handle);
        return false;
    }
    // Built only after a successful compile, so both returns below free the program, which is no
    // longer needed once the filter is set.
    ProgramFreer freer{&program};
    if (pcap_setfilter(handle, &program) != 0) {
        error = std::string("the capture filter cannot be set: ") + pcap_geterr(handle);
        return false;
    }
    return true;
}

}  // namespace

// A dead handle has a link type but no device, so the check needs neither a board nor capture
// rights.
bool CheckEthernetFilter(const std::string& filter, std::string& error) {
    PcapHandle dead(pcap_open_dead(DLT_EN10MB, kSnapshotLength));
    if (!dead) {
        error = "libpcap cannot check filters here";
        return false;
    }
    bpf_program program{};
    if (pcap_compile(dead.get(), &program, filter.c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0) {
        error = pcap_geterr(dead.get());
        return false;
    }
    pcap_freecode(&program);
    return true;
}

std::unique_ptr<LiveLink> LiveLink::Open(const std::string& device, const std::string& filter,
                                         std::string& error) {
    char errorText[PCAP_ERRBUF_SIZE] = {};
    PcapHandle handle(pcap_create(device.c_str(), errorText));
    if (!handle) {
        error = "cannot open " + device + ": " + errorText;
        return nullptr;
    }
    // The snapshot length and the settings up to pcap_activate have to be made before it; libpcap
    // refuses them on an active handle.
    pcap_set_snaplen(handle.get(), kSnapshotLength);
    pcap_set_promisc(handle.get(), 1);
    // Immediate mode hands each frame over at once; the timeout only bounds
    // a blocking read, which the program never does.
    pcap_set_immediate_mode(handle.get(), 1);
    pcap_set_timeout(handle.get(), 100);
    pcap_set_buffer_size(handle.get(), kRingBytes);
    // A refusal here is no failure: the capture goes on with microsecond times.
    const bool nano = pcap_set_tstamp_precision(handle.get(), PCAP_TSTAMP_PRECISION_NANO) == 0;
    const int status = pcap_activate(handle.get());
    // Positive statuses are libpcap's warnings, such as promiscuous mode not being available, and
    // the capture goes on.
    if (status < 0) {
        const bool rights = status == PCAP_ERROR_PERM_DENIED;
        error =
            "cannot capture on " + device + ": " + pcap_geterr(handle.get()) +
            (rights ? " (capturing needs root or the capabilities cap_net_raw,cap_net_admin)" : "");
        return nullptr;
    }
    if (!filter.empty() && !SetFilter(handle.get(), filter, error)) return nullptr;
    if (pcap_datalink(handle.get()) != DLT_EN10MB) {
        error = device + " is no Ethernet interface";
        return nullptr;
    }
    if (pcap_setnonblock(handle.get(), 1, errorText) != 0) {
        error = std::string("cannot read ") + device + " without blocking: " + errorText;
        return nullptr;
    }
    // The host's own frames on the board's port (its IPv6 traffic, say) are
    // not the board's.
    const bool arrivalsOnly = pcap_setdirection(handle.get(), PCAP_D_IN) == 0;
    // The constructor is private, which keeps std::make_unique out.
    std::unique_ptr<LiveLink> link(new LiveLink(std::move(handle)));
    link->arrivalsOnly_ = arrivalsOnly;
    // Read back from the active handle: nanoseconds are claimed only if the request was taken and
    // is in force.
    link->nanosecondTimes_ =
        nano && pcap_get_tstamp_precision(link->handle()) == PCAP_TSTAMP_PRECISION_NANO;
    return link;
}

}  // namespace capextcap
