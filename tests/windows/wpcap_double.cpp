// SPDX-License-Identifier: BSD-3-Clause
// Test double of wpcap.dll, loaded in front of Wine's own through a DLL
// override (WINEDLLOVERRIDES=wpcap=n,b): every function that capbridge.dll
// imports goes on to Wine's wpcap.dll, and pcap_findalldevs gives named
// devices the descriptions that the table in PCAP_DECORATOR assigns, as the
// Linux decorator does. Wine names a device \Device\NPF_{...} and describes it
// by its Unix name, so a table line names either.
#include <pcap/pcap.h>  // before windows.h: it brings winsock2.h

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "description_table.h"

namespace {

HMODULE WinesWpcap() {
    static HMODULE real = [] {
        wchar_t path[MAX_PATH];
        const UINT length = GetSystemDirectoryW(path, MAX_PATH);
        if (length == 0 || length >= MAX_PATH - 11) return HMODULE{};
        // By its full path: a second load by name would find this DLL again.
        return LoadLibraryW((std::wstring(path) + L"\\wpcap.dll").c_str());
    }();
    return real;
}

template <typename Function>
Function Real(Function, const char* name) {
    HMODULE real = WinesWpcap();
    auto found = real ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(real, name)))
                      : nullptr;
    if (!found) {
        std::fprintf(stderr, "wpcap double: Wine's %s not found\n", name);
        std::abort();
    }
    return found;
}
#define REAL(function) Real(&function, #function)

// The descriptions that Wine's list had before decoration, put back before
// Wine's pcap_freealldevs releases the list with its own allocator.
struct Decoration {
    std::mutex mutex;
    std::map<pcap_if_t*, std::vector<std::pair<pcap_if_t*, char*>>> originals;
    std::map<pcap_if_t*, std::list<std::string>> texts;  // a list: the strings never move
};

Decoration& Decorations() {
    static Decoration* decoration = new Decoration;
    return *decoration;
}

// Read with the Windows API, which sees what the test set with SetEnvironmentVariable.
std::string TableText() {
    const DWORD size = GetEnvironmentVariableA("PCAP_DECORATOR", nullptr, 0);
    if (size == 0) return {};
    std::string text(size, '\0');
    text.resize(GetEnvironmentVariableA("PCAP_DECORATOR", text.data(), size));
    return text;
}

void Decorate(pcap_if_t* devices) {
    const testbed::DescriptionTable table = testbed::ParseDescriptionTable(TableText().c_str());
    std::lock_guard<std::mutex> hold(Decorations().mutex);
    auto& originals = Decorations().originals[devices];
    auto& texts = Decorations().texts[devices];
    for (pcap_if_t* device = devices; device; device = device->next) {
        auto found = table.find(device->name);
        if (found == table.end() && device->description) found = table.find(device->description);
        if (found == table.end()) continue;
        originals.emplace_back(device, device->description);
        if (found->second) {
            texts.push_back(*found->second);
            device->description = texts.back().data();
        } else {
            device->description = nullptr;
        }
    }
}

void Undecorate(pcap_if_t* devices) {
    std::lock_guard<std::mutex> hold(Decorations().mutex);
    auto found = Decorations().originals.find(devices);
    if (found == Decorations().originals.end()) return;
    for (auto& [device, description] : found->second) device->description = description;
    Decorations().originals.erase(found);
    Decorations().texts.erase(devices);
}

}  // namespace

extern "C" {

int pcap_findalldevs(pcap_if_t** devices, char* errorText) {
    const int result = REAL(pcap_findalldevs)(devices, errorText);
    if (result == 0 && *devices) Decorate(*devices);
    return result;
}

void pcap_freealldevs(pcap_if_t* devices) {
    if (devices) Undecorate(devices);
    REAL(pcap_freealldevs)(devices);
}

pcap_t* pcap_open_live(const char* device, int snapLength, int promiscuous, int timeoutMs,
                       char* errorText) {
    return REAL(pcap_open_live)(device, snapLength, promiscuous, timeoutMs, errorText);
}

int pcap_loop(pcap_t* handle, int count, pcap_handler callback, u_char* user) {
    return REAL(pcap_loop)(handle, count, callback, user);
}

void pcap_breakloop(pcap_t* handle) { REAL(pcap_breakloop)(handle); }

void pcap_close(pcap_t* handle) { REAL(pcap_close)(handle); }

int pcap_sendpacket(pcap_t* handle, const u_char* frame, int length) {
    return REAL(pcap_sendpacket)(handle, frame, length);
}

pcap_t* pcap_open_dead(int linkType, int snapLength) {
    return REAL(pcap_open_dead)(linkType, snapLength);
}

pcap_dumper_t* pcap_dump_open(pcap_t* handle, const char* path) {
    return REAL(pcap_dump_open)(handle, path);
}

int pcap_dump_flush(pcap_dumper_t* dumper) { return REAL(pcap_dump_flush)(dumper); }

void pcap_dump(u_char* dumper, const struct pcap_pkthdr* header, const u_char* frame) {
    REAL(pcap_dump)(dumper, header, frame);
}

void pcap_dump_close(pcap_dumper_t* dumper) { REAL(pcap_dump_close)(dumper); }

}  // extern "C"
