#pragma once
// The raw forms of solvanti-cli (zeta, modbus read/write/write-multiple/select-zeta): one port,
// plain text, the bytes as given.

#include <ostream>

#include "cli/cli_args.h"

// Prints the reply text, the register value or the echoed values on out; a failure on err as
// "error: CODE MEANING\n"; with request.trace every frame or telegram as "TX: 81 00 ...\n" /
// "RX: ...\n" on err. Returns the exit status (cli_result.h); a framed reply "ERROR" is printed
// and exits kCliExitRefused.
int run_raw_request(const CliRequest& request, std::ostream& out, std::ostream& err);
