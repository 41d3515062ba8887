// solvanti-cli: one framed command or Modbus telegram to a sensor, from a shell.
#include <iostream>

#include "cli/cli_run.h"

int main(int argc, char** argv) {
    return run_cli(argc, argv, std::cout, std::cerr);
}
