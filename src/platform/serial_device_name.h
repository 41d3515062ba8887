#pragma once
// What a port's device name leads to now, told apart by the kernel's identity of the node
// rather than by the text of the path: a pseudo-terminal number, and a name made of symbolic
// links, can come to stand for something else while the text stays the same.

#include <cstdint>
#include <optional>
#include <string>

namespace solvanti::serial {

// The identity of a file-system node: its file system, inode, device number, and for a
// symbolic link the time it was made (a link replaced in one step may get a freed inode back).
struct NodeStamp {
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::uint64_t rdev = 0;
    std::int64_t ctime_ns = 0;
    bool operator==(const NodeStamp&) const = default;
};

// The node that device leads to now (symbolic links followed), or nothing when it leads
// nowhere. ctime_ns is left 0: a device node's times change as it is used.
std::optional<NodeStamp> device_node(const std::string& device);
// The stamp of device itself when it is a symbolic link; nothing when it is none.
std::optional<NodeStamp> link_stamp(const std::string& device);
// Whether a node is a pseudo-terminal's terminal side (numbers any program may be given).
bool is_pseudo_terminal_node(const NodeStamp& node);

}  // namespace solvanti::serial
