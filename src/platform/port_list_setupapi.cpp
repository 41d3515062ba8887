// The system's serial ports on Windows, from SetupAPI: the present devices of the Ports class
// that carry a COM port name, with what the driver and the USB ids say about each.
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h first: SetupAPI's headers use its types.
#include <devguid.h>
#include <setupapi.h>

#include <string>
#include <vector>

#include "platform/port_list.h"

namespace solvanti::serial {
namespace {

std::string utf8(const wchar_t* w) {
    if (w == nullptr || w[0] == L'\0') return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    s.resize(static_cast<std::size_t>(n - 1));
    return s;
}

std::string registry_property(HDEVINFO set, SP_DEVINFO_DATA& info, DWORD property) {
    wchar_t buffer[512] = {};
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, &info, property, &type,
                                           reinterpret_cast<BYTE*>(buffer), sizeof buffer - 2,
                                           nullptr)) {
        return {};
    }
    return utf8(buffer);  // of a multi-string, the first entry
}

std::string port_name(HDEVINFO set, SP_DEVINFO_DATA& info) {
    HKEY key = SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) return {};
    wchar_t buffer[64] = {};
    DWORD size = sizeof buffer - 2;
    DWORD type = 0;
    const LONG rc =
        RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_SZ ? utf8(buffer) : std::string();
}

// "USB\VID_0403&PID_6001\A10KQ3ZP": the ids and, for a device with a serial number of its own,
// the last part (Windows makes one up, with '&' in it, for a device without).
void parse_instance_id(const std::string& id, PortInfo& p) {
    auto hex4_after = [&](const char* tag) -> std::string {
        const auto at = id.find(tag);
        if (at == std::string::npos || at + 4 + 4 > id.size()) return {};
        return id.substr(at + 4, 4);
    };
    std::string vid = hex4_after("VID_");
    std::string pid = hex4_after("PID_");
    for (auto* s : {&vid, &pid}) {
        for (char& c : *s) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    }
    if (!vid.empty() && !pid.empty()) p.vid_pid = vid + ":" + pid;
    const auto last = id.find_last_of('\\');
    if (!p.vid_pid.empty() && last != std::string::npos) {
        const std::string tail = id.substr(last + 1);
        if (tail.find('&') == std::string::npos) p.serial_number = tail;
    }
}

}  // namespace

// No device notification without a window here: every fresh listing walks the devices.
bool system_ports_may_have_changed() {
    return true;
}

std::vector<PortInfo> system_port_listing() {
    std::vector<PortInfo> ports;
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return ports;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &info); ++i) {
        PortInfo p;
        p.name = port_name(set, info);
        if (!p.name.starts_with("COM")) continue;  // printer ports (LPT) share the class
        p.location = "\\\\.\\" + p.name;
        p.description = registry_property(set, info, SPDRP_DEVICEDESC);
        p.manufacturer = registry_property(set, info, SPDRP_MFG);
        p.by_path = registry_property(set, info, SPDRP_LOCATION_PATHS);
        wchar_t id[512] = {};
        if (SetupDiGetDeviceInstanceIdW(set, &info, id, 511, nullptr)) {
            parse_instance_id(utf8(id), p);
        }
        ports.push_back(std::move(p));
    }
    SetupDiDestroyDeviceInfoList(set);
    return ports;
}

}  // namespace solvanti::serial

#endif  // _WIN32
