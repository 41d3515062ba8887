#pragma once
// Carries out a parsed request of solvanti-cli on its ports.

#include <ostream>

#include "cli/cli_args.h"
#include "cli/cli_result.h"

// The raw forms print as they always did: the reply text, the register value or the echoed
// values on out; a failure on err as "error: CODE MEANING\n"; with request.trace every frame or
// telegram as "TX: 81 00 ...\n" / "RX: ...\n" on err. A framed reply "ERROR" is printed and
// exits kCliExitRefused.
// The operations run on every port at once, each port on its own thread and clock
// (port_runner.h): the one-shot commands print per port in the order given, each port as soon
// as it and those before it are done; measure (more than one reading) and log print each row
// as it comes (cli_result.h); failures are told on err as "solvanti-cli: MESSAGE\n"
// (not in JSON output, whose objects carry them).
// `terminal`: err is a terminal, so a run on several ports or of some seconds shows its
// progress there (cli_progress.h).
// Returns the exit status (cli_result.h).
int run_cli_request(const CliRequest& request, std::ostream& out, std::ostream& err,
                    bool terminal = false);

// The whole command line: parses, prints the help on --help (to out, kCliExitOk) or the reason
// and the help on bad arguments (to err, kCliExitUsage), else runs the request.
int run_cli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
            bool terminal = false);
