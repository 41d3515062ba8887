#ifndef _WIN32

#include "udev_api.h"

#include <dlfcn.h>

#include <filesystem>

namespace solvanti::serial {
namespace {

template <typename F>
bool take(void* library, const char* name, F& f) {
    f = reinterpret_cast<F>(::dlsym(library, name));
    return f != nullptr;
}

bool load(UdevApi& api) {
    void* library = ::dlopen("libudev.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    // Kept loaded for the rest of the run: the port watch holds a monitor to the end.
    return take(library, "udev_new", api.new_context) && take(library, "udev_unref", api.unref) &&
           take(library, "udev_enumerate_new", api.enumerate_new) &&
           take(library, "udev_enumerate_unref", api.enumerate_unref) &&
           take(library, "udev_enumerate_add_match_subsystem", api.enumerate_add_match_subsystem) &&
           take(library, "udev_enumerate_scan_devices", api.enumerate_scan_devices) &&
           take(library, "udev_enumerate_get_list_entry", api.enumerate_get_list_entry) &&
           take(library, "udev_list_entry_get_next", api.list_entry_get_next) &&
           take(library, "udev_list_entry_get_name", api.list_entry_get_name) &&
           take(library, "udev_device_new_from_syspath", api.device_new_from_syspath) &&
           take(library, "udev_device_unref", api.device_unref) &&
           take(library, "udev_device_get_devnode", api.device_get_devnode) &&
           take(library, "udev_device_get_parent", api.device_get_parent) &&
           take(library, "udev_device_get_parent_with_subsystem_devtype",
                api.device_get_parent_with_subsystem_devtype) &&
           take(library, "udev_device_get_driver", api.device_get_driver) &&
           take(library, "udev_device_get_sysname", api.device_get_sysname) &&
           take(library, "udev_device_get_sysattr_value", api.device_get_sysattr_value) &&
           take(library, "udev_device_get_property_value", api.device_get_property_value) &&
           take(library, "udev_device_get_devlinks_list_entry",
                api.device_get_devlinks_list_entry) &&
           take(library, "udev_monitor_new_from_netlink", api.monitor_new_from_netlink) &&
           take(library, "udev_monitor_unref", api.monitor_unref) &&
           take(library, "udev_monitor_filter_add_match_subsystem_devtype",
                api.monitor_filter_add_match_subsystem_devtype) &&
           take(library, "udev_monitor_enable_receiving", api.monitor_enable_receiving) &&
           take(library, "udev_monitor_get_fd", api.monitor_get_fd) &&
           take(library, "udev_monitor_receive_device", api.monitor_receive_device);
}

}  // namespace

const UdevApi* udev_api() {
    static UdevApi api{};
    static const bool loaded = load(api);
    return loaded ? &api : nullptr;
}

bool udev_daemon_running() {
    std::error_code ec;
    return std::filesystem::exists("/run/udev/control", ec);
}

}  // namespace solvanti::serial

#endif  // !_WIN32
