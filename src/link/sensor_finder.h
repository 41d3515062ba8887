#pragma once
// Find: which port has a sensor behind it, and in which protocol mode. Every port is probed at
// once, each on a thread of its own, with short time-outs, so the whole search ends within
// kFindBound_s however many ports there are:
//   1. a framed "GetSerialNumber!" at 9600 8N1; a correct reply proves the framed (Zeta) mode
//      and gives the serial number;
//   2. when that got no correct reply, a Modbus read of register 3 (the counts) from
//      modbus_service_address at 9600 8E1; a correct response (or a Modbus exception response
//      with a correct CRC) proves the Modbus mode;
//   3. then the sensor's own slave address: the one its answer at 253 named, when it named an
//      address 1 to 247, else the first address from 1 up that answers the same read, each
//      given the bus scan's short time-out (link/modbus_bus.h), for as long as the search may
//      take (a sensor at a high address may not be reached in the window's time; bus-scan
//      finds it).
// Nothing else is sent: no command that changes the sensor.
//
// The link lock is taken only around the probe of the port the link's exchanges use
// (current_com_port), where an exchange of the window or the logger could otherwise meet the
// probe; the other ports are no part of the link's shared state and are probed without it.
// On the UI thread the wait keeps the windows painted (platform/wait_hook.h); no user input
// is delivered meanwhile. Every mode found is reported to link/protocol_mode.h.
// No Qt; usable from the window and from solvanti-cli.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "link/protocol_mode.h"
#include "platform/com_ports.h"

// The search as a whole never takes longer than this and the slave search's time (plus a few
// milliseconds).
constexpr double kFindBound_s = 2.5;
// The slave search of the window's Find: addresses up to about 40 at 50 ms each. A whole bus
// of 1 to 247 (solvanti-cli scan) takes kFindWholeBusSearch_s.
constexpr double kFindSlaveSearch_s = 2.0;
constexpr double kFindWholeBusSearch_s = 13.0;
// How long each probe waits for the first byte of a reply, and between its bytes.
constexpr double kFindReplyTimeout_s = 0.5;
constexpr int kFindModbusRegister = 3;

struct FoundPort {
    int number = 0;                              // the COM number
    std::string device;                          // what it stands for
    std::string adapter;                         // the adapter in words (adapter_name)
    ProtocolMode mode = ProtocolMode::kUnknown;  // kUnknown: no sensor answered
    std::string serial_number;                   // from the framed reply; "" in Modbus mode
    int slave = 0;  // Modbus mode: the sensor's slave address; 0 when it was not found in time
    // Why no sensor was found: "cannot be opened", "in use by solvanti-cli (pid 1234)" (another
    // program has the port), "no answer", "no answer in time"; "" when one was.
    std::string problem;
};

// Probes every port of `ports` and returns one entry per port, in the same order. Blocks
// until every probe has ended or kFindBound_s + slave_search_s have passed; a probe still
// running then is left to end on its own and reported as "no answer in time". `found_one`,
// when given, is called on the calling thread with each port's entry as soon as its probe
// ends (in the order they end; those that ran out of time last), so a caller can show each
// port without waiting for the slowest.
using FoundOne = std::function<void(std::size_t index, const FoundPort& entry)>;
[[nodiscard]] std::vector<FoundPort> find_sensors(
    const std::vector<solvanti::serial::ComPort>& ports, double slave_search_s = kFindSlaveSearch_s,
    const FoundOne& found_one = {});

// How many entries found a sensor.
int sensors_found(const std::vector<FoundPort>& found);

// One line per port for people and scripts: "COM 3  Zeta    SV23-000457  FT232R USB UART
// (FTDI)"; "COM 5  Modbus slave 7  -  FT232R USB UART (FTDI)" (just "Modbus" when the slave
// was not found); "COM 4  -       cannot be opened  /dev/ttyS0".
std::string found_port_line(const FoundPort& found);
