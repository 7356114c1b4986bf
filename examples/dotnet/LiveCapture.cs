// SPDX-License-Identifier: BSD-3-Clause
// A capture on a thread of its own. The consumer runs on that thread with the
// library's lock held: it copies the frame into managed memory, frees the
// library's copy at once and queues the bytes for the host's own thread. The
// delegate is held in a field, so the garbage collector cannot take it while
// the library may still call it; the host keeps this object until after
// DestroyPCAPAccess.
using System;
using System.Collections.Concurrent;
using System.Diagnostics;
using System.Runtime.InteropServices;
using System.Threading;

namespace Capbridge
{
    internal sealed class LiveCapture
    {
        private readonly Interface board;
        private readonly FrameConsumer consumer;
        private readonly BlockingCollection<byte[]> frames = new BlockingCollection<byte[]>();
        private Thread thread;
        private long delivered;
        private readonly Stopwatch sinceStop = new Stopwatch();

        public LiveCapture(Interface board)
        {
            this.board = board;
            consumer = Consume;
            NativeMethods.AttachToInterface(ref board.Entry, consumer);
        }

        public long Delivered { get { return Interlocked.Read(ref delivered); } }
        public double StopMilliseconds { get; private set; }

        private void Consume(int reserved, IntPtr frame, ushort length)
        {
            try
            {
                var copy = new byte[length];
                Marshal.Copy(frame, copy, 0, length);
                frames.Add(copy);
                Interlocked.Increment(ref delivered);
            }
            finally
            {
                NativeMethods.Free(frame);
            }
            // No exception may cross into the library.
        }

        public void Start()
        {
            thread = new Thread(() =>
            {
                InterfaceEntry entry = board.Entry;
                NativeMethods.StartPacketCapturingBlocking(ref entry);
                sinceStop.Stop();
                frames.CompleteAdding();
            });
            thread.Name = "capture " + board.Name;
            thread.Start();
        }

        // The next frame, or null once the capture has ended or the timeout passed.
        public byte[] Take(int timeoutMilliseconds)
        {
            byte[] frame;
            try
            {
                return frames.TryTake(out frame, timeoutMilliseconds) ? frame : null;
            }
            catch (InvalidOperationException)
            {
                return null;
            }
        }

        public bool Ended { get { return frames.IsCompleted; } }

        // Called from a thread other than the capturing one: ends the loop,
        // closes the interface, and returns once the capturing thread is done.
        public bool Stop()
        {
            sinceStop.Restart();
            bool closed = NativeMethods.CloseInterfaceStartedWithCapturingBlocking(ref board.Entry) == 1;
            thread.Join();
            StopMilliseconds = sinceStop.Elapsed.TotalMilliseconds;
            return closed;
        }
    }
}
