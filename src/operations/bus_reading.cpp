/*
 * Copies the link result before looking at the registers, so a failed request returns early with
 * its reason and no readings, and conversion is tried only after a good exchange.
 */
#include "operations/bus_reading.h"

#include "link/modbus_bus.h"
#include "link/modbus_exchange.h"
#include "sensor/sensor_protocol.h"

namespace sp = solvanti::sensor;

BusReading read_bus_measurement(int port, int slave) {
    const ModbusRegisters read =
        read_modbus_registers(port, slave, sp::kMeasurementFirstRegister,
                              sp::kMeasurementRegisterCount, kModbusTimeout_s);
    BusReading r;
    r.result = read.result;
    if (!read.result.ok()) return r;
    if (const auto m = sp::measurement_from_registers(read.values)) r.values = *m;
    return r;
}
