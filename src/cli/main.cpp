// solvanti-cli: the sensor operations from a shell.
#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "cli/cli_run.h"

int main(int argc, char** argv) {
#ifdef _WIN32
    const bool terminal = _isatty(_fileno(stderr)) != 0;
#else
    // isatty gives 1 only for a terminal, so standard error sent to a file or a pipe makes this
    // false.
    const bool terminal = isatty(STDERR_FILENO) == 1;
#endif
    return run_cli(argc, argv, std::cout, std::cerr, terminal);
}
