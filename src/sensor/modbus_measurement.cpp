/*
 * Picks three values out of one block of registers by register number and puts them into words,
 * leaving the scaling to the format functions.
 */
#include "sensor/modbus_measurement.h"

#include "sensor/modbus_scaling.h"
#include "sensor/sensor_protocol.h"

namespace solvanti::sensor {

// The lambda below indexes without a bounds check, so a register outside the requested block must
// fail here.
static_assert(kTemperatureRegister >= kMeasurementFirstRegister &&
              kCountsRegister < kMeasurementFirstRegister + kMeasurementRegisterCount);

std::optional<ModbusMeasurement> measurement_from_registers(std::span<const std::uint16_t> regs) {
    if (regs.size() < static_cast<std::size_t>(kMeasurementRegisterCount)) return std::nullopt;
    const auto at = [&](int reg) {
        return regs[static_cast<std::size_t>(reg - kMeasurementFirstRegister)];
    };
    // Raw values are kept: 12130 becomes "21.30" in measurement_text. Registers beyond the block
    // are ignored.
    ModbusMeasurement m;
    m.counts = at(kCountsRegister);
    m.water_content = at(kWaterContentRegister);
    m.temperature = at(kTemperatureRegister);
    return m;
}

std::string measurement_text(const ModbusMeasurement& m) {
    return "counts " + format_counts(m.counts) + ", water content " +
           format_water_content(m.water_content) + ", temperature " +
           format_temperature(m.temperature);
}

}  // namespace solvanti::sensor
