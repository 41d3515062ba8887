#pragma once
// The port list on Linux without udev's database: what the kernel itself shows.
#ifndef _WIN32

#include <string>
#include <vector>

#include "platform/port_list.h"

namespace solvanti::serial {

// The serial ports under a sysfs root and a /dev root ("/sys", "/dev" on the system):
// every SYS/class/tty entry with a device behind it (virtual terminals, ptys and the console
// have none), the empty slots of the 8250 driver left out; the USB adapter's ids, serial
// number, product and maker from the USB device above it in sysfs; by_path from a
// DEV/serial/by-path link to it. A DEV/serial/by-id or by-path link to a device the class folder
// does not show (a container that has the host's /dev but not its /sys) adds that device.
// Unordered.
std::vector<PortInfo> kernel_port_listing(const std::string& sys_root, const std::string& dev_root);

// Whether an 8250 tty is an empty legacy slot (no UART behind it): by the serial core's
// `type` attribute ("0"), or, where that cannot be read (""), by asking the device.
bool is_empty_8250_slot(const std::string& type, const std::string& devnode);

}  // namespace solvanti::serial

#endif  // !_WIN32
