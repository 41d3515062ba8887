#pragma once
// bus-scan: which Modbus slaves answer on each port given, with their readings. Each port is
// one bus: its slaves are asked one after another (one request of registers 0 to 3 each, with
// a short time-out), while different ports are scanned at the same time, each on a thread of
// its own.
//
// Output, as each sensor is found: one line "PORT slave N: counts C, water content W,
// temperature T" (or one JSON object: port, device, command, ok, slave, counts,
// water_content, temperature, error). An address at which the answer came garbled (two
// sensors at one address collide) or as an exception is a line (object) too, with ok false.
// After each port, "solvanti-cli: PORT: N sensors (3, 7, 11) at K addresses in S s" on err;
// with `terminal` the progress stands on err while the scan lasts. Ctrl+C ends the scan after
// the address being asked.
//
// Exit status: 0 when every port answered at some address and nothing came garbled; 1 when a
// port could not be scanned, had nobody at any address asked, or gave a garbled answer; else 3
// when a sensor answered with an exception.

#include <ostream>

#include "cli/cli_args.h"

int run_bus_scan(const CliRequest& r, std::ostream& out, std::ostream& err, bool terminal);
