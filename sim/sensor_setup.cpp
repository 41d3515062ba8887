#include "sensor_setup.h"

#include <charconv>

namespace solvanti::sim {

bool ParseSensorSetup(std::string_view text, SensorSetup& out, std::string& error) {
    SensorSetup setup;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(',', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view item = text.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            error = "'" + std::string(item) + "' is not key=value";
            return false;
        }
        const std::string_view key = item.substr(0, eq);
        const std::string_view value = item.substr(eq + 1);
        if (key == "serial") {
            if (value.empty() || value.size() > 40) {
                error = "serial must be 1 to 40 characters";
                return false;
            }
            for (char c : value) {
                if (c < 0x21 || c > 0x7E) {
                    error = "serial must be printable characters without blanks";
                    return false;
                }
            }
            setup.serial_number = std::string(value);
        } else if (key == "slave") {
            unsigned v = 0;
            const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
            if (ec != std::errc{} || p != value.data() + value.size() || v < 1 || v > 247) {
                error = "slave must be 1 to 247";
                return false;
            }
            setup.slave = static_cast<std::uint8_t>(v);
        } else if (key == "mode") {
            if (value == "zeta") {
                setup.mode = Mode::kZeta;
            } else if (value == "modbus") {
                setup.mode = Mode::kModbus;
            } else {
                error = "mode must be zeta or modbus";
                return false;
            }
        } else if (key == "fault") {
            const auto fault = ParseFault(value);
            if (!fault) {
                error = "unknown fault '" + std::string(value) + "'";
                return false;
            }
            setup.fault = *fault;
        } else if (key == "link") {
            if (value.empty()) {
                error = "link needs a path";
                return false;
            }
            setup.link = std::string(value);
        } else {
            error = "unknown key '" + std::string(key) + "'";
            return false;
        }
    }
    out = std::move(setup);
    return true;
}

void ApplySensorSetup(const SensorSetup& setup, Simulator& sim) {
    if (setup.serial_number) sim.sensor().serial_number = *setup.serial_number;
    if (setup.slave) sim.sensor().modbus_slave = *setup.slave;
    if (setup.mode) sim.SetMode(*setup.mode);
    if (setup.fault) sim.SetFault(*setup.fault);
}

}  // namespace solvanti::sim
