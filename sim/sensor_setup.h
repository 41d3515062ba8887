// One simulated sensor of several (--sensor): its own identity, Modbus address, mode, fault and
// link name. A field left out keeps the simulator's default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "faults.h"
#include "simulator.h"

namespace solvanti::sim {

struct SensorSetup {
    std::optional<std::string> serial_number;
    std::optional<std::uint8_t> slave;  // 1-247
    std::optional<Mode> mode;
    std::optional<Fault> fault;
    std::optional<std::string> link;
};

// Parses "key=value,key=value": serial=TEXT (printable, no comma, at most 40 characters),
// slave=1..247, mode=zeta|modbus, fault=NAME (the fault list), link=PATH. An empty text is a
// sensor with every default. false with `error` set on anything else; `out` is then unchanged.
bool ParseSensorSetup(std::string_view text, SensorSetup& out, std::string& error);

// Several sensors on one line (--bus): their slave addresses in order, the mode they start in
// (Modbus unless said) and the link name of the line. Each is otherwise a default sensor, the
// n-th with serial number SV23-000457 + n.
struct BusSetup {
    std::vector<std::uint8_t> slaves;
    Mode mode = Mode::kModbus;
    std::optional<std::string> link;
};

// Parses "slaves=LIST,mode=zeta|modbus,link=PATH" (slaves required, the rest optional). LIST is
// addresses 1 to 247 and ranges "A-B" separated by commas ("3,7,11", "1-5,9"), at least two in
// all; an address given twice is two sensors at that address ("3,3,7"). The commas after
// "slaves=" go on listing addresses until an item with "=". false with `error` set on anything
// else; `out` is then unchanged.
bool ParseBusSetup(std::string_view text, BusSetup& out, std::string& error);

// The setup of the sensor at `index` (from 0) of the bus.
SensorSetup BusSensorSetup(const BusSetup& bus, std::size_t index);

// Puts the identity, address and mode of `setup` into a simulator (the fault too).
void ApplySensorSetup(const SensorSetup& setup, Simulator& sim);

}  // namespace solvanti::sim
