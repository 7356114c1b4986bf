// SPDX-License-Identifier: BSD-3-Clause
/* A host written in plain C against the installed header and capbridge.pc:
 * lists the boards' interfaces and the TAP adapters, one "kind id name" a line. */
#include <stdio.h>
#include <stdlib.h>

#include <capbridge.h>

static void print_entries(const char* kind, InterfaceEntry* entries, int32_t count) {
    for (int32_t i = 0; i < count; ++i) printf("%s %d %s\n", kind, (int)entries[i].id, entries[i].name);
}

int main(void) {
    int32_t boards = 0, taps = 0;
    InitializePCAPAccess();
    InterfaceEntry* board_list = GetListOfQAVRNDISDevices(&boards);
    InterfaceEntry* tap_list = GetListOfLumenvaleInterfaces(&taps);
    print_entries("board", board_list, boards);
    print_entries("tap", tap_list, taps);
    DestroyPCAPAccess();
    /* First listings: every name is a copy of the host's own. */
    for (int32_t i = 0; i < boards; ++i) free(board_list[i].name);
    for (int32_t i = 0; i < taps; ++i) free(tap_list[i].name);
    free(board_list);
    free(tap_list);
    return 0;
}
