#pragma once
// The command line of solvanti-cli, parsed into a request without touching any port.

#include <cstdint>
#include <string>
#include <vector>

enum class CliAction {
    kHelp,
    kZeta,                 // a framed command and its reply
    kModbusRead,           // function 3, one register
    kModbusWrite,          // function 6
    kModbusWriteMultiple,  // function 16
    kModbusSelectZeta,     // the mode-select request that puts the sensor into framed mode
};

struct CliRequest {
    CliAction action = CliAction::kHelp;
    bool trace = false;
    int port = 0;
    std::string command;                // kZeta
    bool no_reply = false;              // kZeta: send only, read no reply
    int slave = 0;                      // 0..255
    int reg = 0;                        // 0..65535
    int value = 0;                      // kModbusWrite: 0..65535
    std::vector<std::uint16_t> values;  // kModbusWriteMultiple: 1..123 registers
};

struct CliParse {
    bool ok = false;
    CliRequest request;
    std::string error;  // why the arguments were refused, when !ok
};

// args: the arguments after the program name.
CliParse parse_cli_args(const std::vector<std::string>& args);

// The usage text: one line per form, ending in "\n".
const char* cli_usage();
