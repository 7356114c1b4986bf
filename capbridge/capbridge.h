// SPDX-License-Identifier: BSD-3-Clause
/*
 * capbridge: the sniffer boards' network interfaces, as seen through libpcap.
 *
 * ABI rules
 *  - Plain C, flat functions over plain records, no error texts: results are
 *    1 for success and 0 for failure, or a pointer or NULL. No exception ever
 *    leaves the library: C++ hosts see every function as noexcept, unless
 *    they define CAPBRIDGE_NO_NOEXCEPT (see Threads). The names, the types and
 *    the ABI are the same either way.
 *  - Calling convention: C (cdecl) for every function and for FrameConsumer,
 *    declared explicitly for 32-bit Windows through CAPBRIDGE_CDECL. A host
 *    that binds the DLL by hand must say so too: an x86 P/Invoke delegate is
 *    stdcall unless marked [UnmanagedFunctionPointer(CallingConvention.Cdecl)],
 *    and a stdcall consumer unbalances the capturing thread's stack on every
 *    frame. The 32-bit DLL's names are undecorated (no leading _, no @n).
 *  - Call InitializePCAPAccess() before anything else except the capture-file
 *    functions, and DestroyPCAPAccess() once every interface is closed. The two
 *    must not overlap any other call.
 *  - An InterfaceEntry is the host's handle of an interface. Entries come from
 *    the two discovery calls; the interface is found by the entry's id, but the
 *    four binding calls (Disable..., Restore..., GetTypeOfInterface) also read
 *    the entry's name, which must still be readable then: an entry whose name
 *    the host has freed must not be passed to them.
 *  - All texts are narrow, NUL-terminated byte strings.
 *
 * Memory
 *  - What the library hands out is the host's: discovery arrays, the name
 *    copies of newly registered devices, and every frame copy given to a
 *    FrameConsumer. Release each with free() of the C runtime the library
 *    uses: on Linux the system's libc; on Windows msvcrt.dll, so a host built
 *    against another runtime (MSVC's ucrtbase, .NET) calls msvcrt.dll's free.
 *  - Names: the first discovery that registers a device hands out a copy of
 *    its name, which the host frees; any later listing of that device hands
 *    out the library's own string, which the host must never free nor change.
 *    The library never frees either. When discovery runs on several threads
 *    at once, a thread may receive the library's string for a device it never
 *    listed before (another thread registered it first): such a host keeps
 *    the names instead of freeing them, or lists from one thread only.
 *
 * Threads
 *  - The library starts no thread. A FrameConsumer runs on the thread inside
 *    StartPacketCapturingBlocking(), with the library's lock held, so the
 *    deliveries of all interfaces never overlap. The lock is re-entrant: a
 *    consumer may call back into the library on its own thread. A consumer
 *    returns normally, or ends its thread (pthread_exit; the interface then
 *    stays open, as after a failed loop): no exception, no longjmp out of it.
 *  - Ending the thread unwinds it (glibc's forced unwind) through the library
 *    and through the host's frames below it, up to the thread's start.
 *    C hosts may do so. C++ hosts: with the noexcept declarations the
 *    compiler takes it that no call of the library unwinds, and leaves the
 *    calls out of the calling frame's unwinding, so a frame of the host that
 *    called StartPacketCapturingBlocking with anything to destroy or catch
 *    ends the process in std::terminate (GCC) or has its destructors skipped
 *    (Clang). A C++ host whose consumer ends its thread defines
 *    CAPBRIDGE_NO_NOEXCEPT before including this header, in every file that
 *    includes it, and does not declare the consumer noexcept: the thread then
 *    unwinds through the host's frames as through any, destructors run.
 *    Other C++ hosts need not change.
 */
#ifndef CAPBRIDGE_H
#define CAPBRIDGE_H

#include <stdint.h>

/*
 * CAPBRIDGE_API marks the exported functions. The library's own build defines
 * CAPBRIDGE_BUILDING (it exports them: dllexport, or default visibility beside
 * -fvisibility=hidden); a host defines nothing (it imports them from the DLL),
 * or CAPBRIDGE_STATIC when it links the library's code into itself.
 */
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

/* The calling convention of every function and of FrameConsumer. Only 32-bit
 * Windows knows others (compilers there may default to stdcall with /Gz or
 * -mrtd); 64-bit Windows compilers ignore it, and elsewhere there is one. */
#if defined(_WIN32)
#  define CAPBRIDGE_CDECL __cdecl
#else
#  define CAPBRIDGE_CDECL
#endif

/* Nothing is thrown out of the library; C++ hosts are told so. The library's
 * own build leaves it out: a consumer that ends its thread (pthread_exit)
 * unwinds that thread through the exports, which noexcept would turn into
 * std::terminate. So does a host that defines CAPBRIDGE_NO_NOEXCEPT, whose
 * own frames that thread unwinds too (see Threads above). */
#if defined(__cplusplus) && !defined(CAPBRIDGE_BUILDING) && \
    !defined(CAPBRIDGE_NO_NOEXCEPT) && \
    (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1900))
#  define CAPBRIDGE_NOEXCEPT noexcept
#else
#  define CAPBRIDGE_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The host's handle of one interface. */
typedef struct InterfaceEntry {
    char* name; /* libpcap device name; whose string it is: see Memory above */
    int32_t id; /* interface ID, stable for one initialisation */
} InterfaceEntry;

/* Called once per captured frame: always 0, a heap copy of the frame that now
 * belongs to the callee (release it with free), and its captured length (a
 * frame of 65,536 bytes arrives cut to 65,535). Runs with the library's lock
 * held: keep it short. */
typedef void(CAPBRIDGE_CDECL* FrameConsumer)(int32_t reserved, uint8_t* frame, uint16_t length);

/* An open 802.15.4 capture file; opaque. */
typedef struct CaptureFile CaptureFile;

/* Lifecycle */
CAPBRIDGE_API void CAPBRIDGE_CDECL InitializePCAPAccess(void) CAPBRIDGE_NOEXCEPT;
CAPBRIDGE_API void CAPBRIDGE_CDECL DestroyPCAPAccess(void) CAPBRIDGE_NOEXCEPT;

/* Discovery: the boards' RNDIS ports, and the TAP adapters. *count is always
 * written; NULL when nothing is listed, and for a NULL count. A device keeps
 * its id in later listings, by either call. */
CAPBRIDGE_API InterfaceEntry* CAPBRIDGE_CDECL GetListOfQAVRNDISDevices(int32_t* count)
    CAPBRIDGE_NOEXCEPT;
CAPBRIDGE_API InterfaceEntry* CAPBRIDGE_CDECL GetListOfLumenvaleInterfaces(int32_t* count)
    CAPBRIDGE_NOEXCEPT;

/* Live capture. StartPacketCapturingBlocking returns when the loop ends: after
 * CloseInterfaceStartedWithCapturingBlocking from another thread, or on a
 * capture error. AttachToInterface with a NULL consumer detaches: frames are
 * then dropped. */
CAPBRIDGE_API int32_t CAPBRIDGE_CDECL IsInterfaceOpen(const InterfaceEntry* entry)
    CAPBRIDGE_NOEXCEPT;
CAPBRIDGE_API int32_t CAPBRIDGE_CDECL OpenInterfaceToPCAP(const InterfaceEntry* entry)
    CAPBRIDGE_NOEXCEPT;
CAPBRIDGE_API int32_t CAPBRIDGE_CDECL CloseInterfaceToPCAP(const InterfaceEntry* entry)
    CAPBRIDGE_NOEXCEPT;
CAPBRIDGE_API int32_t CAPBRIDGE_CDECL CloseInterfaceStartedWithCapturingBlocking(
    const InterfaceEntry* entry) CAPBRIDGE_NOEXCEPT;
CAPBRIDGE_API void CAPBRIDGE_CDECL StartPacketCapturingBlocking(const InterfaceEntry* entry)
    CAPBRIDGE_NOEXCEPT;
CAPBRIDGE_API void CAPBRIDGE_CDECL AttachToInterface(const InterfaceEntry* entry,
                                                     FrameConsumer consumer) CAPBRIDGE_NOEXCEPT;

/* Injection, on an open interface, from any thread; sends on one interface run
 * side by side. Two of them that fail at the same time both write the error
 * text of the interface's libpcap handle, a data race that a thread sanitizer
 * reports: nothing reads that text, and each send's result is its own. A close
 * waits for the sends under way on the interface; a send after it returns 0.
 * Each frame goes out with destination 03:03:03:03:03:03 and source
 * 02:02:02:02:02:02.
 *  - type 0: an 802.15.4 frame, EtherType 0x809A. SendPacketsToPCAP appends
 *    its FCS (length + 16 bytes sent); SendPacketsToPCAPNoCRCCalcualtion sends
 *    length + 14 bytes, so the packet carries its own FCS.
 *  - type 1: an IPv6 packet carrying ICMPv6, EtherType 0x86DD, length + 14
 *    bytes sent. SendPacketsToPCAP fills in packet bytes 42-43 with the
 *    checksum summed over the packet as given, those two bytes included: zero
 *    them first for the standard checksum (a packet shorter than 44 bytes is
 *    refused). The NoCRC call sends the packet as it is.
 *  - any other type: nothing is sent and the result is 1, not 0.
 * SendPacketsToPCAPDirectly sends the host's complete frame, unchanged. */
CAPBRIDGE_API int32_t CAPBRIDGE_CDECL SendPacketsToPCAP(const InterfaceEntry* entry,
                                                        const uint8_t* packet, int32_t length,
                                                        int32_t type) CAPBRIDGE_NOEXCEPT;
CAPBRIDGE_API int32_t CAPBRIDGE_CDECL SendPacketsToPCAPNoCRCCalcualtion(
    const InterfaceEntry* entry, const uint8_t* packet, int32_t length,
    int32_t type) CAPBRIDGE_NOEXCEPT;
CAPBRIDGE_API int32_t CAPBRIDGE_CDECL SendPacketsToPCAPDirectly(const InterfaceEntry* entry,
                                                                const uint8_t* frame,
                                                                int32_t length) CAPBRIDGE_NOEXCEPT;

/* Protocol bindings of the operating system to the interface's adapter, found
 * from the GUID in the entry's name. The first disable records which bindings
 * were on; restore turns exactly those on again. The three return 1 for an
 * entry the library knows, whatever the walk changed (also when no adapter
 * matched), and 0 for an unknown entry or when memory runs out.
 * GetTypeOfInterface returns 1 when IPv6 is bound to the adapter, 0 when it
 * is not or cannot be told.
 * Where the system has no such configuration (not Windows) nothing changes. */
CAPBRIDGE_API int32_t CAPBRIDGE_CDECL DisableAllServicesOnInterface(const InterfaceEntry* entry)
    CAPBRIDGE_NOEXCEPT;
CAPBRIDGE_API int32_t CAPBRIDGE_CDECL DisableAllServicesOnInterfaceExceptIPV6(
    const InterfaceEntry* entry) CAPBRIDGE_NOEXCEPT;
CAPBRIDGE_API int32_t CAPBRIDGE_CDECL RestoreAllServicesOnInterface(const InterfaceEntry* entry)
    CAPBRIDGE_NOEXCEPT;
CAPBRIDGE_API int32_t CAPBRIDGE_CDECL GetTypeOfInterface(const InterfaceEntry* entry)
    CAPBRIDGE_NOEXCEPT;

/* 802.15.4 capture files (link type 195); usable without InitializePCAPAccess,
 * from any thread. The frame is written as given, with its FCS; one longer
 * than the snapshot length of 65,536 bytes is written cut to it with its own
 * length kept, as libpcap records a frame it captured cut, so that readers
 * read on past it. Records reach the disk when the writer's buffer fills, at
 * the latest at DestroyPCAPCapture. AddPacketToPCAP802_15_4Capture always
 * returns 0, also after a written record: its result tells nothing.
 * CreatePCAPCapture on a fifo blocks until the fifo has a reader, as any
 * opening of a fifo for writing does: a host can so pipe a capture into
 * Wireshark. */
CAPBRIDGE_API CaptureFile* CAPBRIDGE_CDECL CreatePCAPCapture(const char* path) CAPBRIDGE_NOEXCEPT;
CAPBRIDGE_API int32_t CAPBRIDGE_CDECL AddPacketToPCAP802_15_4Capture(
    CaptureFile* file, const uint8_t* frame, int32_t length, int64_t seconds,
    uint32_t microseconds) CAPBRIDGE_NOEXCEPT;
CAPBRIDGE_API void CAPBRIDGE_CDECL DestroyPCAPCapture(CaptureFile* file) CAPBRIDGE_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* CAPBRIDGE_H */
