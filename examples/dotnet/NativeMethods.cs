// SPDX-License-Identifier: BSD-3-Clause
// The library's C exports as P/Invoke declarations, all in one place. Every
// export and the FrameConsumer callback use the C calling convention (cdecl);
// on 32-bit Windows a declaration without it would default to stdcall and
// unbalance the stack.
using System;
using System.Runtime.InteropServices;

namespace Capbridge
{
    // The host's handle of one interface: a pointer to a narrow string and the ID.
    [StructLayout(LayoutKind.Sequential)]
    internal struct InterfaceEntry
    {
        public IntPtr Name;
        public int Id;
    }

    // Gets a heap copy of the frame that the callee must release with the C runtime's free.
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    internal delegate void FrameConsumer(int reserved, IntPtr frame, ushort length);

    internal static class NativeMethods
    {
        // libcapbridge.so on Linux (found through LD_LIBRARY_PATH), capbridge.dll on Windows.
        private const string Library = "capbridge";
        private const CallingConvention Cdecl = CallingConvention.Cdecl;

        [DllImport(Library, CallingConvention = Cdecl)]
        internal static extern void InitializePCAPAccess();

        [DllImport(Library, CallingConvention = Cdecl)]
        internal static extern void DestroyPCAPAccess();

        [DllImport(Library, CallingConvention = Cdecl)]
        internal static extern IntPtr GetListOfQAVRNDISDevices(out int count);

        [DllImport(Library, CallingConvention = Cdecl)]
        internal static extern IntPtr GetListOfLumenvaleInterfaces(out int count);

        [DllImport(Library, CallingConvention = Cdecl)]
        internal static extern int IsInterfaceOpen(ref InterfaceEntry entry);

        [DllImport(Library, CallingConvention = Cdecl)]
        internal static extern int OpenInterfaceToPCAP(ref InterfaceEntry entry);

        [DllImport(Library, CallingConvention = Cdecl)]
        internal static extern int CloseInterfaceToPCAP(ref InterfaceEntry entry);

        [DllImport(Library, CallingConvention = Cdecl)]
        internal static extern int CloseInterfaceStartedWithCapturingBlocking(ref InterfaceEntry entry);

        [DllImport(Library, CallingConvention = Cdecl)]
        internal static extern void StartPacketCapturingBlocking(ref InterfaceEntry entry);

        [DllImport(Library, CallingConvention = Cdecl)]
        internal static extern void AttachToInterface(ref InterfaceEntry entry, FrameConsumer consumer);

        [DllImport(Library, CallingConvention = Cdecl)]
        internal static extern int SendPacketsToPCAP(ref InterfaceEntry entry, byte[] packet, int length, int type);

        [DllImport(Library, CallingConvention = Cdecl)]
        internal static extern int SendPacketsToPCAPNoCRCCalcualtion(ref InterfaceEntry entry, byte[] packet,
                                                                     int length, int type);

        [DllImport(Library, CallingConvention = Cdecl)]
        internal static extern int SendPacketsToPCAPDirectly(ref InterfaceEntry entry, byte[] frame, int length);

        [DllImport(Library, CallingConvention = Cdecl)]
        internal static extern int DisableAllServicesOnInterface(ref InterfaceEntry entry);

        [DllImport(Library, CallingConvention = Cdecl)]
        internal static extern int DisableAllServicesOnInterfaceExceptIPV6(ref InterfaceEntry entry);

        [DllImport(Library, CallingConvention = Cdecl)]
        internal static extern int RestoreAllServicesOnInterface(ref InterfaceEntry entry);

        [DllImport(Library, CallingConvention = Cdecl)]
        internal static extern int GetTypeOfInterface(ref InterfaceEntry entry);

        [DllImport(Library, CallingConvention = Cdecl, CharSet = CharSet.Ansi, BestFitMapping = false)]
        internal static extern IntPtr CreatePCAPCapture([MarshalAs(UnmanagedType.LPStr)] string path);

        [DllImport(Library, CallingConvention = Cdecl)]
        internal static extern int AddPacketToPCAP802_15_4Capture(IntPtr file, byte[] frame, int length,
                                                                  long seconds, uint microseconds);

        [DllImport(Library, CallingConvention = Cdecl)]
        internal static extern void DestroyPCAPCapture(IntPtr file);

        // The library allocates with the C runtime it links: msvcrt.dll on
        // Windows (the shipped DLL imports it), libc on Linux. Marshal.FreeHGlobal
        // or FreeCoTaskMem would hand the block to another allocator.
        [DllImport("msvcrt.dll", EntryPoint = "free", CallingConvention = Cdecl)]
        private static extern void FreeWindows(IntPtr block);

        [DllImport("libc", EntryPoint = "free", CallingConvention = Cdecl)]
        private static extern void FreeUnix(IntPtr block);

        internal static readonly bool OnWindows = Environment.OSVersion.Platform == PlatformID.Win32NT;

        internal static void Free(IntPtr block)
        {
            if (OnWindows) FreeWindows(block);
            else FreeUnix(block);
        }
    }
}
