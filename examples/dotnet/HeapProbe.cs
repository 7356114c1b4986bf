// SPDX-License-Identifier: BSD-3-Clause
// Bytes the C heap has handed out and not had back, for the leak check of the
// host's test: glibc's mallinfo2, so Linux only; 0 elsewhere.
using System;
using System.Runtime.InteropServices;

namespace Capbridge
{
    internal static class HeapProbe
    {
        [StructLayout(LayoutKind.Sequential)]
        private struct MallInfo2
        {
            public UIntPtr Arena, Ordblks, Smblks, Hblks, Hblkhd, Usmblks, Fsmblks, Uordblks, Fordblks, Keepcost;
        }

        [DllImport("libc", EntryPoint = "mallinfo2", CallingConvention = CallingConvention.Cdecl)]
        private static extern MallInfo2 Mallinfo2();

        public static long InUse()
        {
            if (NativeMethods.OnWindows) return 0;
            return (long)Mallinfo2().Uordblks.ToUInt64();
        }
    }
}
