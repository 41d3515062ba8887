// The serial ports as the kernel shows them, for machines without a running udev daemon
// (containers, minimal installs): sysfs for the devices and the USB details, /dev/serial for
// the links. No library beyond the C++ one.
#ifndef _WIN32

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "port_list_linux.h"

namespace solvanti::serial {
namespace {

namespace fs = std::filesystem;

// A sysfs file whole (they are one page at most); "" when it cannot be read. Read with open()
// and read(): the list is taken at every start of the window, and iostreams would bring in a
// stretch of the C++ library's code (file buffers, locales) nothing else at start runs.
std::string file_text(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// The first line of a sysfs attribute, without its line end; "" when there is none.
std::string attribute(const fs::path& file) {
    std::string line = file_text(file);
    if (const std::size_t end = line.find('\n'); end != std::string::npos) line.resize(end);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// DEVNAME of the device's uevent ("ttyUSB0", or a path below /dev for some drivers).
std::string device_name(const fs::path& tty_dir) {
    const std::string uevent = file_text(tty_dir / "uevent");
    for (std::size_t at = 0; at < uevent.size();) {
        std::size_t end = uevent.find('\n', at);
        if (end == std::string::npos) end = uevent.size();
        const std::string_view line(uevent.data() + at, end - at);
        if (line.starts_with("DEVNAME=")) return std::string(line.substr(8));
        at = end + 1;
    }
    return tty_dir.filename().string();
}

// The USB device (the folder with idVendor) that a tty device sits below, or "".
fs::path usb_device_of(const fs::path& device, const fs::path& sys_devices) {
    std::error_code ec;
    for (fs::path p = fs::canonical(device, ec); !ec && !p.empty() && p != p.root_path();
         p = p.parent_path()) {
        if (fs::exists(p / "idVendor", ec)) return p;
        if (p == sys_devices) break;
    }
    return {};
}

// Every link in DEV/serial/SUBFOLDER by the device it leads to.
std::map<std::string, std::string> serial_links(const fs::path& dev_root, const char* folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (const fs::directory_entry& link :
         fs::directory_iterator(dev_root / "serial" / folder, ec)) {
        std::error_code ec2;
        const fs::path target = fs::canonical(link.path(), ec2);
        if (!ec2) out.emplace(target.string(), link.path().string());
    }
    return out;
}

}  // namespace

std::vector<PortInfo> kernel_port_listing(const std::string& sys_root,
                                          const std::string& dev_root) {
    std::vector<PortInfo> ports;
    const fs::path sys(sys_root);
    const fs::path dev(dev_root);
    std::error_code ec;
    const fs::path sys_devices = fs::canonical(sys / "devices", ec);
    const std::map<std::string, std::string> by_path = serial_links(dev, "by-path");
    const std::map<std::string, std::string> by_id = serial_links(dev, "by-id");
    std::set<std::string> listed;  // canonical device paths
    for (const fs::directory_entry& entry : fs::directory_iterator(sys / "class" / "tty", ec)) {
        const fs::path tty = entry.path();
        const fs::path device = tty / "device";
        std::error_code ec2;
        if (!fs::exists(device, ec2)) continue;  // no line behind it
        PortInfo p;
        p.name = tty.filename().string();
        const std::string devname = device_name(tty);
        p.location = (dev / devname).string();
        const std::string driver = fs::read_symlink(device / "driver", ec2).filename().string();
        if (driver == "serial8250" && is_empty_8250_slot(attribute(tty / "type"), p.location))
            continue;
        const fs::path usb = usb_device_of(device, sys_devices);
        if (!usb.empty()) {
            const std::string vid = attribute(usb / "idVendor");
            const std::string pid = attribute(usb / "idProduct");
            if (!vid.empty() && !pid.empty()) p.vid_pid = vid + ":" + pid;
            p.serial_number = attribute(usb / "serial");
            p.description = attribute(usb / "product");
            p.manufacturer = attribute(usb / "manufacturer");
        }
        const std::string node = fs::weakly_canonical(p.location, ec2).string();
        if (const auto link = by_path.find(node); link != by_path.end()) p.by_path = link->second;
        listed.insert(node);
        ports.push_back(std::move(p));
    }
    // Devices that only the links show.
    for (const auto* links : {&by_id, &by_path}) {
        for (const auto& [target, link] : *links) {
            if (!listed.insert(target).second) continue;
            PortInfo p;
            p.location = target;
            p.name = fs::path(target).filename().string();
            if (const auto path = by_path.find(target); path != by_path.end())
                p.by_path = path->second;
            ports.push_back(std::move(p));
        }
    }
    return ports;
}

}  // namespace solvanti::serial

#endif  // !_WIN32
