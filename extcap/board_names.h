// SPDX-License-Identifier: BSD-3-Clause
// How a board's device becomes an interface of the listing: its value, which
// Wireshark keeps (in preferences and on command lines) and hands back, and
// the texts the listing shows.
#ifndef CAPEXTCAP_BOARD_NAMES_H
#define CAPEXTCAP_BOARD_NAMES_H

#include <optional>
#include <string>

namespace capextcap {

constexpr const char* kInterfacePrefix = "capbridge-";

// "capbridge-" and the device name, every byte other than a letter, a digit,
// '.' or '-' written as '_' and two upper-case hex digits ('_' itself too):
// one value per device, standing in a sentence's field and on a command line
// as it is, and mapping back to exactly that device.
std::string InterfaceValue(const std::string& device);

// The device whose value this is; none for a value of another program or
// one that no device has.
std::optional<std::string> DeviceOfValue(const std::string& value);

// A text as it may stand inside a sentence's field: braces and control
// characters become '_'.
std::string FieldText(const std::string& text);

// "Orvanta sniffer board (NAME)", NAME as a user knows the board.
std::string BoardDisplay(const std::string& shownName);

}  // namespace capextcap

#endif
