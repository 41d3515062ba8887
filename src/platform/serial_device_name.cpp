/*
 * Turns a device name into stamps that can be compared, using stat and lstat, and tells from a
 * stamp whether the node is a pty. device_node follows symbolic links and link_stamp looks at the
 * link itself, so a re-pointed link shows in both.
 */
#include "platform/serial_device_name.h"

#ifndef _WIN32
#include <sys/stat.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#endif
#endif

namespace solvanti::serial {

#ifdef _WIN32

// A COM name on Windows is no file-system path; the name is the identity.
std::optional<NodeStamp> device_node(const std::string&) {
    // The same zero stamp for every name, so two of them compare equal and never report a change.
    return NodeStamp{};
}
std::optional<NodeStamp> link_stamp(const std::string&) {
    return std::nullopt;
}
bool is_pseudo_terminal_node(const NodeStamp&) {
    return false;
}

#else

std::optional<NodeStamp> device_node(const std::string& device) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) return std::nullopt;
    return NodeStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::uint64_t>(st.st_rdev), 0};
}

std::optional<NodeStamp> link_stamp(const std::string& device) {
    struct stat st {};
    if (::lstat(device.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
#ifdef __APPLE__
    // Seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005.
    const std::int64_t ns = st.st_ctimespec.tv_sec * 1000000000LL + st.st_ctimespec.tv_nsec;
#else
    const std::int64_t ns = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
#endif
    return NodeStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     0, ns};
}

bool is_pseudo_terminal_node(const NodeStamp& node) {
#ifdef __linux__
    const unsigned m = major(static_cast<dev_t>(node.rdev));
    // Both ends count: major 136 and 143 are ptys, 135 and 144 are not.
    return m >= 136 && m <= 143;  // Unix98 pty slaves
#else
    (void)node;
    return false;
#endif
}

#endif

}  // namespace solvanti::serial
