// SPDX-License-Identifier: BSD-3-Clause
#include "usb_sysfs_tree_double.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Lays out a small copy of the /sys tree for network devices in a temporary folder, with real
// device folders below devices/ and relative links to them in class/net. The constructor makes the
// root and the bus folders that the subsystem links point to. For a USB or PCI device the parent
// folder is made first and AddNetDevice then puts the net folder below it, while a virtual device
// goes straight below devices/virtual. NetDeviceFolder and CopyIdentity go through the class/net
// link, so the device has to be added before they are called.
void Write(const fs::path& file, const std::string& contents) {
    std::ofstream(file, std::ios::binary) << contents;
}

void WriteIf(const fs::path& file, const std::optional<std::string>& contents) {
    if (contents) Write(file, *contents);
}

// The class/net link and the device's own folder with its attributes, below parent.
void AddNetDevice(const fs::path& root, const fs::path& parent, const std::string& name,
                  const std::optional<std::string>& alias) {
    const fs::path own = parent / "net" / name;
    fs::create_directories(own);
    fs::create_directories(root / "class/net");
    // The target is relative to the folder holding the link (../../devices/...), so it resolves
    // inside the tree wherever the root lies. A name added twice throws here, as the link already
    // exists.
    fs::create_directory_symlink(fs::relative(own, root / "class/net"), root / "class/net" / name);
    WriteIf(own / "ifalias", alias);
    Write(own / "type", "1\n");
}

}  // namespace

UsbSysfsTreeDouble::UsbSysfsTreeDouble() {
    char folder[] = "/tmp/usb-sysfs-double.XXXXXX";
    // mkdtemp fills in the X's in place, which is why the template is a writable array.
    if (mkdtemp(folder)) root_ = folder;
    fs::create_directories(fs::path(root_) / "bus/usb");
    fs::create_directories(fs::path(root_) / "bus/pci");
}

UsbSysfsTreeDouble::~UsbSysfsTreeDouble() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!root_.empty()) fs::remove_all(root_, ignored);
}

void UsbSysfsTreeDouble::AddUsbNetDevice(const std::string& name, int port,
                                         const std::optional<std::string>& interfaceString,
                                         const std::optional<std::string>& alias) {
    const fs::path root(root_);
    const std::string device = "1-" + std::to_string(port);
    const fs::path usbDevice = root / "devices/pci0000:00/0000:00:14.0/usb1" / device;
    // Port 2 gives the device folder 1-2 and the interface folder 1-2:1.0 in it.
    const fs::path usbInterface = usbDevice / (device + ":1.0");
    fs::create_directories(usbInterface);
    Write(usbDevice / "idVendor", "abcd\n");
    Write(usbDevice / "idProduct", "ef01\n");
    Write(usbDevice / "product", "Sniffer\n");
    fs::create_directory_symlink(fs::relative(root / "bus/usb", usbDevice), usbDevice / "subsystem");
    fs::create_directory_symlink(fs::relative(root / "bus/usb", usbInterface),
                                 usbInterface / "subsystem");
    Write(usbInterface / "bInterfaceClass", "e0\n");
    WriteIf(usbInterface / "interface", interfaceString);
    AddNetDevice(root, usbInterface, name, alias);
    // Has to follow AddNetDevice, which makes the folder this link is put in. The target comes out
    // as ../.., from net/<name> up to the interface.
    fs::create_directory_symlink(fs::relative(usbInterface, usbInterface / "net" / name),
                                 usbInterface / "net" / name / "device");
}

void UsbSysfsTreeDouble::AddPciNetDevice(const std::string& name, const std::string& interfaceFile) {
    const fs::path root(root_);
    const fs::path card = root / "devices/pci0000:00/0000:00:03.0";
    fs::create_directories(card);
    fs::create_directory_symlink(fs::relative(root / "bus/pci", card), card / "subsystem");
    Write(card / "interface", interfaceFile);
    AddNetDevice(root, card, name, std::nullopt);
    fs::create_directory_symlink(fs::relative(card, card / "net" / name), card / "net" / name / "device");
}

void UsbSysfsTreeDouble::AddVirtualNetDevice(const std::string& name,
                                             const std::optional<std::string>& alias) {
    AddNetDevice(fs::path(root_), fs::path(root_) / "devices/virtual", name, alias);
}

std::string UsbSysfsTreeDouble::NetDeviceFolder(const std::string& name) const {
    // canonical follows the class/net link to the real folder, and throws when no device of that
    // name was added.
    return fs::canonical(fs::path(root_) / "class/net" / name).string();
}

void UsbSysfsTreeDouble::CopyIdentity(const std::string& name) {
    const fs::path real = fs::path("/sys/class/net") / name;
    for (const char* attribute : {"ifindex", "address"}) {
        std::ifstream in(real / attribute);
        std::string text;
        std::getline(in, text);
        // getline dropped the newline, so it is put back. An attribute that can't be read leaves a
        // file with only a newline.
        Write(fs::path(NetDeviceFolder(name)) / attribute, text + "\n");
    }
}
