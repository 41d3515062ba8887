// The system's serial ports on Linux: from libudev where the udev daemon runs (tty devices that
// sit on real hardware, with what the USB descriptors and udev's database say about each),
// otherwise from the kernel's own view (port_list_kernel.cpp).
#ifndef _WIN32

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/port_list.h"
#include "port_list_linux.h"
#include "udev_api.h"

namespace solvanti::serial {
namespace {

struct UdevDeleter {
    const UdevApi* api;
    void operator()(udev* u) const { api->unref(u); }
    void operator()(udev_enumerate* e) const { api->enumerate_unref(e); }
    void operator()(udev_device* d) const { api->device_unref(d); }
    void operator()(udev_monitor* m) const { api->monitor_unref(m); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// Told of every tty device added, removed or changed. With udevd running its events come after
// it has filled in the database (names, serial numbers, by-path links); without it (a
// container) the kernel's own events say the same, and there is no database to wait for.
struct TtyMonitor {
    const UdevApi* api = udev_api();
    UdevPtr<udev> context{nullptr, {api}};
    UdevPtr<udev_monitor> monitor{nullptr, {api}};
    bool first = true;

    TtyMonitor() {
        if (api == nullptr) return;
        context.reset(api->new_context());
        if (!context) return;
        const char* source = udev_daemon_running() ? "udev" : "kernel";
        monitor.reset(api->monitor_new_from_netlink(context.get(), source));
        if (!monitor) return;
        if (api->monitor_filter_add_match_subsystem_devtype(monitor.get(), "tty", nullptr) < 0 ||
            api->monitor_enable_receiving(monitor.get()) < 0) {
            monitor.reset();
        }
    }

    // True when an event came since the last call (each is taken off the socket).
    bool changed() {
        if (!monitor) return true;
        bool any = first;
        first = false;
        const int fd = api->monitor_get_fd(monitor.get());
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) break;
            udev_device* d = api->monitor_receive_device(monitor.get());
            if (d == nullptr) {
                any = true;  // a message that could not be read: look to be sure
                break;
            }
            api->device_unref(d);
            any = true;
        }
        return any;
    }
};

std::string text(const char* s) {
    return s != nullptr ? std::string(s) : std::string();
}

std::string property(const UdevApi& api, udev_device* d, const char* name) {
    return text(api.device_get_property_value(d, name));
}

std::string sysattr(const UdevApi& api, udev_device* d, const char* name) {
    std::string value = d != nullptr ? text(api.device_get_sysattr_value(d, name)) : "";
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
    return value;
}

// udev's ID_MODEL and ID_VENDOR spell spaces as underscores.
std::string spaced(std::string s) {
    for (char& c : s) {
        if (c == '_') c = ' ';
    }
    return s;
}

std::string first_of(std::initializer_list<std::string> candidates) {
    for (const std::string& c : candidates) {
        if (!c.empty()) return c;
    }
    return {};
}

std::string by_path_link(const UdevApi& api, udev_device* d) {
    for (udev_list_entry* e = api.device_get_devlinks_list_entry(d); e != nullptr;
         e = api.list_entry_get_next(e)) {
        const std::string link = text(api.list_entry_get_name(e));
        if (link.starts_with("/dev/serial/by-path/")) return link;
    }
    return {};
}

std::vector<PortInfo> udev_port_listing(const UdevApi& api) {
    std::vector<PortInfo> ports;
    UdevPtr<udev> context(api.new_context(), {&api});
    if (!context) return ports;
    UdevPtr<udev_enumerate> enumerate(api.enumerate_new(context.get()), {&api});
    if (!enumerate) return ports;
    api.enumerate_add_match_subsystem(enumerate.get(), "tty");
    api.enumerate_scan_devices(enumerate.get());
    for (udev_list_entry* e = api.enumerate_get_list_entry(enumerate.get()); e != nullptr;
         e = api.list_entry_get_next(e)) {
        UdevPtr<udev_device> dev(
            api.device_new_from_syspath(context.get(), api.list_entry_get_name(e)), {&api});
        if (!dev) continue;
        const std::string devnode = text(api.device_get_devnode(dev.get()));
        // Virtual terminals, ptys and the console have no parent device: no line behind them.
        udev_device* parent = api.device_get_parent(dev.get());
        if (devnode.empty() || parent == nullptr) continue;
        const std::string driver = text(api.device_get_driver(parent));
        if (driver == "serial8250" && is_empty_8250_slot(sysattr(api, dev.get(), "type"), devnode))
            continue;

        PortInfo p;
        p.location = devnode;
        p.name = text(api.device_get_sysname(dev.get()));
        // Parents are owned by their child; they are not unreferenced here.
        udev_device* usb =
            api.device_get_parent_with_subsystem_devtype(dev.get(), "usb", "usb_device");
        const std::string vid =
            first_of({sysattr(api, usb, "idVendor"), property(api, dev.get(), "ID_VENDOR_ID")});
        const std::string pid =
            first_of({sysattr(api, usb, "idProduct"), property(api, dev.get(), "ID_MODEL_ID")});
        if (!vid.empty() && !pid.empty()) p.vid_pid = vid + ":" + pid;
        p.serial_number =
            first_of({sysattr(api, usb, "serial"), property(api, dev.get(), "ID_SERIAL_SHORT")});
        p.description = first_of({sysattr(api, usb, "product"),
                                  property(api, dev.get(), "ID_MODEL_FROM_DATABASE"),
                                  spaced(property(api, dev.get(), "ID_MODEL"))});
        p.manufacturer = first_of({sysattr(api, usb, "manufacturer"),
                                   property(api, dev.get(), "ID_VENDOR_FROM_DATABASE"),
                                   spaced(property(api, dev.get(), "ID_VENDOR"))});
        p.by_path = by_path_link(api, dev.get());
        ports.push_back(std::move(p));
    }
    return ports;
}

}  // namespace

bool system_ports_may_have_changed() {
    static TtyMonitor monitor;
    return monitor.changed();
}

// The 8250 driver registers a device for every legacy port slot whether a UART sits behind it
// or not; the kernel reports an empty slot as PORT_UNKNOWN (0). The serial core shows the type
// in sysfs, which is read first: an open would raise and drop DTR and RTS on the line each time
// the ports are listed (about once a second while the window watches for plugging), and a
// port-powered converter on a built-in port would see that. The open is the fallback.
bool is_empty_8250_slot(const std::string& type, const std::string& devnode) {
    if (!type.empty()) return type == "0";
    const int fd = ::open(devnode.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;  // cannot tell (no access): list it, as the user may fix that
    serial_struct info{};
    const bool empty = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type == PORT_UNKNOWN;
    ::close(fd);
    return empty;
}

std::vector<PortInfo> system_port_listing() {
    // Without the daemon udev has no database and knows no more than the kernel shows; the
    // library then stays unloaded.
    if (udev_daemon_running()) {
        if (const UdevApi* api = udev_api()) return udev_port_listing(*api);
    }
    return kernel_port_listing("/sys", "/dev");
}

}  // namespace solvanti::serial

#endif  // !_WIN32
