#pragma once
// The raw forms of solvanti-cli (zeta, modbus read/write/write-multiple/select-zeta): one port,
// plain text, the bytes as given.

#include <ostream>

#include "cli/cli_args.h"

// Prints the reply text, the register value or the echoed values on out; a failure on err as
// "error: CODE MEANING\n"; with request.trace every frame or telegram as "TX: 81 00 ...\n" /
// "RX: ...\n" on err. Returns the exit status (cli_result.h). A framed reply "ERROR", the echo
// of a Set command that differs from what it set, a Modbus echo or confirmation whose register
// or value differs from the request, and a Modbus exception response exit kCliExitRefused (the
// reply or echo is printed all the same); a framed reply that is no answer to its command
// (link/zeta_reply.h) is a communication failure, and is shown only on err.
int run_raw_request(const CliRequest& request, std::ostream& out, std::ostream& err);
