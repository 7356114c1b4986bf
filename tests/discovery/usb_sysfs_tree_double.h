// SPDX-License-Identifier: BSD-3-Clause
// Test double of sysfs: this machine has no USB bus, so the tree a board's
// RNDIS port leaves in /sys is laid out in a temporary folder instead, with
// the same links and attribute files the kernel makes:
//   class/net/usb0 -> ../../devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/net/usb0
//   .../1-1:1.0/interface          the USB interface string
//   .../1-1:1.0/subsystem          -> bus/usb
//   .../1-1:1.0/net/usb0/device    -> ../../../1-1:1.0
//   .../1-1:1.0/net/usb0/ifalias   the interface alias
#ifndef CAPBRIDGE_TEST_USB_SYSFS_TREE_DOUBLE_H
#define CAPBRIDGE_TEST_USB_SYSFS_TREE_DOUBLE_H

#include <optional>
#include <string>

class UsbSysfsTreeDouble {
public:
    UsbSysfsTreeDouble();
    ~UsbSysfsTreeDouble();
    UsbSysfsTreeDouble(const UsbSysfsTreeDouble&) = delete;
    UsbSysfsTreeDouble& operator=(const UsbSysfsTreeDouble&) = delete;

    const std::string& root() const { return root_; }

    // Attribute contents are written as given (sysfs adds the newline itself,
    // so pass it); nullopt leaves the file out.
    // A net device of a USB interface on port 1-<port>.
    void AddUsbNetDevice(const std::string& name, int port,
                         const std::optional<std::string>& interfaceString,
                         const std::optional<std::string>& alias);
    // A net device of a PCI card whose device folder also holds an "interface" file.
    void AddPciNetDevice(const std::string& name, const std::string& interfaceFile);
    // A virtual device (tap, veth): no parent device, only the alias.
    void AddVirtualNetDevice(const std::string& name, const std::optional<std::string>& alias);

    // Gives the tree's device the ifindex and address that the real device of
    // that name shows in /sys, so the tree stands for this namespace's device.
    void CopyIdentity(const std::string& name);

    // The net device's own folder, for tests that put something odd in it.
    std::string NetDeviceFolder(const std::string& name) const;

private:
    std::string root_;
};

#endif
