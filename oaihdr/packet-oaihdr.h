// SPDX-License-Identifier: GPL-2.0-or-later
// Registration routines that the plug-in entry point hands to Wireshark.
#ifndef OAIHDR_PACKET_OAIHDR_H
#define OAIHDR_PACKET_OAIHDR_H

void proto_register_oaihdr(void);
void proto_reg_handoff_oaihdr(void);

#endif
