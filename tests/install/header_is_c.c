// SPDX-License-Identifier: BSD-3-Clause
/* capbridge.h compiled as strict C99 in every build (the installed-library
 * test compiles a C host too, but only where it may run): a consumer defined
 * with the header's calling convention is a FrameConsumer. */
#include <stddef.h>

#include "capbridge.h"

static void CAPBRIDGE_CDECL DropFrame(int32_t reserved, uint8_t* frame, uint16_t length) {
    (void)reserved;
    (void)frame;
    (void)length;
}

FrameConsumer HeaderIsCConsumer(void) { return DropFrame; }
