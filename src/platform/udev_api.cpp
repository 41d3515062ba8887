/*
 * Binds libudev at run time by pairing each symbol name with a pointer member of one shared
 * UdevApi table. udev_api() fills that table on first use and hands out its address, while
 * udev_daemon_running() is a separate file check that neither needs nor triggers the load. On
 * Windows none of this is compiled.
 */
#ifndef _WIN32

#include "udev_api.h"

#include <filesystem>

#include "lazy_library.h"

namespace solvanti::serial {
namespace {

// The names are plain strings, so the compiler cannot catch a misspelt one. A member added to
// UdevApi needs an entry here too, or it stays null.
bool load(UdevApi& api) {
    // Kept loaded for the rest of the run: the port watch holds a monitor to the end.
    return platform::load_library(
               "libudev.so.1",
               {
                   {"udev_new", api.new_context},
                   {"udev_unref", api.unref},
                   {"udev_enumerate_new", api.enumerate_new},
                   {"udev_enumerate_unref", api.enumerate_unref},
                   {"udev_enumerate_add_match_subsystem", api.enumerate_add_match_subsystem},
                   {"udev_enumerate_scan_devices", api.enumerate_scan_devices},
                   {"udev_enumerate_get_list_entry", api.enumerate_get_list_entry},
                   {"udev_list_entry_get_next", api.list_entry_get_next},
                   {"udev_list_entry_get_name", api.list_entry_get_name},
                   {"udev_device_new_from_syspath", api.device_new_from_syspath},
                   {"udev_device_unref", api.device_unref},
                   {"udev_device_get_devnode", api.device_get_devnode},
                   {"udev_device_get_parent", api.device_get_parent},
                   {"udev_device_get_parent_with_subsystem_devtype",
                    api.device_get_parent_with_subsystem_devtype},
                   {"udev_device_get_driver", api.device_get_driver},
                   {"udev_device_get_sysname", api.device_get_sysname},
                   {"udev_device_get_sysattr_value", api.device_get_sysattr_value},
                   {"udev_device_get_property_value", api.device_get_property_value},
                   {"udev_device_get_devlinks_list_entry", api.device_get_devlinks_list_entry},
                   {"udev_monitor_new_from_netlink", api.monitor_new_from_netlink},
                   {"udev_monitor_unref", api.monitor_unref},
                   {"udev_monitor_filter_add_match_subsystem_devtype",
                    api.monitor_filter_add_match_subsystem_devtype},
                   {"udev_monitor_enable_receiving", api.monitor_enable_receiving},
                   {"udev_monitor_get_fd", api.monitor_get_fd},
                   {"udev_monitor_receive_device", api.monitor_receive_device},
               })
        .loaded();
}

}  // namespace

const UdevApi* udev_api() {
    static UdevApi api{};
    // A function-local static is initialised once, and threads arriving meanwhile wait for it. A
    // failed load is remembered as well: later calls return nullptr without trying again.
    static const bool loaded = load(api);
    // The table has static storage, so callers may keep the pointer and need not free it.
    return loaded ? &api : nullptr;
}

bool udev_daemon_running() {
    std::error_code ec;
    // With the error_code overload a failed lookup gives false instead of throwing, so it counts
    // as no daemon.
    return std::filesystem::exists("/run/udev/control", ec);
}

}  // namespace solvanti::serial

#endif  // !_WIN32
