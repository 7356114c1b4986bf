// SPDX-License-Identifier: BSD-3-Clause
// On Windows the control pipes are named pipes that Wireshark has made and
// waits on, so both open at once, and the window needs no wait at the end.
#include "control_pipes.h"

#include <windows.h>

#include "stop_signal.h"

namespace capextcap {
namespace {

HANDLE AsHandle(intptr_t native) { return reinterpret_cast<HANDLE>(native); }

intptr_t OpenPipe(const std::string& path, DWORD access) {
    const HANDLE handle =
        CreateFileA(path.c_str(), access, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(handle);
}

}  // namespace

ControlPipes::~ControlPipes() {
    if (in_ != kNone) CloseHandle(AsHandle(in_));
    if (out_ != kNone) CloseHandle(AsHandle(out_));
}

void ControlPipes::OpenIn(const std::string& path) {
    if (!path.empty()) in_ = OpenPipe(path, GENERIC_READ);
}

bool ControlPipes::OpenOut(const std::string& path, std::string& error) {
    out_ = OpenPipe(path, GENERIC_WRITE);
    if (out_ == kNone)
        error = "cannot open the control pipe " + path + ": error " + std::to_string(GetLastError());
    return out_ != kNone;
}

bool ControlPipes::Send(const ControlMessage& message) {
    if (out_ == kNone) return false;
    const auto bytes = FramedControlMessage(message);
    DWORD written = 0;
    return WriteFile(AsHandle(out_), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
           written == bytes.size();
}

bool ControlPipes::ReadWhatCame() {
    DWORD waiting = 0;
    uint8_t buffer[512];
    while (in_ != kNone && PeekNamedPipe(AsHandle(in_), nullptr, 0, nullptr, &waiting, nullptr) &&
           waiting > 0) {
        DWORD got = 0;
        if (!ReadFile(AsHandle(in_), buffer, sizeof buffer < waiting ? sizeof buffer : waiting, &got,
                      nullptr) ||
            got == 0)
            break;
        reader_.Take(buffer, got);
    }
    while (const auto message = reader_.Next())
        if (message->command == ControlCommand::kInitialized) windowReady_ = true;
    return windowReady_;
}

// Wireshark ends the program with TerminateProcess: the wait lasts until then.
void ControlPipes::WaitForStop() {
    while (WaitForSingleObject(AsHandle(stop_.waitable()), 200) == WAIT_TIMEOUT) {
        ReadWhatCame();
        DWORD written = 0;
        if (!WriteFile(AsHandle(out_), "", 0, &written, nullptr)) return;
    }
}

}  // namespace capextcap
