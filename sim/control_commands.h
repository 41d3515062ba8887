// The line commands the simulator takes on its standard input while it runs, so that a test or
// a technician can change its behaviour without restarting it (the device path stays the same).
//
//   fault NAME          set a fault from the fault list ("fault none" clears it)
//   mode zeta|modbus    put the sensor into a protocol mode
//   counts N            nominal counts (0-65535) from now on
//   steady on|off       readings exactly at their nominal values, or with their usual noise
//   identity serial|idn|firmware HEX
//                       the serial number, IDN or firmware version from now on, as the bytes
//                       written in hexadecimal ("identity serial 5356FFFF": "SV", 0xFF, 0xFF),
//                       any byte value, as a sensor with an erased or damaged memory sends
//   status              print the current state
//   quit                end the simulator
//
// Every command is acknowledged with one line on standard output: "ok <command>" or
// "error <reason>"; "status" answers "status mode=... fault=... slave=... counts=...".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "faults.h"
#include "simulator.h"

namespace solvanti::sim {

struct ControlCommand {
    enum class Kind {
        kEmpty,
        kInvalid,
        kFault,
        kMode,
        kCounts,
        kSteady,
        kIdentity,
        kStatus,
        kQuit
    };
    Kind kind = Kind::kEmpty;
    Fault fault = Fault::kNone;
    Mode mode = Mode::kZeta;
    std::uint32_t counts = 0;
    bool on = false;
    std::string identity_field;  // for kIdentity: "serial", "idn" or "firmware"
    std::string identity_bytes;
    std::string error;  // for kInvalid
};

// Parses one line (without its line end; blanks around words are ignored).
ControlCommand ParseControlCommand(std::string_view line);

// Applies `command` and returns the line to print in answer (without line end); empty for an
// empty line. kQuit is answered but ending the program is the caller's business.
std::string ApplyControlCommand(const ControlCommand& command, std::string_view line,
                                Simulator& sim);

std::string StatusLine(const Simulator& sim);

}  // namespace solvanti::sim
