// SPDX-License-Identifier: BSD-3-Clause
// capbridge-extcap on Windows: the verbs that need no board, run as Wireshark
// runs the program, and its fifo writer on a real named pipe, as Wireshark
// hands one over.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "extcap_process.h"
#include "fifo_writer.h"
#include "stop_signal.h"

namespace {

using wintest::RunExtcap;

// Checks the program from outside, by the exit code and text of each run, and its fifo writer from
// inside, linked into the test. The writer's test plays Wireshark's part in a single thread: it
// makes the pipe, lets the writer open it, reads what was written, then closes its end.
TEST(ExtcapOnWindows, VerbsWithoutABoard) {
    const wintest::ProgramRun version = RunExtcap("--version");
    EXPECT_EQ(version.exitCode, 0u);
    // rfind with position 0 matches at the start only, so this asks for a prefix.
    EXPECT_EQ(version.out.rfind("capbridge-extcap ", 0), 0u) << version.out;

    const wintest::ProgramRun help = RunExtcap("--help");
    EXPECT_EQ(help.exitCode, 0u);
    EXPECT_NE(help.out.find("--format"), std::string::npos) << help.out;
    // Wireshark ends the program with TerminateProcess: what it switched off
    // would stay off.
    EXPECT_EQ(help.out.find("--disable-bindings"), std::string::npos) << help.out;

    const wintest::ProgramRun listed = RunExtcap("--extcap-interfaces --extcap-version=4.0");
    EXPECT_EQ(listed.exitCode, 0u) << listed.out;
    EXPECT_EQ(listed.out.rfind("extcap {version=", 0), 0u) << listed.out;
    EXPECT_EQ(listed.out.find("interface {"), std::string::npos) << "no board here: " << listed.out;

    const wintest::ProgramRun unknown = RunExtcap("--extcap-interfaces --bogus");
    EXPECT_EQ(unknown.exitCode, 1u);
    EXPECT_NE(unknown.out.find("unknown option --bogus"), std::string::npos) << unknown.out;

    // The message names the board without the interface value's "capbridge-" prefix:
    // capbridge-none is reported as none.
    const wintest::ProgramRun absent =
        RunExtcap("--extcap-interface capbridge-none --extcap-config");
    EXPECT_EQ(absent.exitCode, 1u);
    EXPECT_NE(absent.out.find("no sniffer board none"), std::string::npos) << absent.out;
}

TEST(ExtcapOnWindows, FifoWriterWritesANamedPipeAndSeesItsReaderGo) {
    // The process id keeps the pipe names of test programs running at once apart.
    const std::string name =
        "\\\\.\\pipe\\capbridge_extcap_test_" + std::to_string(GetCurrentProcessId());
    // The nine bytes written below fit the 64 KiB buffer, so the write can end before this same
    // thread reads.
    HANDLE reader = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                     1, 65536, 65536, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    capextcap::StopSignal stop;
    capextcap::FifoWriter writer(stop);
    ASSERT_EQ(writer.Open(name), capextcap::OpenResult::kOpen) << writer.error();
    // For a client that came first the call returns FALSE with ERROR_PIPE_CONNECTED, so its result
    // is not checked.
    ConnectNamedPipe(reader, nullptr);  // the writer is connected already

    const capextcap::Bytes bytes = {0xD4, 0xC3, 0xB2, 0xA1, 1, 2, 3, 4, 5};
    EXPECT_EQ(writer.Write(bytes), capextcap::WriteResult::kWritten);
    EXPECT_FALSE(writer.ReaderGone());
    capextcap::Bytes read(bytes.size());
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(reader, read.data(), static_cast<DWORD>(read.size()), &got, nullptr));
    // Cut to the bytes that came, a short read fails the comparison instead of passing on zero
    // padding.
    read.resize(got);
    EXPECT_EQ(read, bytes);

    CloseHandle(reader);
    EXPECT_TRUE(writer.ReaderGone());
    EXPECT_EQ(writer.Write(bytes), capextcap::WriteResult::kReaderGone);
}

}  // namespace
