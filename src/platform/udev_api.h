#pragma once
// libudev, loaded when the port list or the port watch first needs it rather than with the
// program: most runs of solvanti-cli never list ports, and a machine without a running udev
// daemon lists them from the kernel's own view (port_list.h). Linux only.

#include <libudev.h>

namespace solvanti::serial {

struct UdevApi {
    decltype(&::udev_new) new_context;
    decltype(&::udev_unref) unref;
    decltype(&::udev_enumerate_new) enumerate_new;
    decltype(&::udev_enumerate_unref) enumerate_unref;
    decltype(&::udev_enumerate_add_match_subsystem) enumerate_add_match_subsystem;
    decltype(&::udev_enumerate_scan_devices) enumerate_scan_devices;
    decltype(&::udev_enumerate_get_list_entry) enumerate_get_list_entry;
    decltype(&::udev_list_entry_get_next) list_entry_get_next;
    decltype(&::udev_list_entry_get_name) list_entry_get_name;
    decltype(&::udev_device_new_from_syspath) device_new_from_syspath;
    decltype(&::udev_device_unref) device_unref;
    decltype(&::udev_device_get_devnode) device_get_devnode;
    decltype(&::udev_device_get_parent) device_get_parent;
    decltype(&::udev_device_get_parent_with_subsystem_devtype)
        device_get_parent_with_subsystem_devtype;
    decltype(&::udev_device_get_driver) device_get_driver;
    decltype(&::udev_device_get_sysname) device_get_sysname;
    decltype(&::udev_device_get_sysattr_value) device_get_sysattr_value;
    decltype(&::udev_device_get_property_value) device_get_property_value;
    decltype(&::udev_device_get_devlinks_list_entry) device_get_devlinks_list_entry;
    decltype(&::udev_monitor_new_from_netlink) monitor_new_from_netlink;
    decltype(&::udev_monitor_unref) monitor_unref;
    decltype(&::udev_monitor_filter_add_match_subsystem_devtype)
        monitor_filter_add_match_subsystem_devtype;
    decltype(&::udev_monitor_enable_receiving) monitor_enable_receiving;
    decltype(&::udev_monitor_get_fd) monitor_get_fd;
    decltype(&::udev_monitor_receive_device) monitor_receive_device;
};

// The library's functions, loaded on the first call (any thread); nullptr when libudev cannot
// be loaded, and callers then do without it.
const UdevApi* udev_api();

// Whether the udev daemon runs here (it keeps the device database: names from the hardware
// database, the /dev/serial links). Without it udev knows no more than the kernel shows.
bool udev_daemon_running();

}  // namespace solvanti::serial
