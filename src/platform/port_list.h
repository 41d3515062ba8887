#pragma once
// The system's serial ports and what each one is, in COM order. The window's port label, the
// port picker and solvanti-cli all read this one list, so COM n names the same device in each.
//
// Linux: libudev where the udev daemon runs, otherwise the kernel's own view (sysfs and
// /dev/serial: port_list_linux.h); Windows: SetupAPI (the Ports class).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace solvanti::serial {

// One port as the system describes it. Fields the system does not know are "".
struct PortInfo {
    std::string location;       // what a program opens: "/dev/ttyUSB0", "\\\\.\\COM3"
    std::string name;           // "ttyUSB0", "COM3"
    std::string description;    // "FT232R USB UART"
    std::string manufacturer;   // "FTDI"
    std::string vid_pid;        // USB vendor and product id, "0403:6001"
    std::string serial_number;  // the USB serial number, "A10KQ3ZP"
    std::string by_path;        // where it is plugged in: "/dev/serial/by-path/pci-...-port0"
};

// The ports now, in COM order: on Linux USB adapters (ttyUSB*, ttyACM*) first, then the rest,
// each group sorted by name; on Windows by COM number. A listing serves for about a second
// (every exchange asks which device its port number stands for), so a port plugged in a moment
// ago may need `fresh`. Any thread.
std::vector<PortInfo> list_ports(bool fresh = false);

// Where the listing comes from: the system (the default), or a function that a test installs
// to present adapters of its own. An empty function restores the system's listing. The list
// the function returns is put into COM order like the system's. Any thread.
using PortLister = std::function<std::vector<PortInfo>()>;
void set_port_lister(PortLister lister);
// Counts set_port_lister's calls: a listing made before the count moved is out of date.
std::uint64_t port_lister_generation();

// The system's own listing, unordered and uncached (what the default lister calls).
std::vector<PortInfo> system_port_listing();

// Whether the system's serial ports may have changed since the last call (a tty device was
// added, removed or changed): true on the first call, and always where the system cannot
// tell. Walking the device tree costs milliseconds, so a listing asked for fresh is only made
// again when this says so. Call under one lock (list_ports does).
bool system_ports_may_have_changed();

}  // namespace solvanti::serial
