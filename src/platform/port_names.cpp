// Which device a COM port number stands for, and how it is described to the user.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/com_ports.h"
#include "platform/port_changes.h"
#include "platform/port_list.h"
#include "platform/serial.h"
#include "platform/serial_backend.h"

namespace solvanti::serial {
namespace {

std::string base_name(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_usb_adapter(const std::string& path) {
    const std::string name = base_name(path);
    return name.starts_with("ttyUSB") || name.starts_with("ttyACM");
}

std::string env_device(int port) {
    const std::string var = "SOLVANTI_COM" + std::to_string(port);
    const char* value = std::getenv(var.c_str());
    return value != nullptr ? std::string(value) : std::string();
}

#ifdef _WIN32
// "COM12" -> 12; anything else sorts after every numbered port.
long com_number(const std::string& name) {
    if (!name.starts_with("COM") || name.size() == 3) return 1L << 30;
    long n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return 1L << 30;
        n = n * 10 + (name[i] - '0');
        if (n > 1L << 20) return 1L << 30;
    }
    return n;
}
#endif

std::vector<PortInfo> in_com_order(std::vector<PortInfo> ports) {
#ifdef _WIN32
    std::stable_sort(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) {
        return com_number(a.name) < com_number(b.name);
    });
    return ports;
#else
    std::vector<std::string> locations;
    locations.reserve(ports.size());
    for (const PortInfo& p : ports) locations.push_back(p.location);
    std::vector<PortInfo> ordered;
    ordered.reserve(ports.size());
    for (const std::string& location : order_port_names(std::move(locations))) {
        for (PortInfo& p : ports) {
            if (!p.location.empty() && p.location == location) {
                ordered.push_back(std::move(p));
                p.location.clear();  // a location listed twice is taken once per entry
                break;
            }
        }
    }
    return ordered;
#endif
}

// Listing the system's ports walks the device tree (milliseconds to tens of milliseconds), and
// every exchange asks which device its port number stands for when opening it; so a listing
// serves for kPortListMaxAge_s. A port number the listing does not reach is looked up afresh
// at once, so an adapter plugged in a moment ago is found on the first try.
constexpr double kPortListMaxAge_s = 1.0;

std::mutex g_listing_mutex;
PortLister g_lister;
std::vector<PortInfo> g_listing;  // in COM order
std::chrono::steady_clock::time_point g_listed_at;
bool g_listed = false;
std::uint64_t g_lister_generation = 0;

}  // namespace

std::vector<PortInfo> list_ports(bool fresh) {
    std::lock_guard<std::mutex> guard(g_listing_mutex);
    const auto now = std::chrono::steady_clock::now();
    if (g_listed && !fresh &&
        std::chrono::duration<double>(now - g_listed_at).count() < kPortListMaxAge_s) {
        return g_listing;
    }
    // The system says when its ports change: until then the last listing is the list now.
    if (g_listed && !g_lister && !system_ports_may_have_changed()) {
        g_listed_at = now;
        return g_listing;
    }
    // Asked before the walk, so that the next fresh call hears of any change since this one.
    // Asked only from the second call on, the system's notice would start then and, knowing
    // nothing yet, say "may have changed": at start-up the port watch's first look would walk
    // the device tree a second time, on the UI thread, ahead of the first paint (10-15 ms).
    if (!g_lister) system_ports_may_have_changed();
    g_listing = in_com_order(g_lister ? g_lister() : system_port_listing());
    g_listed_at = now;
    g_listed = true;
    return g_listing;
}

std::uint64_t port_lister_generation() {
    std::lock_guard<std::mutex> guard(g_listing_mutex);
    return g_lister_generation;
}

void set_port_lister(PortLister lister) {
    {
        std::lock_guard<std::mutex> guard(g_listing_mutex);
        g_lister = std::move(lister);
        g_listed = false;  // the next lookup lists through the new source
        ++g_lister_generation;
    }
    notify_port_watches();  // to whoever follows the ports, the new source is a plug
}

std::vector<std::string> order_port_names(std::vector<std::string> names) {
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const bool usb_a = is_usb_adapter(a);
        const bool usb_b = is_usb_adapter(b);
        if (usb_a != usb_b) return usb_a;
        return a < b;
    });
    return names;
}

}  // namespace solvanti::serial

std::string ComPortDevice(int port) {
    // Never a device the user did not choose: a number pinned to an adapter that is not there
    // now leads nowhere, so nothing is sent to whatever took its place.
    if (solvanti::serial::com_port_blocked(port)) return {};
    return solvanti::serial::com_port_device_unpinned(port);
}

std::string solvanti::serial::com_port_device_unpinned(int port) {
    using namespace solvanti::serial;
    if (port <= 0) return {};
    std::string device = env_device(port);
    if (!device.empty()) return device;
#ifdef _WIN32
    return "\\\\.\\COM" + std::to_string(port);
#else
    auto ports = list_ports(false);
    if (static_cast<std::size_t>(port) > ports.size()) ports = list_ports(true);
    if (static_cast<std::size_t>(port) > ports.size()) return {};
    return ports[static_cast<std::size_t>(port) - 1].location;
#endif
}

void RefreshComPortList() {
    solvanti::serial::list_ports(true);
}

std::string DescribeComPort(int port) {
    using namespace solvanti::serial;
    if (com_port_blocked(port)) {
        const ComPortPin pin = com_port_pin();
        const std::string now = com_port_device_unpinned(port);
        return "The adapter " + pin.name + " is not connected" +
               (now.empty() ? std::string()
                            : " (COM " + std::to_string(port) + " is now " + now + ")") +
               ": nothing is sent until you choose a port again.";
    }
    const std::string device = ComPortDevice(port);
    if (device.empty()) return "not present";
#ifndef _WIN32
    std::error_code ec;
    if (!std::filesystem::exists(device, ec)) return device + " (not present)";
#endif
#ifndef _WIN32
    // A device named through the environment may be a link to the real one.
    std::error_code ec2;
    const auto resolved = std::filesystem::weakly_canonical(device, ec2).string();
#endif
    for (const PortInfo& p : list_ports(false)) {
#ifdef _WIN32
        const bool same = p.location == device || p.name == base_name(device);
#else
        const bool same = p.location == device || p.location == resolved;
#endif
        if (same) {
            return p.description.empty() ? device : device + " (" + p.description + ")";
        }
    }
    return device;
}
