// SPDX-License-Identifier: GPL-2.0-or-later
// The record that every BLE frame's dissector ("btle_ex") receives as its
// data: the parts of the adapter header that the BLE dissector needs and
// cannot read from the radio frame itself. Exactly 12 bytes; bytes that no
// field sets are 0.
#ifndef OAIHDR_BLE_CONTEXT_H
#define OAIHDR_BLE_CONTEXT_H

#include <stddef.h>
#include <stdint.h>

typedef struct BleContext {
    uint8_t channel;
    uint8_t side;
    uint8_t idKind;           /* 0 connection ID, 1 periodic ID, else none */
    uint8_t reserved0;
    uint32_t idParameter;     /* host byte order; 0 without an ID */
    uint8_t auxByte;
    uint8_t decryptionStatus;
    uint8_t crcStatus;
    uint8_t reserved1;
} BleContext;

#ifdef __cplusplus
static_assert(sizeof(BleContext) == 12, "BleContext is a 12-byte record");
static_assert(offsetof(BleContext, idParameter) == 4, "idParameter at offset 4");
static_assert(offsetof(BleContext, auxByte) == 8, "auxByte at offset 8");
#endif

#endif
