// The simulator's main loop: serves one line port, takes control commands from standard input,
// and keeps the --link name pointing at the current device.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sensor_setup.h"
#include "simulator.h"

namespace solvanti::sim {

// One line: the sensors on it (one, or several sharing the bus) and its link name.
struct LineSetup {
    std::vector<SensorSetup> sensors;
    std::optional<std::string> link;
};

struct ServeOptions {
    std::optional<std::string> link;    // symbolic link to the slave device
    std::optional<std::string> device;  // serve this serial device instead of a pty
    SimConfig sim;
    bool verbose = false;  // every byte in and out, as hex lines on standard error
    // The lines to serve, each a pseudo-terminal of its own: one sensor (--sensor, link and
    // fault per sensor) or several on a shared bus (--bus). Empty: one sensor with `link` and
    // `sim.fault`.
    std::vector<LineSetup> lines;
};

// How long the device stays away in the disconnect_mid_frame drill.
inline constexpr double kVanished_s = 1.0;

// Serves until "quit", a terminating signal (SIGINT, SIGTERM, SIGHUP) or the end of standard
// input when that is a pipe, socket or file (a terminal or /dev/null only stops being read).
// Prints the device path as the first line of standard output (with several lines, one line
// of output per line served, in their order); after the device came back from
// a disconnect, prints "device PATH". Returns the process exit code: 0, or 1 when the port or
// the link cannot be set up.
int Serve(const ServeOptions& options);

}  // namespace solvanti::sim
