#pragma once
// The Modbus hex dump lines ("PC     --> Sensor: 01 03 ...\n"), handed to whoever observes them:
// the window's Modbus operations show them in ModbusLog, the CLI's trace and tests collect
// them. The link itself shows nothing.

#include <functional>

// Receives each dump line as it is made, "\n" included. Called on the exchange's thread.
using ModbusDumpObserver = std::function<void(const char* line)>;

// Adds an observer and returns its id (> 0) for remove_modbus_dump_observer. Thread-safe.
[[nodiscard]] int add_modbus_dump_observer(ModbusDumpObserver observer);
// Removes the observer with that id; unknown ids are ignored. Thread-safe.
void remove_modbus_dump_observer(int id);
// Replaces the one observer set through this call (an empty function removes it), leaving
// those added above alone. Thread-safe.
void set_modbus_dump_observer(ModbusDumpObserver observer);

// For the link's own routines: gives one dump line to every observer, in the order added.
void modbus_dump(const char* line);
