// SPDX-License-Identifier: BSD-3-Clause
#include "stop_signal.h"

#include <windows.h>

namespace capextcap {
namespace {

// Turns Ctrl+C, Ctrl+Break and the closing of the console into an event that can be waited on
// through waitable_. Windows gives the handler only the kind of stop, so the event is shared
// through this global.
HANDLE g_event = nullptr;

BOOL WINAPI OnStop(DWORD kind) {
    if (kind != CTRL_C_EVENT && kind != CTRL_BREAK_EVENT && kind != CTRL_CLOSE_EVENT) return FALSE;
    if (g_event) SetEvent(g_event);
    return TRUE;
}

}  // namespace

StopSignal::StopSignal() {
    // Manual reset: a stop stays visible to each later wait, the one in Release included.
    g_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!g_event) return;
    SetConsoleCtrlHandler(OnStop, TRUE);
    waitable_ = reinterpret_cast<intptr_t>(g_event);
}

void StopSignal::Release() {
    SetConsoleCtrlHandler(OnStop, FALSE);
    // The console's default for a stop that came already: the end.
    if (g_event && WaitForSingleObject(g_event, 0) == WAIT_OBJECT_0)
        ExitProcess(STATUS_CONTROL_C_EXIT);
}

StopSignal::~StopSignal() {
    SetConsoleCtrlHandler(OnStop, FALSE);
    if (g_event) CloseHandle(g_event);
    g_event = nullptr;
}

}  // namespace capextcap
