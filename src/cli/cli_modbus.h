#pragma once
// The CLI's Modbus sensors: the readings of one slave in one request (modbus measure, and
// measure and log on ports with @SLAVES), and the address change with its bus check.

#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_result.h"
#include "cli/port_session.h"

// modbus measure: counts, water content and temperature of `slave` from one function 3
// request for registers 0 to 3, as the window shows them.
CliRecord modbus_measure(PortSession& session, int slave);

// One reading of measure on a Modbus sensor (numbered from 1), with its reading record: the
// three values of modbus_measure, no supply voltage (the registers carry none).
CliRecord modbus_measure_once(PortSession& session, int slave, int reading);

// One logged row of a Modbus sensor, as log_row gives one of a framed sensor.
LogRowResult modbus_log_row(PortSession& session, int slave, int index);

// modbus-address NEW: refused unless exactly one sensor answers at 253 (or `force`), then
// written and asked for at its new address (link/modbus_address_change.h).
CliRecord modbus_address_checked(PortSession& session, int new_address, bool force);
