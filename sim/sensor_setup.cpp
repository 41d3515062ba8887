/*
 * Reads the key=value texts that describe simulated sensors and buses, and puts the result into
 * simulators. Both parsers cut the text at commas, fill a local setup and move it to the caller
 * once the whole text has passed. A bus setup is expanded by BusSensorSetup(), which makes an
 * ordinary sensor setup for one position, ready for ApplySensorSetup(). Sensor fields that were
 * not given stay empty and are skipped there.
 */
#include "sensor_setup.h"

#include <charconv>
#include <cstdio>

namespace solvanti::sim {
namespace {

bool ParseMode(std::string_view value, Mode& mode, std::string& error) {
    if (value == "zeta") {
        mode = Mode::kZeta;
    } else if (value == "modbus") {
        mode = Mode::kModbus;
    } else {
        error = "mode must be zeta or modbus";
        return false;
    }
    return true;
}

bool ParseLink(std::string_view value, std::optional<std::string>& link, std::string& error) {
    if (value.empty()) {
        error = "link needs a path";
        return false;
    }
    link = std::string(value);
    return true;
}

}  // namespace

bool ParseSensorSetup(std::string_view text, SensorSetup& out, std::string& error) {
    SensorSetup setup;
    std::size_t pos = 0;
    // With `<` a comma at the very end is accepted ("slave=3,"), while an empty item before
    // another comma fails for lack of "=".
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
        // The first "=" splits, so a link path may contain more of them. A key given again
        // replaces the earlier value.
        const std::string_view value = item.substr(eq + 1);
        if (key == "serial") {
            if (value.empty() || value.size() > 40) {
                error = "serial must be 1 to 40 characters";
                return false;
            }
            for (char c : value) {
                // Works for signed and unsigned char alike: a byte from 0x80 up is either negative
                // or above 0x7E.
                if (c < 0x21 || c > 0x7E) {
                    error = "serial must be printable characters without blanks";
                    return false;
                }
            }
            setup.serial_number = std::string(value);
        } else if (key == "slave") {
            unsigned v = 0;
            const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
            // from_chars stops at the first non-digit, so without the end check "12x" would pass
            // as 12. The range is tested before the cast to 8 bits, which would turn 257 into 1.
            if (ec != std::errc{} || p != value.data() + value.size() || v < 1 || v > 247) {
                error = "slave must be 1 to 247";
                return false;
            }
            setup.slave = static_cast<std::uint8_t>(v);
        } else if (key == "mode") {
            Mode mode = Mode::kZeta;
            if (!ParseMode(value, mode, error)) return false;
            setup.mode = mode;
        } else if (key == "fault") {
            const auto fault = ParseFault(value);
            if (!fault) {
                error = "unknown fault '" + std::string(value) + "'";
                return false;
            }
            setup.fault = *fault;
        } else if (key == "link") {
            if (!ParseLink(value, setup.link, error)) return false;
        } else {
            error = "unknown key '" + std::string(key) + "'";
            return false;
        }
    }
    out = std::move(setup);
    return true;
}

namespace {

// `out` may be written even when the number is out of range, so it counts only if the result is
// true.
bool ParseAddress(std::string_view text, unsigned& out) {
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && p == text.data() + text.size() && out >= 1 && out <= 247;
}

// One item of a slave list: "7" or "1-5".
bool AddSlaves(std::string_view item, std::vector<std::uint8_t>& slaves, std::string& error) {
    const std::size_t dash = item.find('-');
    unsigned first = 0;
    unsigned last = 0;
    // A single address is parsed into both ends, so "7" runs through the loop below as 7 to 7.
    // "5-1" is refused, and so is "-5", whose first half is empty.
    const bool ok = dash == std::string_view::npos
                        ? ParseAddress(item, first) && ParseAddress(item, last)
                        : ParseAddress(item.substr(0, dash), first) &&
                              ParseAddress(item.substr(dash + 1), last) && first <= last;
    if (!ok) {
        error = "slaves: '" + std::string(item) + "' is not an address 1 to 247 or a range A-B";
        return false;
    }
    // An address given twice is two sensors at one address, as a bus can have by mistake.
    for (unsigned a = first; a <= last; ++a) slaves.push_back(static_cast<std::uint8_t>(a));
    return true;
}

}  // namespace

bool ParseBusSetup(std::string_view text, BusSetup& out, std::string& error) {
    BusSetup bus;
    // in_slaves falls at the next key and ends the list; have_slaves stays set, so a second
    // "slaves=" is caught.
    bool in_slaves = false;
    bool have_slaves = false;
    std::size_t pos = 0;
    // With `<=` the empty item after a last comma is still seen, so "slaves=3,7," is an error, as
    // is an empty text.
    while (pos <= text.size()) {
        std::size_t end = text.find(',', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view item = text.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            // In "slaves=3,7,mode=zeta" the 7 arrives here with the list open; a bare 9 after the
            // mode would be refused.
            if (!in_slaves) {
                error = "'" + std::string(item) + "' is not key=value";
                return false;
            }
            if (!AddSlaves(item, bus.slaves, error)) return false;
            continue;
        }
        in_slaves = false;
        const std::string_view key = item.substr(0, eq);
        const std::string_view value = item.substr(eq + 1);
        if (key == "slaves") {
            if (have_slaves) {
                error = "slaves is given twice";
                return false;
            }
            have_slaves = in_slaves = true;
            if (!AddSlaves(value, bus.slaves, error)) return false;
        } else if (key == "mode") {
            if (!ParseMode(value, bus.mode, error)) return false;
        } else if (key == "link") {
            if (!ParseLink(value, bus.link, error)) return false;
        } else {
            error = "unknown key '" + std::string(key) + "'";
            return false;
        }
    }
    // Counted after ranges are expanded, so "slaves=1-2" is enough. A text without "slaves=" ends
    // here too.
    if (bus.slaves.size() < 2) {
        error = "a bus needs slaves=LIST with at least two addresses";
        return false;
    }
    out = std::move(bus);
    return true;
}

// `index` must be below the number of slaves, or at() throws std::out_of_range. Index 0 gives
// SV23-000457, index 3 SV23-000460. Fault and link stay empty.
SensorSetup BusSensorSetup(const BusSetup& bus, std::size_t index) {
    SensorSetup s;
    char serial[32];
    std::snprintf(serial, sizeof serial, "SV23-%06zu", 457 + index);
    s.serial_number = serial;
    s.slave = bus.slaves.at(index);
    s.mode = bus.mode;
    return s;
}

// The link name is not applied here; it goes to the line that carries the sensor.
void ApplySensorSetup(const SensorSetup& setup, Simulator& sim) {
    if (setup.serial_number) sim.sensor().serial_number = *setup.serial_number;
    if (setup.slave) sim.sensor().modbus_slave = *setup.slave;
    if (setup.mode) sim.SetMode(*setup.mode);
    if (setup.fault) sim.SetFault(*setup.fault);
}

}  // namespace solvanti::sim
