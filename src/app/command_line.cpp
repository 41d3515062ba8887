/*
 * Decides whether the program runs or only prints something and ends. parse_command_line scans the
 * arguments in order and returns at the first one it knows, with the text to print already
 * complete. Printing and exiting are left to the caller.
 */
#include "app/command_line.h"

#include <string_view>

#include "app/about_box.h"

namespace {

constexpr const char* kUsage =
    "Usage: solvanti-config [Qt options]\n"
    "\n"
    "Configuration and service tool for the Solvanti soil-moisture sensor on a serial port:\n"
    "reads its identity and settings, takes single measurements, programs its IDN, Zeta\n"
    "address, family id and calibration curve, switches it between the Zeta protocol and\n"
    "Modbus RTU, and logs measurements into a table and a file.\n"
    "\n"
    "Options:\n"
    "  -h, --help       show this text and exit\n"
    "  -v, --version    show the version and exit\n"
    "  Qt's own options (-platform NAME, -style NAME, ...) are passed on to Qt.\n"
    "\n"
    "Environment:\n"
    "  SOLVANTI_COM<n>  the device COM port n stands for, e.g. SOLVANTI_COM1=/dev/ttyUSB0;\n"
    "                   otherwise COM n is the n-th serial port, USB adapters first\n"
    "\n"
    "Files (in $XDG_CONFIG_HOME/solvanti-config, by default ~/.config/solvanti-config):\n"
    "  Solvanti_V1_settings.set  the values of the main window, saved at quit\n"
    "  preferences.ini           window places, last folders of the file dialogs, options\n"
    "  Delete the folder to start afresh.\n";

}  // namespace

CommandLine parse_command_line(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // A null entry becomes an empty text, because a string_view must not be built from a null
        // pointer. Only a whole argument matches, so "--helpme" is passed over.
        const std::string_view arg = argv[i] == nullptr ? "" : argv[i];
        if (arg == "-h" || arg == "--help") {
            return {CommandLineAction::kPrintAndExit, kUsage};
        }
        if (arg == "-v" || arg == "--version") {
            return {CommandLineAction::kPrintAndExit,
                    std::string("solvanti-config ") + program_version() + "\n"};
        }
    }
    // The defaults of CommandLine: kRun and no text, also when there were no arguments.
    return {};
}
