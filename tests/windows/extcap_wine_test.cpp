// capbridge-extcap on Windows: the verbs that need no board, run as Wireshark
// runs the program, and its fifo writer on a real named pipe, as Wireshark
// hands one over.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "fifo_writer.h"
#include "stop_signal.h"

namespace {

struct ProgramRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string out;
};

// Runs the program beside this test with the arguments, its standard output
// collected through a temporary file.
ProgramRun RunExtcap(const std::string& arguments) {
    ProgramRun run;
    char folder[MAX_PATH], path[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    GetTempFileNameA(folder, "cbx", 0, path);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (out == INVALID_HANDLE_VALUE) return run;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = out;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::string command = "capbridge-extcap.exe " + arguments;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
        WaitForSingleObject(process.hProcess, 30000);
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        SetFilePointer(out, 0, nullptr, FILE_BEGIN);
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(out, buffer, sizeof buffer, &got, nullptr) && got)
            run.out.append(buffer, got);
    }
    CloseHandle(out);
    DeleteFileA(path);
    return run;
}

TEST(ExtcapOnWindows, VerbsWithoutABoard) {
    const ProgramRun version = RunExtcap("--version");
    EXPECT_EQ(version.exitCode, 0u);
    EXPECT_EQ(version.out.rfind("capbridge-extcap ", 0), 0u) << version.out;

    const ProgramRun help = RunExtcap("--help");
    EXPECT_EQ(help.exitCode, 0u);
    EXPECT_NE(help.out.find("--format"), std::string::npos) << help.out;
    // Wireshark ends the program with TerminateProcess: what it switched off
    // would stay off.
    EXPECT_EQ(help.out.find("--disable-bindings"), std::string::npos) << help.out;

    const ProgramRun listed = RunExtcap("--extcap-interfaces --extcap-version=4.0");
    EXPECT_EQ(listed.exitCode, 0u) << listed.out;
    EXPECT_EQ(listed.out.rfind("extcap {version=", 0), 0u) << listed.out;
    EXPECT_EQ(listed.out.find("interface {"), std::string::npos) << "no board here: " << listed.out;

    const ProgramRun unknown = RunExtcap("--extcap-interfaces --bogus");
    EXPECT_EQ(unknown.exitCode, 1u);
    EXPECT_NE(unknown.out.find("unknown option --bogus"), std::string::npos) << unknown.out;

    const ProgramRun absent = RunExtcap("--extcap-interface capbridge-none --extcap-config");
    EXPECT_EQ(absent.exitCode, 1u);
    EXPECT_NE(absent.out.find("no sniffer board none"), std::string::npos) << absent.out;
}

TEST(ExtcapOnWindows, FifoWriterWritesANamedPipeAndSeesItsReaderGo) {
    const std::string name =
        "\\\\.\\pipe\\capbridge_extcap_test_" + std::to_string(GetCurrentProcessId());
    HANDLE reader = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                     1, 65536, 65536, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    capextcap::StopSignal stop;
    capextcap::FifoWriter writer(stop);
    ASSERT_EQ(writer.Open(name), capextcap::OpenResult::kOpen) << writer.error();
    ConnectNamedPipe(reader, nullptr);  // the writer is connected already

    const capextcap::Bytes bytes = {0xD4, 0xC3, 0xB2, 0xA1, 1, 2, 3, 4, 5};
    EXPECT_EQ(writer.Write(bytes), capextcap::WriteResult::kWritten);
    EXPECT_FALSE(writer.ReaderGone());
    capextcap::Bytes read(bytes.size());
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(reader, read.data(), static_cast<DWORD>(read.size()), &got, nullptr));
    read.resize(got);
    EXPECT_EQ(read, bytes);

    CloseHandle(reader);
    EXPECT_TRUE(writer.ReaderGone());
    EXPECT_EQ(writer.Write(bytes), capextcap::WriteResult::kReaderGone);
}

}  // namespace
