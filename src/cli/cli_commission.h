#pragma once
// modbus-commission: gives a batch of sensors their Modbus addresses on one port, one sensor
// at a time, asking the technician on the terminal to connect the next one.

#include <istream>
#include <ostream>

#include "cli/cli_args.h"
#include "cli/port_session.h"

// For each sensor: a prompt on err ("connect sensor 2 alone to COM5 (it gets address 12), then
// press Enter; q and Enter ends"), a line from `in` (Enter goes on; "q" or the end of input
// ends), then: the serial number read in the framed protocol and the switch to Modbus when the
// sensor is still framed; the address change with its bus check (modbus_address_change.h),
// refused when not exactly one sensor answers; the sensor asked at its new address. A try that
// fails is told and the same sensor is asked for again; a verified one takes the address and
// the next sensor gets the next one (request.first, then up, at most 247; request.count
// sensors when given). At the end the table of sensor, serial number, address and the mode it
// was in goes to out (one JSON object per sensor with --json).
// Exit status: 0 when the last try ended with an address (or none was made), else that try's.
int run_commission(const CliRequest& request, PortSession& session, std::istream& in,
                   std::ostream& out, std::ostream& err);
