#pragma once
// The program's own command-line options. Everything else on the command line is the
// toolkit's (-platform NAME, -style NAME, ...) and is passed on to it.

#include <string>

enum class CommandLineAction { kRun, kPrintAndExit };

struct CommandLine {
    CommandLineAction action = CommandLineAction::kRun;
    std::string text;  // what to print on standard output for kPrintAndExit
};

// -h/--help: the usage text; -v/--version: "solvanti-config VERSION". The first of them wins.
CommandLine parse_command_line(int argc, char** argv);
