// Which device a COM port number stands for, and how it is described to the user.
#include <QSerialPortInfo>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/serial.h"
#include "platform/serial_backend.h"

namespace solvanti::serial {
namespace {

std::string base_name(const std::string& path) {
    const auto slash = path.find_last_of('/');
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

struct ListedPort {
    std::string location;
    std::string name;
    std::string description;
};

// Listing the system's ports walks the device tree (some 20 ms on Linux), and every exchange
// asks which device its port number stands for when opening it; so a listing serves for
// kPortListMaxAge_s. A port number the listing does not reach is looked up afresh at once, so
// an adapter plugged in a moment ago is found on the first try.
constexpr double kPortListMaxAge_s = 1.0;

std::mutex g_listing_mutex;
std::vector<ListedPort> g_listing;  // in COM order
std::chrono::steady_clock::time_point g_listed_at;
bool g_listed = false;

std::vector<ListedPort> system_ports(bool fresh) {
    std::lock_guard<std::mutex> guard(g_listing_mutex);
    const auto now = std::chrono::steady_clock::now();
    if (g_listed && !fresh &&
        std::chrono::duration<double>(now - g_listed_at).count() < kPortListMaxAge_s) {
        return g_listing;
    }
    std::vector<ListedPort> found;
    std::vector<std::string> locations;
    for (const auto& info : QSerialPortInfo::availablePorts()) {
        found.push_back({info.systemLocation().toStdString(), info.portName().toStdString(),
                         info.description().toStdString()});
        locations.push_back(found.back().location);
    }
    std::vector<ListedPort> ordered;
    for (const std::string& location : order_port_names(locations)) {
        for (const ListedPort& p : found) {
            if (p.location == location) {
                ordered.push_back(p);
                break;
            }
        }
    }
    g_listing = std::move(ordered);
    g_listed_at = now;
    g_listed = true;
    return g_listing;
}

}  // namespace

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
    using namespace solvanti::serial;
    if (port < 0) return {};
    std::string device = env_device(port);
    if (!device.empty()) return device;
#ifdef _WIN32
    if (port == 0) return {};
    return "\\\\.\\COM" + std::to_string(port);
#else
    if (port == 0) return {};
    auto ports = system_ports(false);
    if (static_cast<std::size_t>(port) > ports.size()) ports = system_ports(true);
    if (static_cast<std::size_t>(port) > ports.size()) return {};
    return ports[static_cast<std::size_t>(port) - 1].location;
#endif
}

void RefreshComPortList() {
    solvanti::serial::system_ports(true);
}

std::string DescribeComPort(int port) {
    using namespace solvanti::serial;
    const std::string device = ComPortDevice(port);
    if (device.empty()) return "not present";
#ifndef _WIN32
    std::error_code ec;
    if (!std::filesystem::exists(device, ec)) return device + " (not present)";
#endif
    // A device named through the environment may be a link to the real one.
    std::error_code ec2;
    const auto resolved = std::filesystem::weakly_canonical(device, ec2).string();
    for (const ListedPort& p : system_ports(false)) {
        if (p.location == device || p.location == resolved || p.name == device) {
            return p.description.empty() ? device : device + " (" + p.description + ")";
        }
    }
    return device;
}
