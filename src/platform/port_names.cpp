// Which device a COM port number stands for, and how it is described to the user.
#include <QSerialPortInfo>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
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

#ifndef _WIN32
std::vector<std::string> system_ports() {
    std::vector<std::string> names;
    for (const auto& info : QSerialPortInfo::availablePorts()) {
        names.push_back(info.systemLocation().toStdString());
    }
    return order_port_names(names);
}
#endif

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
    const auto ports = system_ports();
    if (static_cast<std::size_t>(port) > ports.size()) return {};
    return ports[static_cast<std::size_t>(port) - 1];
#endif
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
    for (const auto& info : QSerialPortInfo::availablePorts()) {
        const std::string location = info.systemLocation().toStdString();
        const std::string name = info.portName().toStdString();
        if (location == device || location == resolved || name == device) {
            const std::string description = info.description().toStdString();
            return description.empty() ? device : device + " (" + description + ")";
        }
    }
    return device;
}
