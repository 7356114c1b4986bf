// SPDX-License-Identifier: BSD-3-Clause
// The two discovery calls, marshalled into managed objects. The array and
// the name copies of newly registered devices are the host's: released with
// the C runtime's free. A name that comes back for a device listed before is
// the library's own string and stays.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace Capbridge
{
    internal sealed class Interface
    {
        public readonly string Name;
        public readonly int Id;
        // Only the ID finds the interface; the name points at a copy of the host's own.
        public InterfaceEntry Entry;

        public Interface(string name, int id, IntPtr nameCopy)
        {
            Name = name;
            Id = id;
            Entry = new InterfaceEntry { Name = nameCopy, Id = id };
        }
    }

    internal delegate IntPtr DiscoveryCall(out int count);

    internal sealed class Discovery : IDisposable
    {
        private readonly HashSet<int> seenIds = new HashSet<int>();
        private readonly List<IntPtr> nameCopies = new List<IntPtr>();

        public List<Interface> Boards() { return List(NativeMethods.GetListOfQAVRNDISDevices); }

        public List<Interface> TapAdapters() { return List(NativeMethods.GetListOfLumenvaleInterfaces); }

        private List<Interface> List(DiscoveryCall call)
        {
            var found = new List<Interface>();
            int count;
            IntPtr array = call(out count);
            if (array == IntPtr.Zero) return found;
            try
            {
                int size = Marshal.SizeOf(typeof(InterfaceEntry));
                for (int i = 0; i < count; ++i)
                {
                    var entry = (InterfaceEntry)Marshal.PtrToStructure(new IntPtr(array.ToInt64() + i * size),
                                                                       typeof(InterfaceEntry));
                    string name = Marshal.PtrToStringAnsi(entry.Name);
                    if (seenIds.Add(entry.Id)) NativeMethods.Free(entry.Name);
                    IntPtr copy = Marshal.StringToHGlobalAnsi(name);
                    nameCopies.Add(copy);
                    found.Add(new Interface(name, entry.Id, copy));
                }
            }
            finally
            {
                NativeMethods.Free(array);
            }
            return found;
        }

        // After DestroyPCAPAccess: the host's own name copies go.
        public void Dispose()
        {
            foreach (IntPtr copy in nameCopies) Marshal.FreeHGlobal(copy);
            nameCopies.Clear();
        }
    }
}
