#pragma once
// Carries out one parsed request of solvanti-cli on its COM port.

#include <ostream>

#include "cli/cli_args.h"

constexpr int kCliExitOk = 0;
constexpr int kCliExitLinkFailed = 1;
constexpr int kCliExitUsage = 2;

// Results go to out (the reply text, the register value, the echoed values, each with "\n");
// a failure goes to err as "error: CODE MEANING\n"; with request.trace every frame or
// telegram sent and received goes to err as "TX: 81 00 ...\n" / "RX: ...\n".
// Returns kCliExitOk or kCliExitLinkFailed.
int run_cli_request(const CliRequest& request, std::ostream& out, std::ostream& err);

// The whole command line: parses, prints the usage on --help (to out, kCliExitOk) or on bad
// arguments (the reason and the usage to err, kCliExitUsage), else runs the request.
int run_cli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
