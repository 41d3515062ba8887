#pragma once
// A sensor on the bus as the window's operations ask it (link/modbus_bus.h): its readings in
// one request of registers 0 to 3. Call with the link lock held; the port is closed afterwards.

#include "link/link_result.h"
#include "sensor/modbus_measurement.h"

struct BusReading {
    LinkResult result;  // ok(): `values` holds the readings
    solvanti::sensor::ModbusMeasurement values;
};
// With the Modbus time-out of every exchange.
BusReading read_bus_measurement(int port, int slave);
