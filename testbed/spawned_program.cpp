// SPDX-License-Identifier: BSD-3-Clause
#include "spawned_program.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace testbed {

// Takes the strings by non-const reference because the result points into their own writable
// buffers.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> AsUnprivilegedUser(const std::vector<std::string>& argv) {
    if (geteuid() != 0) return argv;
    const std::string id = std::to_string(kUnprivilegedId);
    // As root, {"tshark", "-v"} becomes setpriv with its three options followed by tshark -v.
    // Clearing the groups matters because root's supplementary groups would otherwise survive the
    // change of user.
    std::vector<std::string> result = {"setpriv", "--reuid=" + id, "--regid=" + id,
                                       "--clear-groups"};
    result.insert(result.end(), argv.begin(), argv.end());
    return result;
}

}  // namespace testbed
