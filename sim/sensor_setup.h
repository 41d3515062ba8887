// One simulated sensor of several (--sensor): its own identity, Modbus address, mode, fault and
// link name. A field left out keeps the simulator's default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// Puts the identity, address and mode of `setup` into a simulator (the fault too).
void ApplySensorSetup(const SensorSetup& setup, Simulator& sim);

}  // namespace solvanti::sim
