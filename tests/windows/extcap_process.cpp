// SPDX-License-Identifier: BSD-3-Clause
#include "extcap_process.h"

namespace wintest {

// Runs the program as a child whose standard output and error both go to one temporary file, waits
// for it, then reads the file back. A file takes output without a reader, so the child cannot
// stall on a full pipe during the wait.
ProgramRun RunExtcap(const std::string& arguments) {
    ProgramRun run;
    char folder[MAX_PATH], path[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    GetTempFileNameA(folder, "cbx", 0, path);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    // The result keeps its initial exit code, 0xFFFFFFFF, and empty output.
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
        // The inherited handle shares its file position with the child's, which stands behind the
        // output; without the rewind nothing would be read.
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

}  // namespace wintest
