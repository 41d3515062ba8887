#include "platform/com_ports.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/serial.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace solvanti::serial {
namespace {

constexpr const char* kEnvPrefix = "SOLVANTI_COM";

// The SOLVANTI_COM<n> variables set now, by number. Only plain decimal numbers from 1 count,
// as only they can be typed into the port selector.
std::map<int, std::string> environment_ports() {
    std::map<int, std::string> out;
#ifdef _WIN32
    char** env = _environ;
#else
    char** env = environ;
#endif
    for (char** e = env; e != nullptr && *e != nullptr; ++e) {
        const std::string entry = *e;
        if (!entry.starts_with(kEnvPrefix)) continue;
        const std::size_t eq = entry.find('=');
        if (eq == std::string::npos || eq + 1 == entry.size()) continue;
        const std::string digits = entry.substr(12, eq - 12);
        if (digits.empty() || digits.size() > 6 || digits[0] == '0') continue;
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        out[std::stoi(digits)] = entry.substr(eq + 1);
    }
    return out;
}

// The listed port a device path leads to (itself or through links), or nullptr.
const PortInfo* listed_port_of(const std::vector<PortInfo>& listed, const std::string& device) {
    std::error_code ec;
    const std::string resolved = std::filesystem::weakly_canonical(device, ec).string();
    for (const PortInfo& p : listed) {
        if (p.location == device || (!ec && p.location == resolved) || p.by_path == device) {
            return &p;
        }
    }
    return nullptr;
}

ComPort describe(int number, const std::string& device, bool from_env,
                 const std::vector<PortInfo>& listed) {
    ComPort port;
    port.number = number;
    port.device = device;
    port.from_environment = from_env;
    if (const PortInfo* p = listed_port_of(listed, device)) {
        port.info = *p;
    } else {
        port.info.location = device;
        port.info.name = std::filesystem::path(device).filename().string();
    }
    return port;
}

std::mutex g_pin_mutex;
ComPortPin g_pin;

}  // namespace

std::vector<ComPort> list_com_ports(bool fresh) {
    const std::vector<PortInfo> listed = list_ports(fresh);
    const std::map<int, std::string> env = environment_ports();
    std::vector<ComPort> out;
#ifdef _WIN32
    for (const PortInfo& p : listed) {
        const long n =
            std::strtol(p.name.c_str() + (p.name.starts_with("COM") ? 3 : 0), nullptr, 10);
        if (n <= 0 || env.count(static_cast<int>(n)) != 0) continue;
        out.push_back(describe(static_cast<int>(n), "\\\\.\\" + p.name, false, listed));
    }
#else
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const int n = static_cast<int>(i + 1);
        if (env.count(n) != 0) continue;
        out.push_back(describe(n, listed[i].location, false, listed));
    }
#endif
    for (const auto& [n, device] : env) out.push_back(describe(n, device, true, listed));
    std::sort(out.begin(), out.end(),
              [](const ComPort& a, const ComPort& b) { return a.number < b.number; });
    return out;
}

std::string adapter_identity(const PortInfo& info) {
    if (!info.serial_number.empty()) return "usb:" + info.vid_pid + ":" + info.serial_number;
    if (!info.by_path.empty()) return "path:" + info.by_path;
    if (!info.location.empty()) return "device:" + info.location;
    return {};
}

std::string adapter_name(const PortInfo& info) {
    std::string details;
    const auto add = [&details](const std::string& part) {
        if (part.empty()) return;
        if (!details.empty()) details += ", ";
        details += part;
    };
    add(info.manufacturer);
    if (!info.serial_number.empty()) add("serial " + info.serial_number);
    const std::string head = info.description.empty() ? info.location : info.description;
    if (details.empty()) return head;
    return head + " (" + details + ")";
}

std::string com_port_entry_text(const ComPort& port) {
    std::string text = "COM " + std::to_string(port.number) + ":";
    bool first = true;
    const auto add = [&](const std::string& part) {
        if (part.empty()) return;
        text += first ? " " : ", ";
        text += part;
        first = false;
    };
    add(port.info.description);
    add(port.info.manufacturer);
    if (!port.info.vid_pid.empty()) add("USB " + port.info.vid_pid);
    add(port.info.serial_number);
    if (first) add(port.device);
    return text;
}

void pin_com_port(int port, const std::string& identity, const std::string& name) {
    std::lock_guard lock(g_pin_mutex);
    g_pin = identity.empty() ? ComPortPin{} : ComPortPin{port, identity, name};
}

void unpin_com_ports() {
    std::lock_guard lock(g_pin_mutex);
    g_pin = ComPortPin{};
}

ComPortPin com_port_pin() {
    std::lock_guard lock(g_pin_mutex);
    return g_pin;
}

int com_port_of_identity(const std::vector<ComPort>& ports, const std::string& identity) {
    if (identity.empty()) return 0;
    for (const ComPort& p : ports) {
        if (adapter_identity(p.info) == identity) return p.number;
    }
    return 0;
}

bool com_port_blocked(int port) {
    const ComPortPin pin = com_port_pin();
    if (pin.port == 0 || pin.port != port) return false;
    const std::string device = com_port_device_unpinned(port);
    if (device.empty()) return true;
    const std::vector<PortInfo> listed = list_ports(false);
    const bool from_env = environment_ports().count(port) != 0;
    return adapter_identity(describe(port, device, from_env, listed).info) != pin.identity;
}

}  // namespace solvanti::serial
