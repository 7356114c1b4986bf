// SPDX-License-Identifier: BSD-3-Clause
// capbridge-extcap.exe run beside the test program, as Wireshark runs it.
#ifndef CAPBRIDGE_TESTS_WINDOWS_EXTCAP_PROCESS_H
#define CAPBRIDGE_TESTS_WINDOWS_EXTCAP_PROCESS_H

#include <windows.h>

#include <string>

namespace wintest {

struct ProgramRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string out;  // standard output and error together
};

// Runs the program beside this test with the arguments, its output collected
// through a temporary file.
ProgramRun RunExtcap(const std::string& arguments);

}  // namespace wintest

#endif
