// SPDX-License-Identifier: BSD-3-Clause
// Standard input, output and error open before the program makes any
// descriptor of its own: one started with them closed would otherwise hand
// their numbers to the stop request or the fifo, and a log line or an error
// would land there.
#ifndef CAPEXTCAP_STANDARD_STREAMS_H
#define CAPEXTCAP_STANDARD_STREAMS_H

namespace capextcap {

// The ones closed are opened on the null device.
void OpenStandardStreams();

}  // namespace capextcap

#endif
