// SPDX-License-Identifier: BSD-3-Clause
// A network namespace of the test's own, entered by the calling thread (and
// every thread it starts afterwards), with veth pairs and tap devices in it.
// As with `ip netns exec`, the thread also gets a mount namespace with this
// namespace's sysfs on /sys, so the devices' aliases read there are its own.
// The destructor returns to the original namespace and deletes this one, and
// with it every device, also when the test failed.
#ifndef CAPBRIDGE_TEST_NAMESPACE_H
#define CAPBRIDGE_TEST_NAMESPACE_H

#include <string>
#include <vector>

namespace testbed {

// Namespaces are named <prefix><pid>_<n>; the prefix comes from this variable
// (default "cbt"), so a test run can remove the ones it left behind, and only those.
constexpr const char* kNamespacePrefixVariable = "CAPBRIDGE_TEST_NETNS_PREFIX";

class TestNamespace {
public:
    TestNamespace();
    ~TestNamespace();
    TestNamespace(const TestNamespace&) = delete;
    TestNamespace& operator=(const TestNamespace&) = delete;

    const std::string& name() const { return name_; }
    bool ok() const { return ok_; }

    bool AddVeth(const std::string& a, const std::string& b);
    bool AddTap(const std::string& name);
    bool DeleteLink(const std::string& name);
    bool SetLinkUp(const std::string& name, bool up);
    // Sets the device's interface alias as a user would (`ip link set dev X
    // alias TEXT`); an empty text removes it.
    bool SetAlias(const std::string& device, const std::string& alias);

    // Runs a shell command inside the namespace; true when it exits 0.
    static bool Run(const std::string& command);
    // One "ip -batch" run inside the namespace: many devices in one go.
    static bool RunIpBatch(const std::vector<std::string>& commands);

private:
    std::string name_;
    int originalFd_ = -1;
    int originalMountFd_ = -1;
    bool sysfsMounted_ = false;
    bool ok_ = false;
};

// True when the process may make namespaces and tap devices (root and
// /dev/net/tun); tests skip otherwise.
bool CanMakeNamespaces();

}  // namespace testbed

#endif
