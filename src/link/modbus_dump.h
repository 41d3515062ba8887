#pragma once
// Where the Modbus hex dump lines go: into ModbusLog on ModbusPage while a panel is loaded
// (ModbusPage != 0), and to an optional observer (the CLI's trace, tests).

#include <functional>

// Receives each dump line as it is shown, "\n" included. Called on the exchange's thread.
using ModbusDumpObserver = std::function<void(const char* line)>;

// Replaces the observer (an empty function removes it). Thread-safe.
void set_modbus_dump_observer(ModbusDumpObserver observer);

// Shows one dump line: appended to ModbusLog when a panel is loaded, and given to the observer.
void modbus_dump(const char* line);
