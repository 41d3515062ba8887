#include "cli/port_choice.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/port_list.h"
#include "platform/serial.h"
#include "platform/serial_device_name.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr int kFirstPrivateCom = 10000;  // above every number a user can give

bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s) {
        if (!std::isdigit(c)) return false;
    }
    return true;
}

bool serial_number_chars(const std::string& s) {
    if (s.empty() || s.size() > 64 || !std::isalnum(static_cast<unsigned char>(s[0]))) {
        return false;
    }
    for (unsigned char c : s) {
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.') return false;
    }
    return true;
}

void name_com_device(int com, const std::string& device) {
    const std::string var = "SOLVANTI_COM" + std::to_string(com);
#ifdef _WIN32
    _putenv_s(var.c_str(), device.c_str());
#else
    setenv(var.c_str(), device.c_str(), 1);
#endif
}

}  // namespace

bool parse_port_choice(const std::string& text, PortChoice& choice, std::string& why) {
    choice = PortChoice{};
    choice.text = text;
    std::string number = text;
    if (text.size() > 3 && (text.compare(0, 3, "COM") == 0 || text.compare(0, 3, "com") == 0) &&
        all_digits(text.substr(3))) {
        number = text.substr(3);
    }
    if (all_digits(number)) {
        // No sign, no blank: "-1" or " 5" are refused, not wrapped.
        if (number.size() > 4 || std::stoi(number) < 1) {
            why = "bad port number: " + text + " (COM numbers are 1 to 9999)";
            return false;
        }
        choice.kind = PortChoice::Kind::kNumber;
        choice.number = std::stoi(number);
        return true;
    }
    if (text.find('/') != std::string::npos || text.find('\\') != std::string::npos) {
        for (unsigned char c : text) {
            if (c < 0x20) {
                why = "bad device path: control character in it";
                return false;
            }
        }
        choice.kind = PortChoice::Kind::kPath;
        choice.path = text;
        return true;
    }
    std::string serial = text;
    const bool marked = text.rfind("usb:", 0) == 0;
    if (marked) serial = text.substr(4);
    if (!serial_number_chars(serial) ||
        (!marked && std::isdigit(static_cast<unsigned char>(serial[0])))) {
        why = "bad port: " + text +
              " (a COM number, a device path, or an adapter's USB serial number; write usb:SERIAL "
              "for one that begins with a digit)";
        return false;
    }
    choice.kind = PortChoice::Kind::kUsbSerial;
    choice.path = serial;
    return true;
}

std::vector<ResolvedPort> resolve_ports(const std::vector<PortChoice>& choices) {
    std::vector<ResolvedPort> ports;
    int next_private = kFirstPrivateCom;
    for (const PortChoice& choice : choices) {
        ResolvedPort p;
        p.choice = choice;
        switch (choice.kind) {
            case PortChoice::Kind::kNumber:
                p.com = choice.number;
                p.label = "COM" + std::to_string(choice.number);
                p.device = ComPortDevice(choice.number);
                break;
            case PortChoice::Kind::kPath:
                p.com = next_private++;
                p.label = choice.path;
                p.device = choice.path;
                name_com_device(p.com, p.device);
                break;
            case PortChoice::Kind::kUsbSerial: {
                p.label = "usb:" + choice.path;
                // Fresh: an adapter plugged in a moment ago is what this lookup is for.
                for (const auto& info : solvanti::serial::list_ports(true)) {
                    if (info.serial_number == choice.path && !info.location.empty()) {
                        if (p.device.empty()) {
                            p.device = info.location;
                        } else if (p.device != info.location) {
                            p.problem = "USB serial number " + choice.path +
                                        " is on more than one port (" + p.device + ", " +
                                        info.location + "): give the device path instead";
                        }
                    }
                }
                if (p.device.empty()) {
                    p.problem = "port " + p.label +
                                " could not be opened: no adapter with "
                                "USB serial number " +
                                choice.path + " is connected";
                } else if (p.problem.empty()) {
                    p.com = next_private++;
                    name_com_device(p.com, p.device);
                }
                break;
            }
        }
        ports.push_back(std::move(p));
    }
    return ports;
}

std::string port_and_device(const ResolvedPort& port) {
    if (port.device.empty() || port.device == port.label) return port.label;
    return port.label + " (" + port.device + ")";
}

std::string port_given_twice(const std::vector<ResolvedPort>& ports) {
    std::vector<std::pair<solvanti::serial::NodeStamp, const ResolvedPort*>> seen;
    for (const ResolvedPort& p : ports) {
        if (p.device.empty()) continue;
        const auto node = solvanti::serial::device_node(p.device);
        // Windows names a port by its name alone (an empty stamp): its spelling was compared.
        if (!node || *node == solvanti::serial::NodeStamp{}) continue;
        for (const auto& [other_node, other] : seen) {
            if (*node == other_node) {
                return "port " + p.choice.text + " is given twice (as " + other->choice.text +
                       " before it)";
            }
        }
        seen.emplace_back(*node, &p);
    }
    return {};
}

PortHolds::PortHolds(const std::vector<ResolvedPort>& ports) {
    for (const ResolvedPort& p : ports) {
        if (p.com <= 0) continue;
        // A refusal shows at the first exchange, which tries again and names the holder.
        (void)HoldComPort(p.com);
        coms_.push_back(p.com);
    }
}

PortHolds::~PortHolds() {
    for (int com : coms_) {
        CloseCom(com);
        ReleaseComPort(com);
    }
}

std::string port_in_use_message(const ResolvedPort& port) {
    if (port.com <= 0) return {};
    const std::string holder = ComPortHolder(port.com);
    if (holder.empty()) return {};
    const std::string name = port.choice.kind == PortChoice::Kind::kNumber
                                 ? "COM " + std::to_string(port.choice.number)
                                 : port.label;
    return name + " is in use by " + holder;
}

OpenFailure diagnose_open_failure(const ResolvedPort& port) {
    const std::string head = "port " + port_and_device(port) + " could not be opened: ";
    if (!port.problem.empty()) return {"port_missing", port.problem};
    if (const std::string busy = port_in_use_message(port); !busy.empty()) {
        return {"port_busy", busy};
    }
    if (port.device.empty()) return {"port_missing", head + "no such port"};
#ifndef _WIN32
    // The link tells only that the open failed; asking the device again gives the reason.
    const int fd = ::open(port.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int err = errno;
    if (fd >= 0) {
        const bool tty = isatty(fd) != 0;
        ::close(fd);
        if (!tty) return {"port_not_opened", head + "not a serial port"};
        return {"port_not_opened", head + "the line settings were refused"};
    }
    switch (err) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return {"port_missing", head + "no such device"};
        case EACCES:
        case EPERM:
            return {"permission_denied",
                    head + "permission denied (add yourself to the dialout group)"};
        case EBUSY:
            return {"port_busy", head + "in use by another program"};
        default:
            return {"port_not_opened", head + std::strerror(err)};
    }
#else
    std::error_code ec;
    if (port.choice.kind == PortChoice::Kind::kPath && !std::filesystem::exists(port.device, ec)) {
        return {"port_missing", head + "no such device"};
    }
    return {"port_not_opened", head + "missing, in use by another program, or access denied"};
#endif
}
