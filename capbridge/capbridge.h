/*
 * capbridge: the sniffer boards' network interfaces, as seen through libpcap.
 *
 * ABI rules
 *  - Plain C, flat functions, no exceptions and no error texts: results are
 *    1 for success and 0 for failure, or a pointer or NULL.
 *  - Call InitializePCAPAccess() before anything else except the capture-file
 *    functions, and DestroyPCAPAccess() once every interface is closed. The two
 *    must not overlap any other call.
 *  - An InterfaceEntry is the host's handle of an interface; only its id is
 *    used to find the interface. Entries come from the two discovery calls.
 *  - Memory handed to the host is the host's and is released with free():
 *    discovery arrays, the name copies of newly registered devices, and every
 *    frame copy given to a FrameConsumer. A name that equals a name handed out
 *    earlier may be the library's own string: never free an entry's name that
 *    came back from a second discovery of the same device.
 *  - All texts are narrow, NUL-terminated byte strings.
 *  - The library starts no thread. A FrameConsumer runs on the thread inside
 *    StartPacketCapturingBlocking(), with the library's lock held, so the
 *    deliveries of all interfaces never overlap. The lock is re-entrant: a
 *    consumer may call back into the library on its own thread.
 */
#ifndef CAPBRIDGE_H
#define CAPBRIDGE_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(CAPBRIDGE_BUILDING)
#    define CAPBRIDGE_API __declspec(dllexport)
#  elif defined(CAPBRIDGE_STATIC)
#    define CAPBRIDGE_API
#  else
#    define CAPBRIDGE_API __declspec(dllimport)
#  endif
#else
#  if defined(CAPBRIDGE_BUILDING)
#    define CAPBRIDGE_API __attribute__((visibility("default")))
#  else
#    define CAPBRIDGE_API
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The host's handle of one interface. */
typedef struct InterfaceEntry {
    char* name;   /* libpcap device name */
    int32_t id;   /* interface ID, stable for one initialisation */
} InterfaceEntry;

/* Called once per captured frame: always 0, a heap copy of the frame that now
 * belongs to the callee (release it with free), and its captured length. */
typedef void (*FrameConsumer)(int32_t reserved, uint8_t* frame, uint16_t length);

/* An open 802.15.4 capture file; opaque. */
typedef struct CaptureFile CaptureFile;

/* Lifecycle */
CAPBRIDGE_API void InitializePCAPAccess(void);
CAPBRIDGE_API void DestroyPCAPAccess(void);

/* Discovery: *count is always written; NULL when nothing is listed, and
 * for a NULL count. */
CAPBRIDGE_API InterfaceEntry* GetListOfQAVRNDISDevices(int32_t* count);
CAPBRIDGE_API InterfaceEntry* GetListOfLumenvaleInterfaces(int32_t* count);

/* Live capture */
CAPBRIDGE_API int32_t IsInterfaceOpen(const InterfaceEntry* entry);
CAPBRIDGE_API int32_t OpenInterfaceToPCAP(const InterfaceEntry* entry);
CAPBRIDGE_API int32_t CloseInterfaceToPCAP(const InterfaceEntry* entry);
CAPBRIDGE_API int32_t CloseInterfaceStartedWithCapturingBlocking(const InterfaceEntry* entry);
CAPBRIDGE_API void StartPacketCapturingBlocking(const InterfaceEntry* entry);
CAPBRIDGE_API void AttachToInterface(const InterfaceEntry* entry, FrameConsumer consumer);

/* Injection. type 0: an 802.15.4 frame (EtherType 0x809A), type 1: an IPv6
 * packet carrying ICMPv6 (EtherType 0x86DD); any other type sends nothing and
 * returns 1. */
CAPBRIDGE_API int32_t SendPacketsToPCAP(const InterfaceEntry* entry, const uint8_t* packet,
                                        int32_t length, int32_t type);
CAPBRIDGE_API int32_t SendPacketsToPCAPNoCRCCalcualtion(const InterfaceEntry* entry,
                                                        const uint8_t* packet, int32_t length,
                                                        int32_t type);
CAPBRIDGE_API int32_t SendPacketsToPCAPDirectly(const InterfaceEntry* entry, const uint8_t* frame,
                                                int32_t length);

/* Protocol bindings of the operating system to the interface's adapter */
CAPBRIDGE_API int32_t DisableAllServicesOnInterface(const InterfaceEntry* entry);
CAPBRIDGE_API int32_t DisableAllServicesOnInterfaceExceptIPV6(const InterfaceEntry* entry);
CAPBRIDGE_API int32_t RestoreAllServicesOnInterface(const InterfaceEntry* entry);
CAPBRIDGE_API int32_t GetTypeOfInterface(const InterfaceEntry* entry);

/* 802.15.4 capture files (link type 195); usable without InitializePCAPAccess. */
CAPBRIDGE_API CaptureFile* CreatePCAPCapture(const char* path);
CAPBRIDGE_API int32_t AddPacketToPCAP802_15_4Capture(CaptureFile* file, const uint8_t* frame,
                                                     int32_t length, int64_t seconds,
                                                     uint32_t microseconds);
CAPBRIDGE_API void DestroyPCAPCapture(CaptureFile* file);

#ifdef __cplusplus
}
#endif

#endif /* CAPBRIDGE_H */
