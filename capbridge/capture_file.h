// SPDX-License-Identifier: BSD-3-Clause
// IEEE 802.15.4 capture files written through libpcap's dump writer, and the
// one lock that serialises the records of all of them.
#ifndef CAPBRIDGE_CAPTURE_FILE_H
#define CAPBRIDGE_CAPTURE_FILE_H

#include <pcap/pcap.h>

#include "capbridge.h"
#include "listlock/listlock.h"

// One zero-filled heap block per open capture file, owned by the host.
struct CaptureFile {
    char* filePath;          // own copy of the path the file was created with
    pcap_t* deadHandle;      // stands for no device: gives link type and snapshot length
    pcap_dumper_t* dumper;   // every record goes through it
};

namespace capbridge {

constexpr int kCaptureLinkType = 195;  // LINKTYPE_IEEE802_15_4_WITHFCS
constexpr int kCaptureSnapLength = 65536;

// The capture-file lock: null until the first CreatePCAPCapture of the
// process, then the same lock for the rest of the process.
LockHandle CaptureFileLock();

}  // namespace capbridge

#endif
