/*
 * Parses the key=value text of one simulated sensor and copies the given fields into a simulator.
 * ParseSensorSpec() checks each value as it meets it and stops at the first bad one with a message
 * in `error`. The values gather in a local spec, so the caller's object changes only when the
 * whole text is good.
 */
#include "sensor_spec.h"

#include <charconv>

namespace solvanti::sim {

bool ParseSensorSpec(std::string_view text, SensorSpec& out, std::string& error) {
    SensorSpec spec;
    std::size_t pos = 0;
    // An empty text skips the loop and succeeds with nothing set. A repeated key is no error: in
    // "slave=3,slave=5" the 5 wins.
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
        // Everything after the first "=" is the value, further "=" included; a comma cannot be
        // part of it.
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
            spec.serial_number = std::string(value);
        } else if (key == "slave") {
            unsigned v = 0;
            const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
            // All of the value must be digits: an empty one fails in from_chars, "12x" at the end
            // check, and 0 or 248 at the range.
            if (ec != std::errc{} || p != value.data() + value.size() || v < 1 || v > 247) {
                error = "slave must be 1 to 247";
                return false;
            }
            spec.slave = static_cast<std::uint8_t>(v);
        } else if (key == "mode") {
            if (value == "zeta") {
                spec.mode = Mode::kZeta;
            } else if (value == "modbus") {
                spec.mode = Mode::kModbus;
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
            spec.fault = *fault;
        } else if (key == "link") {
            if (value.empty()) {
                error = "link needs a path";
                return false;
            }
            spec.link = std::string(value);
        } else {
            error = "unknown key '" + std::string(key) + "'";
            return false;
        }
    }
    out = std::move(spec);
    return true;
}

// A field left out keeps what the simulator already has. spec.link is not used here.
void ApplySensorSpec(const SensorSpec& spec, Simulator& sim) {
    if (spec.serial_number) sim.sensor().serial_number = *spec.serial_number;
    if (spec.slave) sim.sensor().modbus_slave = *spec.slave;
    if (spec.mode) sim.SetMode(*spec.mode);
    if (spec.fault) sim.SetFault(*spec.fault);
}

}  // namespace solvanti::sim
