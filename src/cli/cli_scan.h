#pragma once
// solvanti-cli scan: Find on the ports of the computer.

#include <ostream>

#include "cli/cli_args.h"

// Find on every port of the computer, or on the ports given: one line (or JSON object) per
// port. Success is a sensor found somewhere; a port without one is no failure of its own.
int run_scan(const CliRequest& r, std::ostream& out, std::ostream& err, bool terminal = false);
