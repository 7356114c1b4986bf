// SPDX-License-Identifier: BSD-3-Clause
#include "capture_file.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "export_guard.h"

namespace capbridge {
namespace {

std::once_flag g_lockCreation;
std::atomic<LockHandle> g_lock{nullptr};

// Created once, by whichever thread comes first, and never destroyed.
LockHandle CreateCaptureFileLockOnce() {
    std::call_once(g_lockCreation,
                   [] { g_lock.store(OsCommonCreateLock(), std::memory_order_release); });
    return g_lock.load(std::memory_order_acquire);
}

// Releases whatever part of a capture file has been acquired, writer first.
struct CaptureFileDeleter {
    void operator()(CaptureFile* file) const {
        if (file->dumper) pcap_dump_close(file->dumper);
        if (file->deadHandle) pcap_close(file->deadHandle);
        std::free(file->filePath);
        std::free(file);
    }
};
using UniqueCaptureFile = std::unique_ptr<CaptureFile, CaptureFileDeleter>;

// libpcap takes "-" for standard output; the host means a file of that name.
const char* DumpPath(const char* path) { return std::strcmp(path, "-") == 0 ? "./-" : path; }

CaptureFile* CreateCaptureFile(const char* path) {
    // Without the lock, records of concurrent writers could interleave.
    if (!CreateCaptureFileLockOnce() || !path) return nullptr;

    UniqueCaptureFile file(static_cast<CaptureFile*>(std::calloc(1, sizeof(CaptureFile))));
    if (!file) return nullptr;
    file->filePath = strdup(path);
    if (!file->filePath) return nullptr;
    file->deadHandle = pcap_open_dead(kCaptureLinkType, kCaptureSnapLength);
    if (!file->deadHandle) return nullptr;
    file->dumper = pcap_dump_open(file->deadHandle, DumpPath(file->filePath));
    if (!file->dumper) return nullptr;
    if (pcap_dump_flush(file->dumper) == -1) return nullptr;
    return file.release();
}

void AddCaptureRecord(CaptureFile* file, const uint8_t* frame, int32_t length, int64_t seconds,
                      uint32_t microseconds) {
    // A negative length would become a huge unsigned count, and libpcap would
    // read that far past the caller's buffer.
    if (!file || !file->dumper || length < 0 || (!frame && length > 0)) return;
    static const u_char kNoBytes = 0;

    pcap_pkthdr header{};
    // Through int32_t, so that the low 32 bits fit every platform's timeval;
    // the dump writer keeps just those 32 bits.
    header.ts.tv_sec = static_cast<int32_t>(static_cast<uint32_t>(seconds));
    header.ts.tv_usec = static_cast<int32_t>(microseconds);
    // A record longer than the file's snapshot length makes readers (libpcap,
    // Wireshark) refuse it and every record after it, so it is cut to that
    // length and keeps its own, as libpcap records a frame it captured cut.
    header.caplen = static_cast<bpf_u_int32>(std::min<int32_t>(length, kCaptureSnapLength));
    header.len = static_cast<bpf_u_int32>(length);

    LockGuard hold(CaptureFileLock());
    pcap_dump(reinterpret_cast<u_char*>(file->dumper), &header, frame ? frame : &kNoBytes);
}

void DestroyCaptureFile(CaptureFile* file) { UniqueCaptureFile owned(file); }

}  // namespace

LockHandle CaptureFileLock() { return g_lock.load(std::memory_order_acquire); }

}  // namespace capbridge

extern "C" CAPBRIDGE_API CaptureFile* CAPBRIDGE_CDECL CreatePCAPCapture(const char* path) {
    return capbridge::Guarded([=] { return capbridge::CreateCaptureFile(path); });
}

// Always 0: a write that the disk refuses is not seen.
extern "C" CAPBRIDGE_API int32_t CAPBRIDGE_CDECL AddPacketToPCAP802_15_4Capture(
    CaptureFile* file, const uint8_t* frame, int32_t length, int64_t seconds,
    uint32_t microseconds) {
    capbridge::Guarded(
        [=] { capbridge::AddCaptureRecord(file, frame, length, seconds, microseconds); });
    return 0;
}

extern "C" CAPBRIDGE_API void CAPBRIDGE_CDECL DestroyPCAPCapture(CaptureFile* file) {
    capbridge::Guarded([=] { capbridge::DestroyCaptureFile(file); });
}
