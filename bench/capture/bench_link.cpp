/*
 * Brings up a veth link and has the library discover its near end, and floods a device from
 * threads that run until Blasters is destroyed. The link's constructor stops at the first step
 * that fails and leaves ok_ false, and its destructor closes the library side only when every step
 * succeeded.
 */
#include "bench_link.h"

#include <cstdlib>

#include "frame_port.h"
#include "pcap_decorator.h"

namespace capbench {

BenchLink::BenchLink() {
    if (!testbed::CanMakeNamespaces()) return;
    ns_ = std::make_unique<testbed::TestNamespace>();
    if (!ns_->ok() || !ns_->AddVeth(device(), peer())) return;
    pcap_decorator::SetDescription(device(), " QAV RNDIS PORT ");
    InitializePCAPAccess();
    int32_t count = 0;
    InterfaceEntry* entries = GetListOfQAVRNDISDevices(&count);
    if (count != 1) {
        std::free(entries);
        return;
    }
    // The struct copy takes over the name pointer, so only the array is freed here; the destructor
    // frees the name.
    entry_ = entries[0];
    std::free(entries);
    ok_ = true;
}

BenchLink::~BenchLink() {
    if (ok_) {
        CloseInterfaceStartedWithCapturingBlocking(&entry_);
        DestroyPCAPAccess();
        std::free(entry_.name);
    }
    pcap_decorator::Clear();
}

Blasters::Blasters(const std::string& device, const std::vector<uint8_t>& frame, int threads) {
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this, device, frame] {
            testbed::RawPort port(device);
            while (!stop_ && port.ok())
                if (port.Write(frame)) sent_.fetch_add(1, std::memory_order_relaxed);
        });
}

Blasters::~Blasters() {
    stop_ = true;
    for (auto& thread : threads_) thread.join();
}

}  // namespace capbench
