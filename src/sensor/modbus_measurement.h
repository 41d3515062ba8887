#pragma once
// The three Modbus readings of a sensor taken in one request: function 3 for registers 0 to 3
// (temperature, water content, register 2 which is not used, counts), and their texts.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace solvanti::sensor {

// The request of one measurement: kMeasurementRegisterCount registers from
// kMeasurementFirstRegister.
constexpr int kMeasurementFirstRegister = 0;
constexpr int kMeasurementRegisterCount = 4;

// The raw register values (unsigned 16 bits, as on the wire).
struct ModbusMeasurement {
    int counts = 0;
    int water_content = 0;  // hundredths
    int temperature = 0;    // hundredths, plus 10000
};

// The measurement from the registers of that request, in their order; nothing when fewer than
// kMeasurementRegisterCount registers are given.
std::optional<ModbusMeasurement> measurement_from_registers(std::span<const std::uint16_t> regs);

// "counts 812, water content 23.45, temperature 21.30": the texts of modbus_scaling.h.
std::string measurement_text(const ModbusMeasurement& m);

}  // namespace solvanti::sensor
