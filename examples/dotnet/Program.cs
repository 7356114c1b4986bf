// SPDX-License-Identifier: BSD-3-Clause
// capbridge_host.exe: a .NET host of the library. Finds a board and a TAP
// adapter, captures the board's frames on a thread of its own, forwards each
// to the TAP adapter, writes the 802.15.4 radio frames into a capture file,
// stops the capture from another thread, sends one packet of each type and
// prints what it saw.
//
//   capbridge_host.exe [--count N] [--seconds S] [--pcap FILE] [--dump] [--heap]
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Text;
using System.Threading;

namespace Capbridge
{
    internal static class Program
    {
        private const int EtherTypeAdapter = 0xFFF1;
        private const double MaxSeconds = 2000000;
        private const string Marking = "see the README, \"Marking boards and TAP adapters on Linux\"";
        private const string NoBoard =
            "no board found: a board is the network interface described \" QAV RNDIS PORT \" (its RNDIS port); " +
            "on Linux, mark one as root with ip link set dev usb0 alias \" QAV RNDIS PORT \" (" + Marking + ")";
        private const string NoTapAdapter =
            "no TAP adapter found: the board's frames are forwarded to the network interface described " +
            "\"TAP-Windows Adapter V9\"; on Linux, mark a tap device as root with " +
            "ip link set dev tap0 alias \"TAP-Windows Adapter V9\" (" + Marking + ")";
        private const string NoLibrary =
            "On Linux the runtime looks for libcapbridge.so in the folders of LD_LIBRARY_PATH and the " +
            "system's library folders: install libcapbridge-dev (Debian: apt install libcapbridge-dev), or " +
            "set LD_LIBRARY_PATH to the folder that holds it (a build's capbridge/ folder). On Windows " +
            "capbridge.dll goes beside capbridge_host.exe.";

        private sealed class Options
        {
            public int Count;              // frames before the stop; 0: until the time is up
            public double Seconds = 5;
            public string Pcap = "radio.pcap";
            public bool Dump;              // print every frame in hex
            public bool Heap;              // print the C heap in use after a warm-up and at --count
        }

        private static int Main(string[] args)
        {
            const string Usage = "usage: capbridge_host.exe [--count N] [--seconds S] [--pcap FILE] [--dump] [--heap]";
            if (Array.IndexOf(args, "--help") >= 0)
            {
                Console.WriteLine(Usage);
                return 0;
            }
            Options options = Parse(args);
            if (options == null)
            {
                Console.Error.WriteLine(Usage);
                return 2;
            }
            try
            {
                NativeMethods.InitializePCAPAccess();
            }
            catch (DllNotFoundException e)
            {
                Console.Error.WriteLine("capbridge_host.exe: cannot load the capbridge library (" + e.Message + "). " +
                                        NoLibrary);
                return 1;
            }
            catch (EntryPointNotFoundException e)
            {
                Console.Error.WriteLine("capbridge_host.exe: the library loaded as capbridge is not the capbridge " +
                                        "library (" + e.Message + "). " + NoLibrary);
                return 1;
            }
            var discovery = new Discovery();
            LiveCapture capture = null;
            int status;
            try
            {
                status = Run(options, discovery, out capture);
            }
            finally
            {
                NativeMethods.DestroyPCAPAccess();
                discovery.Dispose();
                // The consumer delegate must outlive the library's last possible call.
                GC.KeepAlive(capture);
            }
            return status;
        }

        private static int Run(Options options, Discovery discovery, out LiveCapture capture)
        {
            capture = null;
            List<Interface> boards = discovery.Boards();
            List<Interface> taps = discovery.TapAdapters();
            Console.WriteLine("boards: " + Describe(boards));
            Console.WriteLine("TAP adapters: " + Describe(taps));
            if (boards.Count == 0 || taps.Count == 0)
            {
                Console.Error.WriteLine("capbridge_host.exe: " + (boards.Count == 0 ? NoBoard : NoTapAdapter));
                return 1;
            }
            Interface board = boards[0], tap = taps[0];
            // Every interface is closed again before DestroyPCAPAccess, also on a failure.
            bool boardOpen = NativeMethods.OpenInterfaceToPCAP(ref board.Entry) == 1;
            bool tapOpen = boardOpen && NativeMethods.OpenInterfaceToPCAP(ref tap.Entry) == 1;
            IntPtr file = tapOpen ? NativeMethods.CreatePCAPCapture(options.Pcap) : IntPtr.Zero;
            if (file == IntPtr.Zero)
            {
                Console.Error.WriteLine(tapOpen ? "CreatePCAPCapture failed: " + options.Pcap : "OpenInterfaceToPCAP failed");
                if (tapOpen) NativeMethods.CloseInterfaceToPCAP(ref tap.Entry);
                if (boardOpen) NativeMethods.CloseInterfaceToPCAP(ref board.Entry);
                return 1;
            }

            var live = new LiveCapture(board);
            capture = live;
            var kinds = new SortedDictionary<string, int>();
            int forwarded = 0, written = 0;
            long heapAfterWarmUp = 0, heapAtEnd = 0;
            const int WarmUp = 100;
            capture.Start();
            Console.WriteLine("capturing on " + board.Name + ", forwarding to " + tap.Name);
            Console.Out.Flush();

            // The stop comes from a thread of its own, as from a host's user interface.
            var stopRequested = new ManualResetEventSlim(false);
            bool closed = false;
            var stopper = new Thread(() =>
            {
                stopRequested.Wait(TimeSpan.FromSeconds(options.Seconds));
                closed = live.Stop();
            });
            stopper.Start();

            int seen = 0;
            for (byte[] frame; (frame = live.Take(100)) != null || !live.Ended;)
            {
                if (frame == null) continue;
                ++seen;
                if (options.Dump) Console.WriteLine("frame " + Hex(frame));
                string kind = Kind(frame);
                int n;
                kinds.TryGetValue(kind, out n);
                kinds[kind] = n + 1;
                if (NativeMethods.SendPacketsToPCAPDirectly(ref tap.Entry, frame, frame.Length) == 1) ++forwarded;
                byte[] radio = RadioFrame(frame);
                if (radio != null)
                {
                    long micros = (DateTime.UtcNow - new DateTime(1970, 1, 1, 0, 0, 0, DateTimeKind.Utc)).Ticks / 10;
                    NativeMethods.AddPacketToPCAP802_15_4Capture(file, radio, radio.Length, micros / 1000000,
                                                                 (uint)(micros % 1000000));
                    ++written;
                }
                if (seen == WarmUp) heapAfterWarmUp = HeapProbe.InUse();
                if (options.Count > 0 && seen == options.Count)
                {
                    heapAtEnd = HeapProbe.InUse();  // before the close releases libpcap's ring
                    stopRequested.Set();
                    break;  // what arrived before the stop is still delivered: take no more
                }
            }
            stopper.Join();
            NativeMethods.DestroyPCAPCapture(file);

            bool sent = SendEachType(ref tap.Entry);
            NativeMethods.CloseInterfaceToPCAP(ref tap.Entry);

            Console.WriteLine("capture ended: " + (closed ? "closed" : "close failed") + ", loop ended " +
                              live.StopMilliseconds.ToString("F1") + " ms after the stop");
            Console.WriteLine("frames: " + seen + " delivered: " + live.Delivered);
            foreach (var pair in kinds) Console.WriteLine("  kind " + pair.Key + ": " + pair.Value);
            Console.WriteLine("forwarded to " + tap.Name + ": " + forwarded);
            Console.WriteLine("written to " + options.Pcap + ": " + written);
            Console.WriteLine("sent one packet of each type: " + (sent ? "yes" : "no"));
            if (options.Heap)
                Console.WriteLine("C heap in use after " + WarmUp + " frames: " + heapAfterWarmUp + ", after " +
                                  options.Count + ": " + heapAtEnd);
            return closed && sent ? 0 : 1;
        }

        // An 802.15.4 data frame (the library appends its FCS), an ICMPv6 echo
        // request (it fills in the checksum), the first again with an FCS of
        // its own, and a whole Ethernet frame.
        private static bool SendEachType(ref InterfaceEntry tap)
        {
            byte[] wpan = FromHex("4188" + "01" + "cdab" + "ffff" + "0100" + "636170627269646765");
            byte[] echo = FromHex("60000000" + "000c" + "3a40" + "fd000000000000000000000000000001" +
                                  "fd000000000000000000000000000002" + "8000000000010001" + "70696e67");
            byte[] withFcs = FromHex("4188" + "01" + "cdab" + "ffff" + "0100" + "636170627269646765" + "1234");
            byte[] raw = FromHex("ffffffffffff" + "020202020202" + "88b5" + "726177206672616d65");
            return NativeMethods.SendPacketsToPCAP(ref tap, wpan, wpan.Length, 0) == 1 &&
                   NativeMethods.SendPacketsToPCAP(ref tap, echo, echo.Length, 1) == 1 &&
                   NativeMethods.SendPacketsToPCAPNoCRCCalcualtion(ref tap, withFcs, withFcs.Length, 0) == 1 &&
                   NativeMethods.SendPacketsToPCAPDirectly(ref tap, raw, raw.Length) == 1;
        }

        private static string Kind(byte[] frame)
        {
            if (frame.Length < 15 || (frame[12] << 8 | frame[13]) != EtherTypeAdapter) return "other";
            return frame[14].ToString();
        }

        // The 802.15.4 frame after the adapter header of frame kinds 0 and 1
        // (11 and 13 bytes), when it is long enough to hold its FCS.
        private static byte[] RadioFrame(byte[] frame)
        {
            string kind = Kind(frame);
            int header = kind == "0" ? 11 : kind == "1" ? 13 : -1;
            if (header < 0 || frame.Length < 14 + header + 2) return null;
            var radio = new byte[frame.Length - 14 - header];
            Array.Copy(frame, 14 + header, radio, 0, radio.Length);
            return radio;
        }

        private static string Describe(List<Interface> interfaces)
        {
            var parts = new List<string>();
            foreach (Interface i in interfaces) parts.Add(i.Name + " (id " + i.Id + ")");
            return parts.Count == 0 ? "none" : string.Join(", ", parts.ToArray());
        }

        private static string Hex(byte[] bytes)
        {
            var text = new StringBuilder(bytes.Length * 2);
            foreach (byte b in bytes) text.Append(b.ToString("x2"));
            return text.ToString();
        }

        private static byte[] FromHex(string hex)
        {
            var bytes = new byte[hex.Length / 2];
            for (int i = 0; i < bytes.Length; ++i) bytes[i] = Convert.ToByte(hex.Substring(2 * i, 2), 16);
            return bytes;
        }

        private static Options Parse(string[] args)
        {
            var options = new Options();
            for (int i = 0; i < args.Length; ++i)
            {
                string value = i + 1 < args.Length ? args[i + 1] : null;
                switch (args[i])
                {
                    case "--dump": options.Dump = true; continue;
                    case "--heap": options.Heap = true; continue;
                    case "--count":
                        if (!int.TryParse(value, out options.Count) || options.Count < 0) return null;
                        break;
                    case "--seconds":
                        if (!double.TryParse(value, System.Globalization.NumberStyles.Float,
                                             System.Globalization.CultureInfo.InvariantCulture,
                                             out options.Seconds)) return null;
                        // A wait takes at most int.MaxValue ms; NaN fails both tests.
                        if (!(options.Seconds > 0 && options.Seconds <= MaxSeconds)) return null;
                        break;
                    case "--pcap":
                        if (string.IsNullOrEmpty(value)) return null;
                        options.Pcap = value;
                        break;
                    default:
                        return null;
                }
                ++i;
            }
            return options;
        }
    }
}
